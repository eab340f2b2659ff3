// Every benchmark of the programs in one table: each row a ratio against a reference measured
// in the same run, the two taking turns, with the median of RUNS pairs, the spread of the
// ratios (lowest and highest), and the peak resident memory of our process.
//
//   bench_table [RUNS] [ROW...]
//
// RUNS (default 7, at least 5 for a table worth keeping); ROW picks rows by a word of their
// name ("pass", "pgp", "dravo", ...). Exit status 1 when a row could not be measured or did
// not do what was meant (a run failed, a file came out other than expected).
//
// Programs run the way users run them: Kelvo and Dravo installed with KELVO.CFG beside them,
// pgp with its home. The rows of the key list and of the pick time the work itself inside a
// process of its own (this program started again with --work), since the program around
// that work is timed by the whole-run row; the peak memory is that process's.

#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/env.h"
#include "common/run.h"
#include "common/upper_case.h"
#include "kelvo/key_cache.h"
#include "kelvo/key_list.h"
#include "kelvo/pick_recipient.h"
#include "pgp/test_support.h"
#include "platform/text_file.h"
#include "textui/console.h"
#include "textui/pick_list.h"

namespace {

using bench::QuietConsole;
using bench::StatusKilobytes;
using bench::TypedKeys;

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// Running programs

struct Timed {
  double seconds = 0;
  long maxRssKb = 0;
  int status = -1;
  bool ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// Runs `argv` with exactly `env`, standard input from /dev/null, standard output into
// `outPath` (created anew) and standard error to /dev/null; times it and reads its peak memory.
Timed Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& outPath = "/dev/null", const std::string& cwd = "") {
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  Timed timed;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &timed.status, 0, &usage) != pid) return timed;
  timed.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  timed.maxRssKb = usage.ru_maxrss;
  return timed;
}

// ---------------------------------------------------------------------------------------------
// Files

bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out) && chmod(path.c_str(), mode) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

off_t FileSize(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

// A copy of a file, outside any timing: the inputs that a run replaces are put back this way.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode = 0644) {
  unlink(to.c_str());
  int in = open(from.c_str(), O_RDONLY);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  bool ok = in >= 0 && out >= 0;
  while (ok) {
    ssize_t copied = copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
    if (copied < 0) ok = false;
    if (copied <= 0) break;
  }
  if (in >= 0) close(in);
  if (out >= 0 && close(out) != 0) ok = false;
  return ok;
}

// A program put beside its KELVO.CFG: a hard link, or a copy across file systems.
bool Install(const std::string& from, const std::string& to) {
  return link(from.c_str(), to.c_str()) == 0 || CopyFile(from, to, 0755);
}

void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
      16, FTW_DEPTH | FTW_PHYS);
}

double FreeMegabytes(const std::string& path) {
  struct statvfs disk;
  if (statvfs(path.c_str(), &disk) != 0) return 0;
  return static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize) / 1e6;
}

// ---------------------------------------------------------------------------------------------
// Rows

struct Row {
  std::string name;
  std::string reference;
  double limit = 0;       // the highest ratio allowed; for an absolute row, the highest value
  bool absolute = false;  // a value in `unit`, not a ratio
  std::string unit;       // of an absolute row
  double peakLimitMb = 16;
  std::vector<double> ours, references, ratios;
  long peakKb = 0;
  bool measured = false;
  std::string failure;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One pair of runs: ours, then the reference, or the other way round on odd runs so that
// neither always comes second; `prepare` runs before each, outside the timing.
struct Pair {
  std::function<void()> prepare;
  std::function<Timed()> ours;
  std::function<Timed()> reference;
  std::function<bool()> check;  // after our run: did it do what was meant?
};

void Measure(Row& row, const Pair& pair, int runs, int warmups = 2) {
  // Ours first, outside the timing: caches warm, the key cache current.
  for (int warm = 0; warm < warmups; ++warm) {
    if (pair.prepare) pair.prepare();
    Timed first = pair.ours();
    if (!first.ok() || (pair.check && !pair.check())) {
      row.failure = "our run failed (status " + std::to_string(first.status) + ")";
      return;
    }
  }
  if (pair.prepare) pair.prepare();
  if (!pair.reference().ok()) {
    row.failure = "the reference failed";
    return;
  }
  for (int r = 0; r < runs; ++r) {
    Timed ours, reference;
    for (int turn = 0; turn < 2; ++turn) {
      if (pair.prepare) pair.prepare();
      if ((turn == 0) == (r % 2 == 0)) {
        ours = pair.ours();
        if (!ours.ok() || (pair.check && !pair.check())) {
          row.failure = "our run failed (status " + std::to_string(ours.status) + ")";
          return;
        }
      } else {
        reference = pair.reference();
        if (!reference.ok()) {
          row.failure = "the reference failed";
          return;
        }
      }
    }
    row.ours.push_back(ours.seconds);
    row.references.push_back(reference.seconds);
    row.ratios.push_back(ours.seconds / reference.seconds);
    row.peakKb = std::max(row.peakKb, ours.maxRssKb);
  }
  row.measured = true;
}

bool Passes(const Row& row) {
  const double value = row.absolute ? Median(row.ours) : Median(row.ratios);
  return row.measured && value <= row.limit && row.peakKb / 1024.0 < row.peakLimitMb;
}

void PrintRow(const Row& row) {
  if (!row.measured) {
    std::printf("%-52s  not measured: %s\n", row.name.c_str(), row.failure.c_str());
    return;
  }
  const double peakMb = row.peakKb / 1024.0;
  if (row.absolute) {
    const double value = Median(row.ours);
    const auto [low, high] = std::minmax_element(row.ours.begin(), row.ours.end());
    std::printf("%-52s %9.3f %s %-22s  %5.3f-%5.3f   < %-5g %6.1f  < %-3g %s\n", row.name.c_str(),
                value, row.unit.c_str(), row.reference.c_str(), *low, *high, row.limit, peakMb,
                row.peakLimitMb, Passes(row) ? "ok" : "MISSES");
    return;
  }
  const auto [low, high] = std::minmax_element(row.ratios.begin(), row.ratios.end());
  std::printf("%-52s %8.2f ms %8.2f ms %7.2f  %5.2f-%5.2f  <= %-5g %6.1f  < %-3g %s\n",
              row.name.c_str(), Median(row.ours) * 1e3, Median(row.references) * 1e3,
              Median(row.ratios), *low, *high, row.limit, peakMb, row.peakLimitMb,
              Passes(row) ? "ok" : "MISSES");
}

// ---------------------------------------------------------------------------------------------
// Kelvo's tree: the installed kelvo with KELVO.CFG, the bench's stand-in PGP with PUBRING.PGP,
// HOSTS.DB and the outgoing file.

std::string HostRecord(const std::string& directory) {
  std::string record(768, '\0');
  record[0] = 1;
  record[256] = static_cast<char>(directory.size());
  record.replace(257, directory.size(), directory);
  return record;
}

// An outgoing file of `count` messages of about 1,000 bytes each, a quarter with address
// lines; every `markEvery`-th (counting from `markFirst`) is marked for encryption.
bool WriteMailFile(const std::string& path, int count, int markFirst = -1, int markEvery = 0) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string bodyLine =
      "The quick brown fox jumps over the lazy dog, and the dog does not mind.\r\n";
  std::string message;
  for (int i = 0; i < count; ++i) {
    message.clear();
    message += "\xB3MAIL\xB3\xB3User " + std::to_string(i) + "\xB3Subject of message " +
               std::to_string(i) + "\xB3\r\n";
    if (i % 4 == 0) message += "TO: someone@example.org;\r\nother@example.org\r\n";
    if (markFirst >= 0 && i >= markFirst &&
        (markEvery == 0 ? i == markFirst : (i - markFirst) % markEvery == 0)) {
      message += "##PRIVATE##\r\n";
    }
    for (int line = 0; line < 12; ++line) message += bodyLine;
    message +=
        "\r\n-- \r\nSent with Tarno\r\n\xCC"
        "EOM\xB9\r\n\r\n";
    out.write(message.data(), static_cast<std::streamsize>(message.size()));
  }
  out.close();
  return static_cast<bool>(out);
}

class KelvoTree {
 public:
  explicit KelvoTree(const std::string& root) : root_(root) {
    for (const char* sub : {"/bin", "/pgp", "/tarno", "/work"}) mkdir((root + sub).c_str(), 0700);
    ok_ = Install(std::string(KD_BIN_DIR) + "/kelvo", root + "/bin/kelvo") &&
          Install(std::string(KD_BIN_DIR) + "/bench_pgp", root + "/pgp/pgp") &&
          WriteFile(root + "/pgp/PUBRING.PGP", "ring") &&
          WriteFile(root + "/tarno/HOSTS.DB", HostRecord(root + "/tarno")) &&
          WriteFile(root + "/bin/KELVO.CFG", "PROG=" + root + "/pgp/pgp\r\nTARNO=" + root +
                                                 "/tarno\r\nTEMP=" + root + "/work\r\nBAK=0\r\n") &&
          WriteFile(root + "/keys", "Enter 10000\n") && (rep() + ".R$P").size() <= 79;
  }
  bool ok() const { return ok_; }
  std::string rep() const { return root_ + "/tarno/TARMAIL.REP"; }
  std::string work() const { return root_ + "/tarno/TARMAIL.R$P"; }
  std::string pgp() const { return root_ + "/pgp/pgp"; }
  std::string workDir() const { return root_ + "/work"; }

  Timed RunKelvo() const {
    // An argument, any: without one Kelvo shows what it does and ends.
    return Run({root_ + "/bin/kelvo", "x"},
               {"PATH=/usr/bin:/bin", "TEXTUI_SCRIPT=" + root_ + "/keys"});
  }

 private:
  std::string root_;
  bool ok_ = false;
};

// The pass over `count` unmarked messages against grep of the marker over the same file.
void PassUnmarked(Row& row, const KelvoTree& tree, int count, int runs) {
  if (!WriteMailFile(tree.rep(), count)) {
    row.failure = "cannot write the outgoing file";
    return;
  }
  const off_t size = FileSize(tree.rep());
  const std::string rep = tree.rep();
  Pair pair;
  pair.ours = [&] { return tree.RunKelvo(); };
  pair.reference = [&] {
    Timed t = Run({"/usr/bin/grep", "-c", "##PRIVATE##", rep}, {"PATH=/usr/bin:/bin"});
    // grep finds no line: status 1 is its success here.
    if (WIFEXITED(t.status) && WEXITSTATUS(t.status) == 1) t.status = 0;
    return t;
  };
  pair.check = [&] { return FileSize(rep) == size && FileSize(tree.work()) < 0; };
  Measure(row, pair, runs);
}

// The pass over 100,000 messages of which some are marked, each encrypted by the stand-in PGP.
void PassMarked(Row& row, const KelvoTree& tree, const std::string& master, int runs, int marked) {
  const int warmups = marked > 1 ? 1 : 2;
  const std::string rep = tree.rep();
  const off_t size = FileSize(master);
  Pair pair;
  pair.prepare = [&] { CopyFile(master, rep); };
  pair.ours = [&] { return tree.RunKelvo(); };
  // The armour adds its lines around each encrypted body (and an address block gets its
  // empty line).
  pair.check = [&] { return FileSize(rep) > size && FileSize(tree.work()) < 0; };
  if (marked == 1) {
    const std::string out = tree.workDir() + "/OUT";
    pair.reference = [&, out] {
      unlink(out.c_str());
      return Run({"/bin/cat", master}, {"PATH=/usr/bin:/bin"}, out);
    };
  } else {
    // The stand-in PGP alone, run as Kelvo runs it for each marked message.
    const std::string in = tree.workDir() + "/REF.IN";
    const std::string out = tree.workDir() + "/REF.PGP";
    std::string body;
    for (int line = 0; line < 12; ++line) {
      body += "The quick brown fox jumps over the lazy dog, and the dog does not mind.\r\n";
    }
    WriteFile(in, body + "\r\n-- \r\nSent with Tarno\r\n");
    pair.reference = [&, in, out, marked] {
      Timed total;
      total.status = 0;
      for (int i = 0; i < marked && total.ok(); ++i) {
        Timed one = Run({tree.pgp(), in, "0xABCDEF", "-u", "", "-o", out, "-eat", "+clearsig=off"},
                        {"PATH=/usr/bin:/bin"});
        total.seconds += one.seconds;
        total.status = one.status;
        total.maxRssKb = std::max(total.maxRssKb, one.maxRssKb);
      }
      return total;
    };
  }
  Measure(row, pair, runs, warmups);
}

// ---------------------------------------------------------------------------------------------
// The key list and the pick, each timed inside a process of its own.

constexpr char kWorkFlag[] = "--work";

std::vector<std::string> KeyNames() {
  const char* first[] = {"Anna",        "bj\x94rn", "Carl", "Dagmar",    "\x90mile", "fran\x87ois",
                         "Greta",       "Hans",     "Ines", "J\x81rgen", "Karin",    "lars",
                         "Mar\xA1\x61", "Nils",     "Olof", "Petra"};
  const char* last[] = {"Berg",       "Lindqvist",       "M\x81ller",        "NORDIN",
                        "\x8Fkesson", "Ib\xA0\xA4\x65z", "Sj\x94\x62\x65rg", "Weiss",
                        "Zetterlund", "de la Cruz"};
  std::vector<std::string> names;
  for (int i = 0; i < kelvo::kKeyListMax; ++i) {
    // One key in eight repeats the user id of another.
    const int number = i % (kelvo::kKeyListMax * 7 / 8);
    names.push_back(std::string(first[number % 16]) + " " + last[number / 16 % 10] + " <u" +
                    std::to_string(number) + "@example.se>");
  }
  return names;
}

// PGP's listing of kKeyListMax keys in shuffled order, each with a second user id.
bool WriteListing(const std::string& path) {
  std::mt19937 random(2024);
  std::vector<std::string> keys;
  for (const std::string& name : KeyNames()) {
    char keyId[8];
    std::snprintf(keyId, sizeof keyId, "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
    keys.push_back(std::string("pub  1024/") + keyId + " 1996/05/17  " + name);
  }
  std::shuffle(keys.begin(), keys.end(), random);
  std::string text = "Key ring: 'pubring.pgp'\r\nType bits/keyID    Date       User ID\r\n";
  for (const std::string& key : keys) {
    text += key + "\r\n";
    text += "                             " + key.substr(29) + " (second id)\r\n";
  }
  text += std::to_string(kelvo::kKeyListMax) + " matching keys found.\r\n";
  return WriteFile(path, text);
}

bool ParseListing(const std::string& listing, kelvo::KeyList* list) {
  platform::TextFile file;
  if (file.OpenRead(listing) != 0) return false;
  const bool parsed = list->Reserve(kelvo::kKeyListDelta) == kelvo::KeyListStatus::kOk &&
                      kelvo::ReadKeyListing(&file, list) == kelvo::KeyListStatus::kOk;
  file.Close();
  return parsed && list->count() == kelvo::kKeyListMax;
}

// In the process started with kWorkFlag: does one piece of work and prints its time in
// seconds (for the pick, per key) on standard output.
int DoWork(const std::string& what, const std::string& path) {
  const auto start = Clock::now();
  double seconds = 0;
  if (what == "parse") {
    kelvo::KeyList list;
    if (!ParseListing(path, &list)) return 1;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } else if (what == "cache") {
    kelvo::KeyList list;
    if (kelvo::ReadKeyCache(path, &list) != 0 || list.count() != kelvo::kKeyListMax) return 1;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } else if (what == "pick") {
    kelvo::KeyList list;
    if (!ParseListing(path, &list)) return 1;
    // Each key handled and the list drawn again, as the window does between waits.
    std::vector<int> keys = TypedKeys();
    const textui::WindowColours colours = textui::ColourSet();
    textui::Screen screen(80, 25);
    const textui::Rect area = {20, 6, 60, 20};
    const auto picking = Clock::now();
    textui::PickList pick(
        list.count(), 15, [&list](int item) { return list.At(item - 1).userId; },
        &common::UpperCase);
    pick.SetHighlight(list.Search("M").position + 1);
    for (int key : keys) {
      pick.OnKey(key);
      textui::DrawPickList(screen, pick, area, " Match: M ", colours);
    }
    seconds = std::chrono::duration<double>(Clock::now() - picking).count() /
              static_cast<double>(keys.size());
    // Then the whole pick as Kelvo runs it, window and effects included, for the peak memory.
    keys.push_back(textui::kKeyEnter);
    QuietConsole console(keys);
    common::Env env;
    common::Run run(common::Program::kKelvo, env);
    if (kelvo::PickRecipient(run, console, list, "M") == 0) return 1;
  } else {
    return 1;
  }
  std::printf("%.9f\n", seconds);
  return 0;
}

// Runs this program with kWorkFlag; `seconds` of the result is the time the work reported.
Timed RunWork(const std::string& what, const std::string& path, const std::string& scratch) {
  const std::string out = scratch + "/work.out";
  Timed timed = Run({"/proc/self/exe", kWorkFlag, what, path}, {"PATH=/usr/bin:/bin"}, out);
  if (timed.ok()) timed.seconds = std::atof(ReadFile(out).c_str());
  return timed;
}

// ---------------------------------------------------------------------------------------------
// pgp against gpg

using ColonKey = pgp::testing_support::TestHome::ColonKey;
using pgp::testing_support::TestHome;

constexpr int kKeys = 1000;
constexpr int kEncryptionRingKeys = 100;

// The armoured public keys of kKeys key pairs, made once and kept.
bool MakeKeyCache(const std::string& cache) {
  if (FileSize(cache) > 0) return true;
  std::fprintf(stderr, "making %d keys for %s (once, takes a minute)...\n", kKeys, cache.c_str());
  TestHome scratch;
  std::string parameters;
  for (int i = 0; i < kKeys; ++i) {
    parameters +=
        "%no-protection\nKey-Type: eddsa\nKey-Curve: ed25519\nKey-Usage: sign\n"
        "Subkey-Type: ecdh\nSubkey-Curve: cv25519\nSubkey-Usage: encrypt\n"
        "Name-Real: Correspondent " +
        std::to_string(i) + "\nName-Email: c" + std::to_string(i) +
        "@example.org\nExpire-Date: 0\n%commit\n";
  }
  pgp::testing_support::WriteFile(scratch / "keys.txt", parameters);
  if (scratch.Gpg({"--gen-key", scratch / "keys.txt"}).exitCode != 0) return false;
  const auto exported = scratch.Gpg({"--armor", "--export"});
  if (exported.exitCode != 0 || exported.out.empty()) return false;
  pgp::testing_support::WriteFile(cache + ".new", exported.out);
  return std::rename((cache + ".new").c_str(), cache.c_str()) == 0;
}

// A home with the first `count` keys of the cache, imported through pgp.
bool FillHome(const TestHome& home, const std::string& cache, int count,
              std::vector<ColonKey>* keys) {
  TestHome all;
  if (all.Gpg({"--import", cache}).exitCode != 0) return false;
  std::vector<std::string> args = {"--armor", "--output", home / "keys.asc", "--export"};
  const std::vector<ColonKey> listed = all.ColonKeys();
  if (static_cast<int>(listed.size()) < count) return false;
  for (int i = 0; i < count; ++i) args.push_back(listed[i].fingerprint);
  if (all.Gpg(args).exitCode != 0) return false;
  if (home.Pgp({"-ka", home / "keys.asc"}).exitCode != 0) return false;
  *keys = home.ColonKeys();
  return static_cast<int>(keys->size()) >= count;
}

std::string TwoKilobytes() {
  std::string message;
  for (int line = 0; message.size() < 2048; ++line) {
    message += "Line " + std::to_string(line) + " of a message that goes out encrypted.\r\n";
  }
  message.resize(2046);
  return message + "\r\n";
}

bool Wanted(const std::vector<std::string>& words, const std::string& name) {
  if (words.empty()) return true;
  for (const std::string& word : words) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kWorkFlag) return DoWork(argv[2], argv[3]);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::vector<std::string> words(argv + std::min(argc, 2), argv + argc);
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";

  // The largest files: the 100,000-message outgoing file, its master copy, the work file and
  // cat's copy, with room to spare.
  if (FreeMegabytes(base) < 600) {
    std::fprintf(stderr, "bench_table: %.0f MB free in %s, 600 MB needed\n", FreeMegabytes(base),
                 base.c_str());
    return 1;
  }
  std::string pattern = base + "/kd_bench_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror(("cannot make a directory in " + base).c_str());
    return 1;
  }
  const std::string root = pattern;
  std::vector<Row> rows;
  auto row = [&](const std::string& name, const std::string& reference, double limit) -> Row* {
    if (!Wanted(words, name)) return nullptr;
    rows.push_back({});
    rows.back().name = name;
    rows.back().reference = reference;
    rows.back().limit = limit;
    return &rows.back();
  };
  rows.reserve(16);

  std::printf(
      "%d runs a row; times and ratios are medians, the spread the lowest and highest "
      "ratio\n\n",
      runs);
  std::printf("%-52s %11s %11s %7s  %-11s  %-8s %6s  %-5s\n", "row", "ours", "reference", "ratio",
              "spread", "limit", "peak MB", "limit");
  std::fflush(stdout);

  mkdir((root + "/k").c_str(), 0700);
  KelvoTree kelvo(root + "/k");
  if (!kelvo.ok()) {
    std::fprintf(stderr, "cannot lay out Kelvo's tree in %s\n", root.c_str());
    RemoveTree(root);
    return 1;
  }
  auto done = [&](Row* r) {
    if (r != nullptr) PrintRow(*r);
    std::fflush(stdout);
  };

  for (int count : {10000, 100000}) {
    char name[96];
    std::snprintf(name, sizeof name, "pass over %d unmarked messages", count);
    if (Row* r = row(name, "grep -c '##PRIVATE##'", 1.2)) {
      PassUnmarked(*r, kelvo, count, runs);
      done(r);
    }
  }
  const std::string master = root + "/MASTER.REP";
  if (Row* r = row("pass over 100000 messages, 1 marked", "cat FILE > OUT", 1.3)) {
    if (WriteMailFile(master, 100000, 50000)) PassMarked(*r, kelvo, master, runs, 1);
    done(r);
  }
  if (Row* r = row("pass over 100000 messages, 1000 marked", "stand-in PGP x1000", 1.2)) {
    // Each pick window opens and closes in 14 steps of 10 ms: a run takes over 140 s.
    std::fprintf(stderr, "(1000 marked messages: about %d minutes)\n", (runs + 1) * 5 / 2);
    if (WriteMailFile(master, 100000, 50, 100)) PassMarked(*r, kelvo, master, runs, 1000);
    done(r);
  }
  unlink(master.c_str());
  if (Row* r = row("whole run, 10 messages, key cache current", "/bin/true", 2)) {
    if (WriteMailFile(kelvo.rep(), 10)) {
      Pair pair;
      pair.ours = [&] { return kelvo.RunKelvo(); };
      pair.reference = [] { return Run({"/bin/true"}, {"PATH=/usr/bin:/bin"}); };
      Measure(*r, pair, runs);
    }
    done(r);
  }

  // The key list and the pick.
  const std::string listing = root + "/LISTING";
  const std::string cache = root + "/KELVO.STM";
  bool listReady = WriteListing(listing);
  if (listReady) {
    kelvo::KeyList list;
    listReady = ParseListing(listing, &list) && kelvo::WriteKeyCache(cache, list) == 0;
  }
  if (Row* r = row("key list from a shuffled 16380-key listing", "sort -f", 0.5)) {
    Pair pair;
    pair.ours = [&] { return RunWork("parse", listing, root); };
    pair.reference = [&] { return Run({"/usr/bin/sort", "-f", listing}, {"LC_ALL=C"}); };
    if (listReady) Measure(*r, pair, runs);
    done(r);
  }
  if (Row* r = row("key list from KELVO.STM", "cat KELVO.STM", 1.2)) {
    Pair pair;
    pair.ours = [&] { return RunWork("cache", cache, root); };
    pair.reference = [&] { return Run({"/bin/cat", cache}, {}); };
    if (listReady) Measure(*r, pair, runs);
    done(r);
  }
  if (Row* r = row("pick over 16380 keys, per key", "(a limit)", 1)) {
    r->absolute = true;
    r->unit = "ms";
    r->peakLimitMb = 8;
    Pair pair;
    pair.ours = [&] {
      Timed t = RunWork("pick", listing, root);
      t.seconds *= 1e3;
      return t;
    };
    pair.reference = [] { return Run({"/bin/true"}, {}); };
    if (listReady) Measure(*r, pair, runs);
    done(r);
  }

  // pgp against gpg, in homes of 100 and 1,000 keys.
  Row* encryptRow = row("pgp encrypting 2 KB, home of 100 keys", "gpg --encrypt -r KEY", 1.3);
  Row* decodeRow = row("pgp decoding that message", "gpg --decrypt", 1.3);
  Row* listRow = row("pgp -kv of 1000 keys", "gpg --list-keys", 1.5);
  Row* dravoRow = row("dravo whole run: decode 2 KB, append", "pgp decoding alone", 1.2);
  if (encryptRow != nullptr || decodeRow != nullptr || listRow != nullptr || dravoRow != nullptr) {
    const std::string keyCache = KEY_CACHE;
    if (!MakeKeyCache(keyCache)) {
      std::fprintf(stderr, "cannot make the keys\n");
    } else {
      const std::string message = TwoKilobytes();
      const std::vector<std::string> gpgEnv = {"PATH=/usr/bin:/bin"};
      if (encryptRow != nullptr || decodeRow != nullptr) {
        TestHome home;
        std::vector<ColonKey> keys;
        const std::string own = home.MakeKey("Bench Reader <reader@example.org>");
        if (FillHome(home, keyCache, kEncryptionRingKeys - 1, &keys) && !own.empty()) {
          const std::string in = home / "MAIL.IN";
          WriteFile(in, message);
          const ColonKey* recipient = nullptr;
          for (const ColonKey& key : keys) {
            if (key.fingerprint == own) recipient = &key;
          }
          // As in Kelvo's run: the listing first, then the encryptions.
          home.Pgp({"-kv", "*", home / "PUBRING.PGP"});
          const std::vector<std::string> env = home.Environment(nullptr);
          if (encryptRow != nullptr && recipient != nullptr) {
            const std::string pgpOut = home / "MAIL.PGP";
            Pair pair;
            pair.ours = [&] {
              return Run(
                  {pgp::testing_support::PgpProgram(), in, "0x" + recipient->keyId.substr(10), "-u",
                   "", "-o", pgpOut, "-eat", "+clearsig=off"},
                  env);
            };
            pair.reference = [&] {
              return Run(
                  {"/usr/bin/gpg", "--homedir", home.path(), "--batch", "--armor", "--yes",
                   "--output", home / "GPG.PGP", "--encrypt", "-r", recipient->fingerprint, in},
                  env);
            };
            pair.check = [&] {
              return ReadFile(pgpOut).rfind("-----BEGIN PGP MESSAGE-----\r\n", 0) == 0;
            };
            Measure(*encryptRow, pair, runs);
            done(encryptRow);
          }
          if (decodeRow != nullptr && recipient != nullptr) {
            const std::string sealed = home / "SEALED.ASC";
            home.Gpg({"--armor", "--yes", "--output", sealed, "--encrypt", "-r",
                      recipient->fingerprint, in});
            const std::string plain = home / "MAIL.TXT";
            Pair pair;
            pair.prepare = [&] { unlink(plain.c_str()); };
            pair.ours = [&] {
              return Run({pgp::testing_support::PgpProgram(), sealed, "-o", plain}, env);
            };
            pair.reference = [&] {
              return Run({"/usr/bin/gpg", "--homedir", home.path(), "--batch", "--yes", "--output",
                          plain, "--decrypt", sealed},
                         env);
            };
            pair.check = [&] { return FileSize(plain) >= static_cast<off_t>(message.size()) - 2; };
            Measure(*decodeRow, pair, runs);
            done(decodeRow);
          }
        } else {
          if (encryptRow) encryptRow->failure = "cannot fill the home";
          done(encryptRow);
          if (decodeRow) decodeRow->failure = "cannot fill the home";
          done(decodeRow);
        }
      }
      if (listRow != nullptr) {
        TestHome home;
        std::vector<ColonKey> keys;
        if (FillHome(home, keyCache, kKeys, &keys)) {
          const std::vector<std::string> env = home.Environment(nullptr);
          Pair pair;
          pair.ours = [&] {
            return Run({pgp::testing_support::PgpProgram(), "-kv", "*", home / "PUBRING.PGP"}, env);
          };
          pair.reference = [&] {
            return Run({"/usr/bin/gpg", "--homedir", home.path(), "--list-keys"}, env);
          };
          Measure(*listRow, pair, runs);
        } else {
          listRow->failure = "cannot fill the home";
        }
        done(listRow);
      }
      if (dravoRow != nullptr) {
        // Dravo and pgp side by side, the directory also the GnuPG home, as the README sets
        // them up; Tarno's host directory and the work directory beside it.
        const std::string d = root + "/d";
        for (const std::string sub : {"", "/bin", "/host", "/work"}) mkdir((d + sub).c_str(), 0700);
        const std::vector<std::string> env = {"PATH=" + d + "/work", "TEMP=" + d + "/work",
                                              "HOME=" + d, "DOS_DRIVES=C=" + d};
        const std::string bin = d + "/bin";
        bool ready =
            Install(std::string(KD_BIN_DIR) + "/dravo", bin + "/dravo") &&
            Install(pgp::testing_support::PgpProgram(), bin + "/pgp") &&
            WriteFile(d + "/host/HOSTS.DB", HostRecord("C:\\HOST")) &&
            WriteFile(bin + "/KELVO.CFG", "TARNO=C:\\HOST\r\nAPPEND=Y\r\n") &&
            Run({bin + "/pgp", "-kv"}, {"PATH=/usr/bin:/bin", "PGPPATH=" + bin + "/"}).ok() &&
            Run({"/usr/bin/gpg", "--homedir", bin, "--batch", "--pinentry-mode", "loopback",
                 "--passphrase", "", "--quick-gen-key", "Bench Reader <reader@example.org>",
                 "future-default", "default", "never"},
                {"PATH=/usr/bin:/bin"})
                .ok() &&
            WriteFile(d + "/plain.txt", message) &&
            Run({"/usr/bin/gpg", "--homedir", bin, "--batch", "--armor", "--output",
                 d + "/sealed.asc", "-r", "reader@example.org", "--encrypt", d + "/plain.txt"},
                {"PATH=/usr/bin:/bin"})
                .ok();
        const std::string mailPgp = d + "/work/MAIL.PGP";
        const std::string kept = d + "/MAIL.PGP";
        ready = ready && WriteFile(kept,
                                   "From: Joe <joe@example.org>\r\nTo: Reader\r\n"
                                   "Subject: Bench\r\n" +
                                       ReadFile(d + "/sealed.asc"));
        const std::string incoming = d + "/host/TARMAIL.MSG";
        Pair pair;
        pair.prepare = [&] {
          CopyFile(kept, mailPgp);
          WriteFile(incoming, "Earlier message\r\n");
          unlink((d + "/work/MAIL.TXT").c_str());
          unlink((d + "/PLAIN.TXT").c_str());
        };
        pair.ours = [&] { return Run({bin + "/dravo", "-p", "bench"}, env, "/dev/null", d); };
        pair.reference = [&] {
          std::vector<std::string> pgpEnv = env;
          pgpEnv.push_back("PGPPATH=" + bin + "/");
          return Run({bin + "/pgp", mailPgp, "-o", d + "/PLAIN.TXT"}, pgpEnv, "/dev/null", d);
        };
        pair.check = [&] {
          return FileSize(incoming) > static_cast<off_t>(message.size()) && FileSize(mailPgp) < 0;
        };
        if (ready) {
          Measure(*dravoRow, pair, runs);
        } else {
          dravoRow->failure = "cannot lay out Dravo's tree";
        }
        Run({"/usr/bin/gpgconf", "--homedir", bin, "--kill", "all"}, {"PATH=/usr/bin:/bin"});
        done(dravoRow);
      }
    }
  }

  bool allMeasured = true;
  int misses = 0;
  for (const Row& r : rows) {
    allMeasured = allMeasured && r.measured;
    if (r.measured && !Passes(r)) ++misses;
  }
  std::printf("\n%zu rows, %d missing their limit%s\n", rows.size(), misses,
              allMeasured ? "" : ", some not measured");
  RemoveTree(root);
  return allMeasured ? 0 : 1;
}
