// Kelvo's key list as the user meets it: PGP lists the key ring only when the cache KELVO.STM
// beside Kelvo is missing, unusable or older than the key ring; the cache it writes is read on
// the runs that follow; and a listing that cannot be run or read ends the run before any mail
// file is touched.

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/fake_pgp.h"
#include "tests/test_util.h"

namespace {

std::string Word(int value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Header(int count, int limit) {
  return Word(9001) + Word(count) + Word(limit) + Word(20);
}

std::string Record(const std::string& userId, const std::string& keyId) {
  return Word(9003) + static_cast<char>(userId.size()) + userId + static_cast<char>(keyId.size()) +
         keyId + std::string(6 - keyId.size(), '\0');
}

const std::string kEmptyCache = Header(0, 20) + "\x01";

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A listing as PGP prints it, with what a listing may hold beside its "pub" lines.
const std::string kListing =
    Lines({"Key ring: 'PUBRING.PGP'", "Type bits/keyID    Date       User ID",
           "pub  1024/BBBBBB 1995/04/01  bob <b@x>",
           "                             Bob Second <b2@x>", "sec  1024/SSSSSS 1995/04/01  secret",
           "Pub  1024/PPPPPP 1995/04/01  not a key",
           " pub 1024/QQQQQQ 1995/04/01  not a key either", "pub   512/A11111 1995/04/01  Anna",
           "pub   512/NONE", std::string("pub   512/A22222 1995/04/01  ANNA\0x", 35),
           "pub  1024/LONGLN 1995/04/01  " + std::string(300, 'y'),
           "pub   512/A33333 1995/04/01  anna", "6 matching keys found."}) +
    "\x1A" + Lines({"pub   512/AFTER1 1995/04/01  after the end of the text"});

// Later keys with equal user ids stand first; the long user id is cut at 226 characters.
const std::string kListingCache =
    Header(6, 20) + Record("", "NONE") + Record("anna", "A33333") + Record("Anna", "A11111") +
    Record(std::string("ANNA\0x", 6), "A22222") + Record("bob <b@x>", "BBBBBB") +
    Record(std::string(226, 'y'), "LONGLN") + "\x01";

// Tarno's tree with Kelvo installed beside a fake PGP, its key ring and an empty TARMAIL.REP,
// so that a run that gets past its key list ends quietly.
class Installation {
 public:
  // `pgpName` and `workName` name the directories of PGP and of TEMP.
  explicit Installation(const std::string& binName = "bin", const std::string& pgpName = "pgp",
                        const std::string& workName = "work")
      : bin_(binName), pgp_(pgpName), work_(workName) {
    for (const std::string& sub : {bin_, pgp_, std::string("tarno"), work_, std::string("cwd")}) {
      std::filesystem::create_directories(dir_.Path(sub));
    }
    ok_ = dir_.ok() && testutil::InstallPrograms(dir_.Path(bin_), {"kelvo"}) &&
          fakepgp::Install(dir_.Path(pgp_)) && Put(pgp_ + "/PUBRING.PGP", "ring") &&
          Put("tarno/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\TARNO")) &&
          Put("tarno/TARMAIL.REP", "") &&
          Put("cwd/HOSTS.DB", testutil::HostRecordBytes(true, "C:\\TARNO")) && Listing(kListing);
  }
  bool ok() const { return ok_; }
  std::string Path(std::string_view name) const { return dir_.Path(name); }
  std::string CachePath() const { return dir_.Path(bin_ + "/KELVO.STM"); }
  bool Put(const std::string& name, const std::string& bytes) {
    return testutil::WriteFile(dir_.Path(name), bytes);
  }
  std::string Bytes(const std::string& path) const {
    std::string bytes;
    return testutil::ReadFileBytes(path, &bytes) ? bytes : "<missing>";
  }
  bool Listing(const std::string& bytes, const std::string& control = "") {
    return Put(pgp_ + "/listing.txt", bytes) &&
           fakepgp::WriteControl(dir_.Path(pgp_), "listing=listing.txt\n" + control);
  }
  std::vector<fakepgp::Run> PgpRuns() const { return fakepgp::ReadLog(dir_.Path(pgp_)); }
  size_t Listings() const { return PgpRuns().size(); }

  testutil::RunResult Run() {
    std::vector<std::string> env = {"PATH=" + dir_.Path(pgp_), "TEMP=" + dir_.Path(work_),
                                    "DOS_DRIVES=C=" + dir_.path()};
    return testutil::RunProcess(dir_.Path(bin_ + "/kelvo"), {"x"}, env, {.cwd = dir_.Path("cwd")});
  }

 private:
  testutil::TempDir dir_;
  std::string bin_;
  std::string pgp_;
  std::string work_;
  bool ok_ = false;
};

// Sets a file's modification time to `secondsFromNow` from now.
bool SetTime(const std::string& path, long secondsFromNow) {
  const time_t when = time(nullptr) + secondsFromNow;
  struct utimbuf times = {when, when};
  return utime(path.c_str(), &times) == 0;
}

void ExpectQuietRun(const testutil::RunResult& run, const std::string& what) {
  ASSERT_TRUE(run.started) << what << ": " << run.err;
  EXPECT_EQ(run.exitCode, 0) << what;
  EXPECT_EQ(run.err, "") << what;
}

TEST(KeyListE2eTest, ListsOnlyWhenTheKeyRingChanged) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());

  ExpectQuietRun(tarno.Run(), "first run");
  const std::vector<fakepgp::Run> log = fakepgp::ReadLog(tarno.Path("pgp"));
  ASSERT_EQ(log.size(), 1u);
  // The redirection is the interpreter's: PGP sees only its own words.
  EXPECT_EQ(log[0].args, (std::vector<std::string>{tarno.Path("pgp/pgp"), "-kv", "*",
                                                   tarno.Path("pgp/PUBRING.PGP")}));
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache);
  struct stat written;
  ASSERT_EQ(stat(tarno.CachePath().c_str(), &written), 0);

  // Unchanged key ring: no listing, and the cache is read, not written.
  ASSERT_TRUE(tarno.Listing(Lines({"pub  1024/NEW111 1995/04/01  new key"})));
  ExpectQuietRun(tarno.Run(), "second run");
  EXPECT_EQ(tarno.Listings(), 1u);
  struct stat read;
  ASSERT_EQ(stat(tarno.CachePath().c_str(), &read), 0);
  EXPECT_EQ(read.st_mtim.tv_sec, written.st_mtim.tv_sec);
  EXPECT_EQ(read.st_mtim.tv_nsec, written.st_mtim.tv_nsec);
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache);

  // The key ring changed after the cache was written: list again and rewrite the cache,
  // which the run after that uses.
  ASSERT_TRUE(SetTime(tarno.CachePath(), -3600));
  ASSERT_TRUE(SetTime(tarno.Path("pgp/PUBRING.PGP"), -1800));
  ExpectQuietRun(tarno.Run(), "run after the key ring changed");
  EXPECT_EQ(tarno.Listings(), 2u);
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), Header(1, 20) + Record("new key", "NEW111") + "\x01");
  ExpectQuietRun(tarno.Run(), "run after that");
  EXPECT_EQ(tarno.Listings(), 2u);
}

TEST(KeyListE2eTest, UsesACacheAsOldAsTheKeyRingAndRebuildsAnOlderOne) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  const std::string foreign = Header(1, 20) + Record("from another run", "FOREIG") + "\x01";
  ASSERT_TRUE(tarno.Put("bin/KELVO.STM", foreign));
  // Same second, so the same packed stamp.
  ASSERT_TRUE(SetTime(tarno.CachePath(), -600));
  ASSERT_TRUE(SetTime(tarno.Path("pgp/PUBRING.PGP"), -600));
  ExpectQuietRun(tarno.Run(), "equal stamps");
  EXPECT_EQ(tarno.Listings(), 0u);
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), foreign);

  ASSERT_TRUE(SetTime(tarno.CachePath(), -610));
  ExpectQuietRun(tarno.Run(), "cache older");
  EXPECT_EQ(tarno.Listings(), 1u);
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache);
}

TEST(KeyListE2eTest, AnEmptyListIsListedOnEveryRun) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Listing(Lines({"Key ring: 'PUBRING.PGP'", "0 matching keys found."})));
  for (size_t runs = 1; runs <= 3; ++runs) {
    ExpectQuietRun(tarno.Run(), "run " + std::to_string(runs));
    EXPECT_EQ(tarno.Listings(), runs);
    EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kEmptyCache);
  }
}

TEST(KeyListE2eTest, RebuildsACurrentCacheThatCannotBeReadWhole) {
  const std::string good = Header(2, 20) + Record("a", "1") + Record("b", "2") + "\x01";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 4)},
      {"no duplicates flag", good.substr(0, good.size() - 1)},
      {"wrong list tag", Word(9000) + good.substr(2)},
      {"wrong second entry tag",
       Header(2, 20) + Record("a", "1") + Word(9002) + Record("b", "2").substr(2) + "\x01"},
      {"count larger than its entries", Header(3, 20) + good.substr(8)},
      {"length byte past the end", Header(1, 20) + Word(9003) + "\xF0" + "abc"},
      {"key id longer than 6",
       Header(1, 20) + Word(9003) + "\x01" + "a" + "\x09" + "ABCDEF" + "\x01"},
      {"out of order", Header(2, 20) + Record("b", "2") + Record("a", "1") + "\x01"},
  };
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  size_t listings = 0;
  for (const auto& c : cases) {
    ASSERT_TRUE(tarno.Put("bin/KELVO.STM", c.bytes)) << c.name;
    ASSERT_TRUE(SetTime(tarno.CachePath(), 3600)) << c.name;  // newer than the key ring
    ExpectQuietRun(tarno.Run(), c.name);
    EXPECT_EQ(tarno.Listings(), ++listings) << c.name;
    EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache) << c.name;
  }
}

// The listing of a PGP that failed may lack keys: it serves the run it was made for, and is
// never cached, where it would stand as current until the key ring changed.
TEST(KeyListE2eTest, UsesTheListingOfAPgpThatFailsButNeverCachesIt) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Listing(kListing, "exit=3\n"));
  for (size_t runs = 1; runs <= 2; ++runs) {
    const testutil::RunResult run = tarno.Run();
    ASSERT_TRUE(run.started) << run.err;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err,
              "Kelvo Warning: Program " + tarno.Path("pgp/pgp") + " / returned exit code 3\n");
    EXPECT_FALSE(std::filesystem::exists(tarno.CachePath()));
    EXPECT_EQ(tarno.Listings(), runs);
  }
  // Listed whole, the list is cached as usual.
  ASSERT_TRUE(tarno.Listing(kListing));
  ExpectQuietRun(tarno.Run(), "a listing that succeeds");
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache);
}

TEST(KeyListE2eTest, EndsTheRunWhenTheListCannotBeMade) {
  const struct {
    const char* name;
    void (*breakIt)(Installation&);
    std::string err;  // "%P" stands for the PGP program's path
  } cases[] = {
      {"PGP cannot start",
       [](Installation& t) {
         ASSERT_TRUE(t.Put("pgp/pgp", "not a program"));
         ASSERT_EQ(chmod(t.Path("pgp/pgp").c_str(), 0755), 0);
       },
       "Kelvo Error: Error 11 while calling / %P\n"},
      // As another user's MAIL.IN in a shared TEMP: an entry the redirection cannot replace.
      // What it holds is never read as the listing: the run fails.
      {"MAIL.IN cannot be made",
       [](Installation& t) {
         std::filesystem::create_directories(t.Path("work/MAIL.IN"));
         ASSERT_TRUE(t.Put("work/MAIL.IN/inside", ""));
       },
       "Kelvo Error: Error 5 while calling / %P\n"},
      {"more keys than the list holds",
       [](Installation& t) {
         std::string listing;
         for (int i = 0; i <= 16380; ++i) listing += "pub  1024/ABCDEF 1995/04/01  u\r\n";
         ASSERT_TRUE(t.Listing(listing));
       },
       "Kelvo Error: Unable to load user list\n"},
  };
  for (const auto& c : cases) {
    Installation tarno;
    ASSERT_TRUE(tarno.ok());
    // A file with a marked message, which must stay as it is.
    const std::string mail =
        Lines({"\xB3MAIL\xB3\xB3\x61nn\xB3one\xB3", "##PRIVATE##", "hi", "\xCC\x45OM\xB9"});
    ASSERT_TRUE(tarno.Put("tarno/TARMAIL.REP", mail));
    c.breakIt(tarno);
    const testutil::RunResult run = tarno.Run();
    ASSERT_TRUE(run.started) << c.name << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.name;
    std::string err = c.err;
    for (size_t at; (at = err.find("%P")) != std::string::npos;) {
      err.replace(at, 2, tarno.Path("pgp/pgp"));
    }
    EXPECT_EQ(run.err, err) << c.name;
    EXPECT_FALSE(std::filesystem::exists(tarno.CachePath())) << c.name;
    EXPECT_EQ(tarno.Bytes(tarno.Path("tarno/TARMAIL.REP")), mail) << c.name;
    EXPECT_FALSE(std::filesystem::exists(tarno.Path("tarno/TARMAIL.R$P"))) << c.name;
  }
}

TEST(KeyListE2eTest, NeverReadsOrWritesACutCachePath) {
  // Kelvo's own directory is just short enough for the program's path, and too long for
  // ".../KELVO.STM", which would be cut at 79 characters (KELVO.CFG too, so none is read).
  testutil::TempDir probe;
  ASSERT_TRUE(probe.ok());
  const size_t base = probe.path().size() + 1;  // every test directory's length, and a slash
  ASSERT_LT(base, 60u);
  Installation tarno(std::string(72 - 1 - base, 'b'));  // 72 with its slash
  ASSERT_TRUE(tarno.ok());
  ASSERT_EQ(tarno.CachePath().size(), 81u);
  const std::string cut = tarno.CachePath().substr(0, 79);
  for (size_t runs = 1; runs <= 2; ++runs) {
    ExpectQuietRun(tarno.Run(), "run " + std::to_string(runs));
    EXPECT_EQ(tarno.Listings(), runs);
  }
  EXPECT_FALSE(std::filesystem::exists(tarno.CachePath()));
  EXPECT_FALSE(std::filesystem::exists(cut));
  // Nor is a current cache under the full name read.
  const std::string foreign = Header(1, 20) + Record("foreign", "F") + "\x01";
  ASSERT_TRUE(testutil::WriteFile(tarno.CachePath(), foreign));
  ASSERT_TRUE(SetTime(tarno.CachePath(), 3600));
  ExpectQuietRun(tarno.Run(), "with a current cache");
  EXPECT_EQ(tarno.Listings(), 3u);
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), foreign);
}

// Without PROG, PGP.EXE is looked for beside Kelvo and on PATH: a "pgp" planted in the current
// directory, which anyone may be able to write, would get the pass phrase.
TEST(KeyListE2eTest, APgpPlantedInTheCurrentDirectoryIsNotRun) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(fakepgp::Install(tarno.Path("cwd")));
  ASSERT_TRUE(tarno.Put("cwd/PUBRING.PGP", "ring"));
  ExpectQuietRun(tarno.Run(), "planted");
  EXPECT_EQ(tarno.Listings(), 1u);
  EXPECT_TRUE(fakepgp::ReadLog(tarno.Path("cwd")).empty());
}

// With a blank in TEMP and in PGP's directory every path stays one word: the listing goes into
// MAIL.IN, and nothing outside the work files is touched (a split redirection would remake
// the unrelated file "my" empty).
TEST(KeyListE2eTest, BlanksInTempAndThePgpDirectoryBreakNothing) {
  Installation tarno("bin", "pgp dir", "my work");
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("my", "unrelated"));
  ASSERT_TRUE(tarno.Put("pgp", "unrelated too"));
  auto before = testutil::SnapshotTree(tarno.Path(""));
  ExpectQuietRun(tarno.Run(), "blanks");
  std::vector<fakepgp::Run> runs = tarno.PgpRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{tarno.Path("pgp dir/pgp"), "-kv", "*",
                                                    tarno.Path("pgp dir/PUBRING.PGP")}));
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache);
  auto after = testutil::SnapshotTree(tarno.Path(""));
  for (const char* made : {"bin/KELVO.STM", "pgp dir/fake_pgp.log"}) after.erase(made);
  EXPECT_EQ(after, before);
}

TEST(KeyListE2eTest, TheListingIsWrittenIntoAPrivateMailInNeverThroughALink) {
  Installation tarno;
  ASSERT_TRUE(tarno.ok());
  ASSERT_TRUE(tarno.Put("victim", "keep me"));
  std::filesystem::create_symlink(tarno.Path("victim"), tarno.Path("work/MAIL.IN"));
  // Without TARMAIL.REP no pass runs after the listing, so MAIL.IN stays to be looked at.
  std::filesystem::remove(tarno.Path("tarno/TARMAIL.REP"));
  const testutil::RunResult run = tarno.Run();
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(tarno.Bytes(tarno.Path("victim")), "keep me");
  EXPECT_EQ(tarno.Bytes(tarno.CachePath()), kListingCache);
  struct stat status;
  ASSERT_EQ(lstat(tarno.Path("work/MAIL.IN").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(tarno.Bytes(tarno.Path("work/MAIL.IN")), kListing);
}

}  // namespace
