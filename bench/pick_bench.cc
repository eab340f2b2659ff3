// The recipient pick over the largest key list, 16,380 keys: 100 keys typed (movement and
// incremental search), each handled and the list drawn again, against a plain scan of every
// user id (the least that a search key which no entry continues must do); one search key that
// no entry continues against that scan; the whole pick as Kelvo runs it, opening and closing
// effect included; and, in BM_PeakMemory, the peak resident memory of a process that builds
// the list and runs the pick.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "benchmark/benchmark.h"
#include "common/env.h"
#include "common/run.h"
#include "common/upper_case.h"
#include "kelvo/key_list.h"
#include "kelvo/pick_recipient.h"
#include "textui/console.h"
#include "textui/pick_list.h"

extern char** environ;

namespace {

using bench::QuietConsole;
using bench::StatusKilobytes;
using bench::TypedKeys;

// User ids as key rings hold them: names with mixed case and code page 437 letters, some names
// on several keys, and an address; in the list's order.
kelvo::KeyList MakeList() {
  const char* first[] = {"Anna",        "bj\x94rn", "Carl", "Dagmar",    "\x90mile", "fran\x87ois",
                         "Greta",       "Hans",     "Ines", "J\x81rgen", "Karin",    "lars",
                         "Mar\xA1\x61", "Nils",     "Olof", "Petra"};
  const char* last[] = {"Berg",       "Lindqvist",       "M\x81ller",        "NORDIN",
                        "\x8Fkesson", "Ib\xA0\xA4\x65z", "Sj\x94\x62\x65rg", "Weiss",
                        "Zetterlund", "de la Cruz"};
  std::mt19937 random(2024);
  std::vector<std::string> ids;
  for (int i = 0; i < kelvo::kKeyListMax; ++i) {
    const int number = i % (kelvo::kKeyListMax * 7 / 8);
    ids.push_back(std::string(first[number % 16]) + " " + last[number / 16 % 10] + " <u" +
                  std::to_string(number) + "@example.se>");
  }
  std::shuffle(ids.begin(), ids.end(), random);
  kelvo::KeyList list;
  for (const std::string& id : ids) {
    char keyId[8];
    std::snprintf(keyId, sizeof keyId, "%06X", static_cast<unsigned>(random() & 0xFFFFFF));
    if (list.Append(kelvo::MakeKeyEntry(id, keyId)) != kelvo::KeyListStatus::kOk) std::abort();
  }
  list.SortAsInserted();
  return list;
}

const kelvo::KeyList& TheList() {
  static const kelvo::KeyList list = MakeList();
  return list;
}

constexpr textui::Rect kArea = {20, 6, 60, 20};

textui::ItemText ItemsOf(const kelvo::KeyList& list) {
  return [&list](int item) { return list.At(item - 1).userId; };
}

// Each of the 100 keys handled and the list drawn again, as the window does between waits.
void BM_PickKeys(benchmark::State& state) {
  const kelvo::KeyList& list = TheList();
  const std::vector<int> keys = TypedKeys();
  const textui::WindowColours colours = textui::ColourSet();
  textui::Screen screen(80, 25);
  for (auto _ : state) {
    textui::PickList pick(list.count(), 15, ItemsOf(list), &common::UpperCase);
    pick.SetHighlight(list.Search("M").position + 1);
    for (int key : keys) {
      pick.OnKey(key);
      textui::DrawPickList(screen, pick, kArea, " Match: M ", colours);
    }
    benchmark::DoNotOptimize(screen.At(20, 6));
  }
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(keys.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PickKeys)->Unit(benchmark::kMicrosecond);

// The worst key: a character no entry continues, so the search tries every entry in turn.
void BM_SearchMiss(benchmark::State& state) {
  const kelvo::KeyList& list = TheList();
  textui::PickList pick(list.count(), 15, ItemsOf(list), &common::UpperCase);
  pick.SetHighlight(list.count() / 2);
  for (auto _ : state) {
    pick.OnKey('z');
    benchmark::DoNotOptimize(pick.highlight());
  }
}
BENCHMARK(BM_SearchMiss)->Unit(benchmark::kMicrosecond);

// The reference: every user id, held as plain strings, tested for an upper-cased first byte.
void BM_ScanReference(benchmark::State& state) {
  const kelvo::KeyList& list = TheList();
  std::vector<std::string> ids;
  for (int i = 0; i < list.count(); ++i) ids.emplace_back(list.At(i).userId);
  uint8_t upper[256];
  for (int c = 0; c < 256; ++c) upper[c] = common::UpperCase(static_cast<uint8_t>(c));
  for (auto _ : state) {
    int found = 0;
    for (const std::string& id : ids)
      found += !id.empty() && upper[static_cast<uint8_t>(id[0])] == 'Z';
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanReference)->Unit(benchmark::kMicrosecond);

// The pick as Kelvo runs it: the window opening with its effect (7 steps of 10 ms), the 100
// keys, Enter, and the window closing (7 steps of 10 ms).
void BM_PickRecipient(benchmark::State& state) {
  const kelvo::KeyList& list = TheList();
  std::vector<int> keys = TypedKeys();
  keys.push_back(textui::kKeyEnter);
  for (auto _ : state) {
    QuietConsole console(keys);
    common::Env env;
    common::Run run(common::Program::kKelvo, env);
    if (kelvo::PickRecipient(run, console, list, "M") == 0) {
      state.SkipWithError("no entry chosen");
      return;
    }
  }
}
BENCHMARK(BM_PickRecipient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

constexpr char kMeasureFlag[] = "--measure-peak";

// Run in a process of its own (this program started again with kMeasureFlag), so that the
// peak is that of the work and the program alone: prints the peak resident memory at the
// start, with the list built, and after the pick, in kB.
int MeasurePeak() {
  const long start = StatusKilobytes("VmHWM");
  const kelvo::KeyList list = MakeList();
  const long built = StatusKilobytes("VmHWM");
  std::vector<int> keys = TypedKeys();
  keys.push_back(textui::kKeyEnter);
  QuietConsole console(keys);
  common::Env env;
  common::Run run(common::Program::kKelvo, env);
  const int item = kelvo::PickRecipient(run, console, list, "M");
  const long picked = StatusKilobytes("VmHWM");
  std::printf("%ld %ld %ld\n", start, built, picked);
  return item > 0 ? 0 : 1;
}

void BM_PeakMemory(benchmark::State& state) {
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
    char* args[] = {self.data(), flag.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char text[128] = {};
    const ssize_t got = spawned == 0 ? read(pipeFds[0], text, sizeof text - 1) : -1;
    close(pipeFds[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    long start = 0, built = 0, picked = 0;
    if (got <= 0 || std::sscanf(text, "%ld %ld %ld", &start, &built, &picked) != 3 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("measuring process");
      return;
    }
    state.counters["peak_start_kB"] = static_cast<double>(start);
    state.counters["peak_list_kB"] = static_cast<double>(built);
    state.counters["peak_pick_kB"] = static_cast<double>(picked);
  }
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == kMeasureFlag) return MeasurePeak();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
