/*
 * Checks the record layout and its decoding, the search for the active host, and the paths derived
 * from host and forum records. The first test compares the encoders' output with bytes placed by
 * hand, and the later tests use those encoders to make their input. Many tests run a table of
 * cases and print the case's name when a check fails. Tests that need real files write them into a
 * TempDir, and the last one also sets the DOS_DRIVES environment variable, which the whole process
 * shares, and removes it at its end.
 */
#include "common/records.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/records_testing.h"
#include "gtest/gtest.h"
#include "platform/paths.h"
#include "tests/test_support.h"

namespace common {
namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

std::string HostBytes(const HostRecord& fields) { return EncodeHostRecord(fields); }

// The fields are assigned one by one because a string_view can be assigned to a std::string but
// does not convert to one implicitly, as a braced initializer would need.
std::string ForumBytes(std::string_view name, bool active, std::string_view directory,
                       bool saveOutbox, std::string_view outboxFile) {
  ForumRecord forum;
  forum.name = name;
  forum.active = active;
  forum.directory = directory;
  forum.saveOutbox = saveOutbox;
  forum.outboxFile = outboxFile;
  return EncodeForumRecord(forum);
}

// Tarno's layout, byte by byte: what every test and tool that makes these files relies on.
TEST(RecordsTest, EncodesTheFieldsWhereTarnoKeepsThem) {
  std::string host = HostBytes({true, "Jane", "JR1", "C:\\H", true, "O.TXT"});
  std::string expected(kHostRecordSize, '\0');
  expected[0] = 1;
  // Five bytes replace five: the length byte and four letters. A wrong count here would change the
  // buffer's size and shift every field after it.
  expected.replace(83, 5, "\x04Jane");
  expected.replace(114, 4, "\x03JR1");
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the C of the drive would become part of the escape.
  expected.replace(256, 5,
                   "\x04"
                   "C:\\H");
  expected[540] = 1;
  expected.replace(541, 6, "\x05O.TXT");
  EXPECT_EQ(host, expected);

  std::string forum = ForumBytes("PROG", true, "D:\\F", true, "P.OUT");
  // Resets the buffer to 1024 zero bytes, so nothing of the host record is left in the forum's
  // expected bytes.
  expected.assign(kForumRecordSize, '\0');
  expected.replace(41, 5, "\x04PROG");
  expected[69] = 1;
  expected.replace(384, 5,
                   "\x04"
                   "D:\\F");
  expected[466] = 1;
  expected.replace(467, 6, "\x05P.OUT");
  EXPECT_EQ(forum, expected);

  // A text longer than its field's room is cut there, never into the next field.
  HostRecord longName;
  // The room is 30 and the next length byte stands at 83 + 1 + 30 = 114, so 40 characters written
  // uncut would overwrite the account ID, which is checked below.
  longName.userName = std::string(40, 'n');
  longName.accountId = "ID";
  HostRecord decoded = DecodeHostRecord(EncodeHostRecord(longName));
  EXPECT_EQ(decoded.userName, std::string(30, 'n'));
  EXPECT_EQ(decoded.accountId, "ID");
}

TEST(RecordsTest, DecodesTheHostFieldsItUses) {
  const HostRecord jane{true, "Jane Roe", "JROE1", "C:\\TARNO\\HOST", true, "OUT.TXT"};
  std::string bytes = HostBytes(jane);
  // Bytes outside the fields are never read.
  bytes[1] = 'x';
  // Byte 82 lies just before the user name's length byte at 83, so a field read one byte too early
  // would show up here.
  bytes[82] = 'x';
  // The last byte of the record, far behind the outbox name, whose seven characters end at 548.
  bytes[767] = 'x';
  HostRecord host = DecodeHostRecord(bytes);
  EXPECT_EQ(host, jane);

  // Any non-zero byte is a set flag.
  bytes[0] = static_cast<char>(0x80);
  bytes[540] = 0;
  host = DecodeHostRecord(bytes);
  // 0x80 is negative where char is signed, so a flag test for greater than zero would fail here;
  // only a comparison with zero passes.
  EXPECT_TRUE(host.active);
  EXPECT_FALSE(host.saveOutbox);
}

TEST(RecordsTest, DecodesTheForumFieldsItUses) {
  ForumRecord forum =
      DecodeForumRecord(ForumBytes("PROGRAMMING", true, "D:\\HOST\\FORUMS", true, "PROG.OUT"));
  EXPECT_EQ(forum.name, "PROGRAMMING");
  EXPECT_TRUE(forum.active);
  EXPECT_EQ(forum.directory, "D:\\HOST\\FORUMS");
  EXPECT_TRUE(forum.saveOutbox);
  EXPECT_EQ(forum.outboxFile, "PROG.OUT");

  // Empty texts are stored as a length byte of 0, so this record is all zero except for the name's
  // two bytes.
  forum = DecodeForumRecord(ForumBytes("X", false, "", false, ""));
  EXPECT_FALSE(forum.active);
  EXPECT_FALSE(forum.saveOutbox);
  EXPECT_EQ(forum.directory, "");
}

// A field's room reaches the next field (or 255): a longer text fills it and stops there.
TEST(RecordsTest, ALongTextFillsItsFieldsRoomAndNoMore) {
  // 300 is more than the largest room, 255, so every field in the table has to be cut.
  const std::string text(300, 'x');
  struct Case {
    const char* name;
    TextField field;
    std::string record;
    size_t end;  // where the text ends: the next field, the end of the record, or 255 on
  };
  // The member pointer lets one lambda fill whichever text field a case names. The other fields
  // keep their defaults, so the rest of the record must stay zero, which the comparison of whole
  // records relies on.
  const auto withHost = [&](std::string HostRecord::*member) {
    HostRecord h;
    h.*member = text;
    return EncodeHostRecord(h);
  };
  const auto withForum = [&](std::string ForumRecord::*member) {
    ForumRecord f;
    f.*member = text;
    return EncodeForumRecord(f);
  };
  const Case cases[] = {
      {"user name", kHostUserNameField, withHost(&HostRecord::userName), 114},
      {"account id", kHostAccountIdField, withHost(&HostRecord::accountId), 256},
      // A length byte says at most 255, short of the next field.
      {"host directory", kHostDirectoryField, withHost(&HostRecord::directory), 256 + 1 + 255},
      {"host outbox file", kHostOutboxFileField, withHost(&HostRecord::outboxFile), 768},
      {"forum name", kForumNameField, withForum(&ForumRecord::name), 69},
      {"forum directory", kForumDirectoryField, withForum(&ForumRecord::directory), 466},
      {"forum outbox file", kForumOutboxFileField, withForum(&ForumRecord::outboxFile),
       467 + 1 + 255},
  };
  for (const Case& c : cases) {
    // Checks the field table itself: a length byte and the room must lead exactly to the end given
    // by hand, as in 83 + 1 + 30 = 114 for the user name or 384 + 1 + 81 = 466 for the forum
    // directory.
    EXPECT_EQ(c.field.offset + 1 + c.field.room, c.end) << c.name;
    EXPECT_EQ(StoredLength(c.record, c.field), c.field.room) << c.name;
    // The whole record is compared, not just the field, so a single byte spilled into a neighbour
    // fails the case.
    std::string expected(c.record.size(), '\0');
    expected[c.field.offset] = static_cast<char>(c.field.room);
    expected.replace(c.field.offset + 1, c.field.room, c.field.room, 'x');
    EXPECT_EQ(c.record, expected) << c.name;
  }
  // With 83 bytes the last index is 82, so the length byte at 83 is absent and counts as 0. One
  // byte more makes it readable, and 5 is returned although no text follows it: StoredLength
  // reports what is stored, not what is there.
  EXPECT_EQ(StoredLength(std::string(83, '\x05'), kHostUserNameField), 0u);
  EXPECT_EQ(StoredLength(std::string(84, '\x05'), kHostUserNameField), 5u);
}

TEST(RecordsTest, ClearingTheActiveFlagsLeavesEveryOtherByte) {
  // Every byte is non-zero, so all flags start out set, and any byte cleared by mistake differs
  // from the expected copy.
  std::string bytes(2 * kHostRecordSize, '\x07');
  std::string expected = bytes;
  expected[0] = '\0';
  expected[kHostRecordSize] = '\0';
  ClearActiveFlags(&bytes);
  EXPECT_EQ(bytes, expected);
  // The second record starts at 768, so decoding from there shows that the loop reached it. The
  // save flags must still be set, since only the active flag may change.
  for (const HostRecord& host : {DecodeHostRecord(bytes), DecodeHostRecord(bytes.substr(768))}) {
    EXPECT_FALSE(host.active);
    EXPECT_TRUE(host.saveOutbox);
  }
  std::string empty;
  // An empty database is accepted: the loop ends before its first write.
  ClearActiveFlags(&empty);
  EXPECT_EQ(empty, "");
}

TEST(RecordsTest, LengthBytesBeyondTheFieldStayInsideTheRecord) {
  // A damaged record: every length byte says 255. The text runs on into the next fields, as
  // the stored length says, but never past the record's end.
  std::string bytes(kHostRecordSize, 'a');
  for (size_t offset : {83, 114, 256, 541}) bytes[offset] = static_cast<char>(255);
  // The record lives in a buffer of its own size, so a read beyond it would show under ASan.
  std::vector<char> exact(bytes.begin(), bytes.end());
  HostRecord host = DecodeHostRecord(std::string_view(exact.data(), exact.size()));
  // The text starts at 84 and runs for 255 bytes up to 338, across the account ID and into the
  // directory, and still fits in the record.
  EXPECT_EQ(host.userName.size(), 255u);
  EXPECT_EQ(host.accountId.size(), 255u);
  EXPECT_EQ(host.directory.size(), 255u);
  // This text starts at 542, so only 768 - 542 = 226 of the claimed 255 characters exist and the
  // rest is dropped.
  EXPECT_EQ(host.outboxFile.size(), kHostRecordSize - 542);

  std::string forumBytes(kForumRecordSize, 'b');
  for (size_t offset : {41, 384, 467}) forumBytes[offset] = static_cast<char>(255);
  ForumRecord forum = DecodeForumRecord(forumBytes);
  EXPECT_EQ(forum.name.size(), 255u);
  // The forum record is long enough here: the text occupies 468 to 722 of 1024 bytes, so all 255
  // characters are returned.
  EXPECT_EQ(forum.outboxFile.size(), 255u);

  // Fewer bytes than a record: only what is there is read.
  EXPECT_EQ(DecodeHostRecord(bytes.substr(0, 300)).directory.size(), 300u - 257);
  // With no bytes at all every field offset lies outside the record, so each text comes back empty
  // instead of substr throwing.
  EXPECT_EQ(DecodeHostRecord("").directory, "");
}

TEST(RecordsTest, FindActiveHostTakesTheFirstWholeActiveRecord) {
  // The three records differ in their directory, which tells the checks below which record was
  // returned.
  const std::string inactive = HostBytes({false, "", "", "C:\\OFF", false, ""});
  const std::string first = HostBytes({true, "", "", "C:\\FIRST", false, ""});
  const std::string second = HostBytes({true, "", "", "C:\\SECOND", false, ""});
  struct Case {
    const char* name;
    std::string file;
    ActiveHostResult result;
    const char* directory;
  };
  // The short records still contain a set active flag, and the 700-byte one its complete directory
  // as well. They are refused for their length alone, so a search that looked only at the flag
  // would wrongly report them as found.
  const std::vector<Case> cases = {
      {"empty file", "", ActiveHostResult::kNoActiveHost, ""},
      {"only inactive records", inactive + inactive, ActiveHostResult::kNoActiveHost, ""},
      {"active first", first, ActiveHostResult::kFound, "C:\\FIRST"},
      {"active after an inactive one", inactive + second, ActiveHostResult::kFound, "C:\\SECOND"},
      {"two active records", first + second, ActiveHostResult::kFound, "C:\\FIRST"},
      {"active short last record", inactive + first.substr(0, 700), ActiveHostResult::kNoActiveHost,
       ""},
      {"file shorter than one record", first.substr(0, 767), ActiveHostResult::kNoActiveHost, ""},
      {"short tail after the active one", first + second.substr(0, 10), ActiveHostResult::kFound,
       "C:\\FIRST"},
      {"one byte", std::string(1, '\1'), ActiveHostResult::kNoActiveHost, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.Path("HOSTS.DB");
    // The cases share one path, so each depends on the file's earlier content being replaced
    // completely.
    WriteFile(path, c.file);
    HostRecord host;
    // A marker value: it must survive every search that finds nothing, since callers may rely on
    // their record being left alone then.
    host.directory = "unchanged";
    EXPECT_EQ(FindActiveHost(path, &host), c.result) << c.name;
    if (c.result == ActiveHostResult::kFound) {
      EXPECT_TRUE(host.active) << c.name;
      EXPECT_EQ(host.directory, c.directory) << c.name;
    } else {
      EXPECT_EQ(host.directory, "unchanged") << c.name;
    }
  }
  HostRecord host;
  // A file that cannot be opened has its own result, distinct from a readable file without an
  // active host.
  EXPECT_EQ(FindActiveHost(dir.Path("MISSING.DB"), &host), ActiveHostResult::kOpenFailed);
}

// `cut` belongs to the directory and `filesCut` to all six file paths together, so a case fits
// this table only if its file paths are either all cut or all whole.
struct DerivedCase {
  const char* name;
  std::string directory;
  std::string hostDirectory;
  bool cut;
  std::string rep, rsp, bak, msg, forums, outbox;
  bool filesCut;
};

TEST(RecordsTest, HostPathsFollowTheDirectory) {
  // The cases replace the first three characters with a drive and backslash, so the directories
  // stay exactly 78 and 79 characters long, on either side of the point where the added backslash
  // still fits.
  const std::string d78(78, 'D');
  const std::string d79(79, 'D');
  const std::vector<DerivedCase> cases = {
      {"DOS form without backslash", "D:\\HOST", "D:\\HOST\\", false, "D:\\HOST\\TARMAIL.REP",
       "D:\\HOST\\TARMAIL.R$P", "D:\\HOST\\TARMAIL.BAK", "D:\\HOST\\TARMAIL.MSG",
       "D:\\HOST\\FORUMS.DB", "D:\\HOST\\OUTBOX.TXT", false},
      {"DOS form with backslash", "D:\\HOST\\", "D:\\HOST\\", false, "D:\\HOST\\TARMAIL.REP",
       "D:\\HOST\\TARMAIL.R$P", "D:\\HOST\\TARMAIL.BAK", "D:\\HOST\\TARMAIL.MSG",
       "D:\\HOST\\FORUMS.DB", "D:\\HOST\\OUTBOX.TXT", false},
      {"empty directory", "", "", false, "TARMAIL.REP", "TARMAIL.R$P", "TARMAIL.BAK", "TARMAIL.MSG",
       "FORUMS.DB", "OUTBOX.TXT", false},
      {"host path", "/srv/tarno/host", "/srv/tarno/host/", false, "/srv/tarno/host/TARMAIL.REP",
       "/srv/tarno/host/TARMAIL.R$P", "/srv/tarno/host/TARMAIL.BAK", "/srv/tarno/host/TARMAIL.MSG",
       "/srv/tarno/host/FORUMS.DB", "/srv/tarno/host/OUTBOX.TXT", false},
      // 78 characters and the backslash fit; every file name after them is cut.
      {"78 characters", "C:\\" + d78.substr(3), "C:\\" + d78.substr(3) + "\\", false,
       "C:\\" + d78.substr(3) + "\\", "C:\\" + d78.substr(3) + "\\", "C:\\" + d78.substr(3) + "\\",
       "C:\\" + d78.substr(3) + "\\", "C:\\" + d78.substr(3) + "\\", "C:\\" + d78.substr(3) + "\\",
       true},
      // The appended backslash is lost, and so is every name built on it.
      {"79 characters", "C:\\" + d79.substr(3), "C:\\" + d79.substr(3), true,
       "C:\\" + d79.substr(3), "C:\\" + d79.substr(3), "C:\\" + d79.substr(3),
       "C:\\" + d79.substr(3), "C:\\" + d79.substr(3), "C:\\" + d79.substr(3), true},
  };
  for (const DerivedCase& c : cases) {
    HostRecord host;
    host.directory = c.directory;
    host.outboxFile = "OUTBOX.TXT";
    // All six paths are built from this one DosPath rather than from its text, so that its cut
    // mark carries over to them.
    DosPath dir = HostDirectory(host);
    EXPECT_EQ(dir.text, c.hostDirectory) << c.name;
    EXPECT_EQ(dir.cut, c.cut) << c.name;
    const std::vector<std::pair<DosPath, std::string>> files = {
        {MailFilePath(dir, ".REP"), c.rep}, {MailFilePath(dir, ".R$P"), c.rsp},
        {MailFilePath(dir, ".BAK"), c.bak}, {MailFilePath(dir, ".MSG"), c.msg},
        {ForumDatabasePath(dir), c.forums}, {HostOutboxPath(dir, host), c.outbox},
    };
    for (const auto& [path, expected] : files) {
      EXPECT_EQ(path.text, expected) << c.name;
      EXPECT_EQ(path.cut, c.filesCut) << c.name << ": " << expected;
      // The limit holds for cut paths as well: cutting shortens the text and sets the mark, but
      // still returns a usable length.
      EXPECT_LE(path.text.size(), kMaxPath) << c.name;
    }
  }
}

TEST(RecordsTest, ADirectoryLongerThanAPathIsCutEvenWhereABackslashFalls) {
  // Its 79th character is a backslash, so the cut text looks like a whole directory.
  HostRecord host;
  // The drive prefix and 75 letters make 78 characters, so the following backslash is the 79th and
  // BEYOND is dropped.
  host.directory = "C:\\" + std::string(75, 'A') + "\\BEYOND";
  DosPath dir = HostDirectory(host);
  EXPECT_EQ(dir.text, "C:\\" + std::string(75, 'A') + "\\");
  EXPECT_TRUE(dir.cut);
  // The mark has to reach the file paths, because the directory's text alone gives no sign that
  // its end is missing.
  EXPECT_TRUE(MailFilePath(dir, ".REP").cut);
}

TEST(RecordsTest, ForumPathsTakeEightCharactersOfTheName) {
  struct Case {
    const char* name;
    std::string forumName, directory, base, outbox;
    bool cut;
  };
  // In the last case the directory has 3 + 72 = 75 characters and the backslash makes 76, which
  // leaves three of the 79 for a name: PRO and F.O. The first case loses part of its name to the
  // limit of eight, which does not count as a cut.
  const std::vector<Case> cases = {
      {"long name", "PROGRAMMING", "D:\\HOST\\FORUMS", "D:\\HOST\\FORUMS\\PROGRAMM",
       "D:\\HOST\\FORUMS\\F.OUT", false},
      {"short name, backslash given", "OS2", "D:\\HOST\\FORUMS\\", "D:\\HOST\\FORUMS\\OS2",
       "D:\\HOST\\FORUMS\\F.OUT", false},
      {"eight characters", "ABCDEFGH", "", "ABCDEFGH", "F.OUT", false},
      {"long directory", "PROGRAMMING", "D:\\" + std::string(72, 'F'),
       "D:\\" + std::string(72, 'F') + "\\PRO", "D:\\" + std::string(72, 'F') + "\\F.O", true},
  };
  for (const Case& c : cases) {
    ForumRecord forum;
    forum.name = c.forumName;
    forum.directory = c.directory;
    forum.outboxFile = "F.OUT";
    DosPath base = ForumBasePath(forum);
    EXPECT_EQ(base.text, c.base) << c.name;
    EXPECT_EQ(base.cut, c.cut) << c.name;
    EXPECT_EQ(ForumOutboxPath(forum).text, c.outbox) << c.name;
    // An extension is added to the base in a second step and must give the same text as cutting
    // the whole string once. For the long directory the base already fills 79 characters, so
    // nothing of .REP remains.
    EXPECT_EQ(ExtendPath(base, ".REP").text, CutText(c.base + ".REP", kMaxPath)) << c.name;
  }
  ForumRecord forum;
  forum.directory = "D:\\HOST\\FORUMS";
  EXPECT_EQ(ForumDirectory(forum).text, "D:\\HOST\\FORUMS\\");
}

TEST(RecordsTest, SenderIdentityJoinsNameAndAccount) {
  HostRecord host;
  host.userName = "Jane Roe";
  host.accountId = "JROE1";
  EXPECT_EQ(SenderIdentity(host), "Jane Roe JROE1");
  host.userName = std::string(200, 'n');
  host.accountId = std::string(200, 'a');
  // The total is held to 255: 200 characters of name and one space leave 54 for the account ID,
  // which loses its end.
  EXPECT_EQ(SenderIdentity(host), std::string(200, 'n') + " " + std::string(54, 'a'));
  // The space is added even between two empty fields, so the result is never empty.
  EXPECT_EQ(SenderIdentity(HostRecord{}), " ");
}

TEST(RecordsTest, ADosHostDirectoryReachesItsDriveWhateverTheCaseOnDisk) {
  TempDir dir;
  // The names on disk are in mixed and lower case, while the record and the derived file names use
  // capitals, so the lookup succeeds only if case is ignored.
  std::filesystem::create_directories(dir.Path("Tarno/host"));
  WriteFile(dir.Path("Tarno/host/tarmail.rep"), "x");
  // Makes the temporary directory stand for drive C:, replacing any value already set. Without it
  // the DOS paths below would not lead to the files made here.
  ASSERT_EQ(setenv("DOS_DRIVES", ("C=" + dir.path()).c_str(), 1), 0);

  std::string hostsDb = dir.Path("HOSTS.DB");
  // The active host comes second, so a search that took the first record would end up in C:\OTHER,
  // which does not exist here.
  WriteFile(hostsDb, HostBytes({false, "", "", "C:\\OTHER", false, ""}) +
                         HostBytes({true, "", "", "C:\\TARNO\\HOST", false, ""}));
  HostRecord host;
  ASSERT_EQ(FindActiveHost(hostsDb, &host), ActiveHostResult::kFound);
  DosPath rep = MailFilePath(HostDirectory(host), ".REP");
  // The derived path keeps the record's spelling; only ToHostPath matches it with the names on
  // disk.
  EXPECT_EQ(rep.text, "C:\\TARNO\\HOST\\TARMAIL.REP");
  std::string hostPath;
  ASSERT_EQ(platform::ToHostPath(rep.text, &hostPath), 0);
  EXPECT_EQ(hostPath, dir.Path("Tarno/host/tarmail.rep"));
  ASSERT_EQ(platform::ToHostPath(HostDirectory(host).text, &hostPath), 0);
  // The DOS directory ends in a backslash, so this asks whether both names reach the same
  // directory instead of comparing their text.
  EXPECT_TRUE(std::filesystem::equivalent(hostPath, dir.Path("Tarno/host")));
  // A file not there yet is made under the name as given, in the directory that matched.
  ASSERT_EQ(platform::ToHostPath(MailFilePath(HostDirectory(host), ".R$P").text, &hostPath), 0);
  EXPECT_EQ(hostPath, dir.Path("Tarno/host/TARMAIL.R$P"));
  // The environment outlives the test, so a mapping left behind would affect later tests in the
  // same process.
  unsetenv("DOS_DRIVES");
}

}  // namespace
}  // namespace common
