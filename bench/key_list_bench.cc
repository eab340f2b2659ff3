// The key list at its largest, 16,380 keys: parsing PGP's listing into the sorted list,
// against `sort -f` of the same lines, and reading the list back from its cache file, against
// `cat` of that file. BM_PeakMemory gives the peak resident memory of a process that does both.

#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "benchmark/benchmark.h"
#include "kelvo/key_cache.h"
#include "kelvo/key_list.h"
#include "platform/text_file.h"

extern char** environ;

namespace {

using bench::QuietConsole;
using bench::StatusKilobytes;
using bench::TypedKeys;

// The files the benchmarks share, made once: the listing in shuffled order and its cache.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
  ~Fixture() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  bool ok() const { return ok_; }
  const std::string& listing() const { return listing_; }
  const std::string& cache() const { return cache_; }

  bool Parse(kelvo::KeyList* list) const {
    platform::TextFile file;
    if (file.OpenRead(listing_) != 0) return false;
    const bool parsed = list->Reserve(kelvo::kKeyListDelta) == kelvo::KeyListStatus::kOk &&
                        kelvo::ReadKeyListing(&file, list) == kelvo::KeyListStatus::kOk;
    file.Close();
    return parsed;
  }

 private:
  Fixture() {
    char pattern[] = "/tmp/key_list_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    struct statvfs disk;
    if (statvfs(dir_.c_str(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < 16ull << 20) {
      std::fprintf(stderr, "key_list_bench: less than 16 MB free in /tmp\n");
      return;
    }
    listing_ = dir_ + "/MAIL.IN";
    cache_ = dir_ + "/KELVO.STM";
    WriteListing();
    kelvo::KeyList list;
    ok_ = Parse(&list) && list.count() == kelvo::kKeyListMax &&
          kelvo::WriteKeyCache(cache_, list) == 0;
  }

  // User ids as key rings hold them: names with mixed case and code page 437 letters, some
  // names on several keys, and an address.
  void WriteListing() {
    const char* first[] = {
        "Anna", "bj\x94rn",  "Carl",  "Dagmar", "\x90mile",    "fran\x87ois", "Greta", "Hans",
        "Ines", "J\x81rgen", "Karin", "lars",   "Mar\xA1\x61", "Nils",        "Olof",  "Petra"};
    const char* last[] = {"Berg",       "Lindqvist",       "M\x81ller",        "NORDIN",
                          "\x8Fkesson", "Ib\xA0\xA4\x65z", "Sj\x94\x62\x65rg", "Weiss",
                          "Zetterlund", "de la Cruz"};
    std::mt19937 random(2024);
    std::vector<std::string> lines;
    lines.push_back("Key ring: 'pubring.pgp'");
    lines.push_back("Type bits/keyID    Date       User ID");
    std::vector<std::string> keys;
    for (int i = 0; i < kelvo::kKeyListMax; ++i) {
      char keyId[8];
      std::snprintf(keyId, sizeof keyId, "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
      // One key in eight repeats the user id of another.
      const int number = i % (kelvo::kKeyListMax * 7 / 8);
      const std::string name = std::string(first[number % 16]) + " " + last[number / 16 % 10];
      keys.push_back(std::string("pub  1024/") + keyId + " 1996/05/17  " + name + " <u" +
                     std::to_string(number) + "@example.se>");
    }
    std::shuffle(keys.begin(), keys.end(), random);
    for (const std::string& key : keys) {
      lines.push_back(key);
      lines.push_back("                             " + key.substr(29) + " (second id)");
    }
    lines.push_back(std::to_string(kelvo::kKeyListMax) + " matching keys found.");
    std::ofstream out(listing_, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
  }

 private:
  std::string dir_;
  std::string listing_;
  std::string cache_;
  bool ok_ = false;
};

// Runs a program with its output to /dev/null and waits; no shell. LC_ALL=C, so that `sort`
// compares bytes as the list does (its locale collation would be several times slower, which
// would flatter the list).
bool RunTool(std::vector<std::string> argv) {
  std::vector<char*> env;
  std::string locale = "LC_ALL=C";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "LC_ALL=", 7) != 0) env.push_back(*entry);
  }
  env.push_back(locale.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_ParseListing(benchmark::State& state) {
  const Fixture& fixture = Fixture::Get();
  if (!fixture.ok()) {
    state.SkipWithError("fixture");
    return;
  }
  for (auto _ : state) {
    kelvo::KeyList list;
    if (!fixture.Parse(&list) || list.count() != kelvo::kKeyListMax) {
      state.SkipWithError("parse");
      return;
    }
    benchmark::DoNotOptimize(list.At(0).userId.data());
  }
}
BENCHMARK(BM_ParseListing)->Unit(benchmark::kMillisecond);

void BM_SortIgnoringCase(benchmark::State& state) {
  const Fixture& fixture = Fixture::Get();
  if (!fixture.ok()) {
    state.SkipWithError("fixture");
    return;
  }
  for (auto _ : state) {
    if (!RunTool({"sort", "-f", fixture.listing()})) {
      state.SkipWithError("sort -f");
      return;
    }
  }
}
BENCHMARK(BM_SortIgnoringCase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCache(benchmark::State& state) {
  const Fixture& fixture = Fixture::Get();
  if (!fixture.ok()) {
    state.SkipWithError("fixture");
    return;
  }
  for (auto _ : state) {
    kelvo::KeyList list;
    if (kelvo::ReadKeyCache(fixture.cache(), &list) != 0 || list.count() != kelvo::kKeyListMax) {
      state.SkipWithError("read");
      return;
    }
    benchmark::DoNotOptimize(list.At(0).userId.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(fixture.cache())));
}
BENCHMARK(BM_ReadCache)->Unit(benchmark::kMillisecond);

void BM_CatCache(benchmark::State& state) {
  const Fixture& fixture = Fixture::Get();
  if (!fixture.ok()) {
    state.SkipWithError("fixture");
    return;
  }
  for (auto _ : state) {
    if (!RunTool({"cat", fixture.cache()})) {
      state.SkipWithError("cat");
      return;
    }
  }
}
BENCHMARK(BM_CatCache)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr char kMeasureFlag[] = "--measure-peak";

// Run in a process of its own (this program started again with kMeasureFlag), so that the
// peak belongs to the work and the program alone, not to the benchmarks around it: prints
// the resident memory before the work, after parsing the listing, and after reading the
// cache, in kB.
int MeasurePeak(const std::string& listing, const std::string& cache) {
  const long before = StatusKilobytes("VmHWM");
  long parsed = -1;
  {
    kelvo::KeyList list;
    platform::TextFile file;
    if (file.OpenRead(listing) == 0 &&
        list.Reserve(kelvo::kKeyListDelta) == kelvo::KeyListStatus::kOk &&
        kelvo::ReadKeyListing(&file, &list) == kelvo::KeyListStatus::kOk &&
        list.count() == kelvo::kKeyListMax) {
      parsed = StatusKilobytes("VmHWM");
    }
  }
  kelvo::KeyList read;
  const long afterRead = kelvo::ReadKeyCache(cache, &read) == 0 ? StatusKilobytes("VmHWM") : -1;
  std::printf("%ld %ld %ld\n", before, parsed, afterRead);
  return parsed < 0 || afterRead < 0 ? 1 : 0;
}

void BM_PeakMemory(benchmark::State& state) {
  const Fixture& fixture = Fixture::Get();
  if (!fixture.ok()) {
    state.SkipWithError("fixture");
    return;
  }
  for (auto _ : state) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string self = "/proc/self/exe";
    std::string flag = kMeasureFlag;
    std::string listing = fixture.listing();
    std::string cache = fixture.cache();
    char* args[] = {self.data(), flag.data(), listing.data(), cache.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char text[128] = {};
    const ssize_t got = spawned == 0 ? read(pipeFds[0], text, sizeof text - 1) : -1;
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    long before = 0, parsed = 0, afterRead = 0;
    if (got <= 0 || std::sscanf(text, "%ld %ld %ld", &before, &parsed, &afterRead) != 3 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("measuring process");
      return;
    }
    state.counters["peak_before_kB"] = static_cast<double>(before);
    state.counters["peak_parse_kB"] = static_cast<double>(parsed);
    state.counters["peak_read_kB"] = static_cast<double>(afterRead);
  }
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kMeasureFlag) return MeasurePeak(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
