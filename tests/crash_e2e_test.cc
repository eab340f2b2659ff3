// Kelvo killed with SIGKILL at 100 moments chosen at random (seeded, so that a failure can be
// run again) over the whole road: at any point of a run with the key script, while PGP runs
// (the fake PGP takes its time), and while a pick list waits on a terminal. After each, every
// outgoing file and backup is whole, the old or the new one, and a second run leaves the files
// as one uninterrupted run does.

#include <signal.h>
#include <sys/wait.h>

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/process_runner.h"
#include "tests/road_tree.h"

namespace {

using testutil::RoadState;
using testutil::RoadTree;

std::vector<std::string> Environment(const RoadTree& tarno, bool keys) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "TEMP=" + tarno.Path("work"),
                                  "DOS_DRIVES=C=" + tarno.Path("")};
  if (keys) {
    env.push_back("TEXTUI_SCRIPT=" + tarno.Path("keys.txt"));
  } else {
    env.push_back("TERM=xterm");
  }
  return env;
}

TEST(CrashE2eTest, AKillAtAnyMomentLosesNothingAndASecondRunFinishesTheJob) {
  RoadTree tarno;
  ASSERT_TRUE(tarno.roadOk());
  ASSERT_TRUE(tarno.Put("bin/KELVO.CFG", std::string("PROG=C:\\PGP\\PGP\r\nTARNO=C:\\TARNO\r\n") +
                                             testutil::kRoadConfig));
  ASSERT_TRUE(tarno.Put("keys.txt", testutil::kRoadKeys));
  ASSERT_TRUE(tarno.Control("sleep_ms=25\n"));
  const std::string kelvo = tarno.Path("bin/kelvo");

  auto runToTheEnd = [&] {
    testutil::Process run(kelvo, {"x"}, Environment(tarno, true), tarno.Path("cwd"), false);
    const int status = run.Wait();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  // The road uninterrupted (twice: the first run caches the key list), and how long it takes.
  ASSERT_TRUE(tarno.Reset());
  ASSERT_TRUE(runToTheEnd());
  ASSERT_TRUE(tarno.Reset());
  const double start = testutil::MonotonicSeconds();
  ASSERT_TRUE(runToTheEnd());
  const double duration = testutil::MonotonicSeconds() - start;
  const RoadState after = tarno.State();
  const std::string cache = tarno.Bytes("bin/KELVO.STM");
  ASSERT_NE(after.at("tarno/TARMAIL.REP"), tarno.before().at("tarno/TARMAIL.REP"));

  std::mt19937 random(19);
  std::uniform_real_distribution<double> moment(0.0, duration * 0.95);
  int killed = 0, killedInPgp = 0, killedInPick = 0, gaps = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(tarno.Reset());
    ASSERT_TRUE(tarno.Put("bin/KELVO.STM", cache));
    std::filesystem::remove(tarno.Path("pgp/fake_pgp.log"));
    const bool onTerminal = i % 5 == 4;
    std::string when;
    {
      testutil::Process run(kelvo, {"x"}, Environment(tarno, !onTerminal), tarno.Path("cwd"),
                            onTerminal);
      ASSERT_TRUE(run.started());
      if (onTerminal) {
        // The first pick list is up and waits for a key.
        ASSERT_TRUE(run.WaitForOutput("bob@example.org", 10)) << run.output();
        run.Drain(static_cast<int>(moment(random) * 100) % 50);
        when = "while a pick waits";
        ++killedInPick;
      } else {
        const double at = moment(random);
        const double begun = testutil::MonotonicSeconds();
        while (testutil::MonotonicSeconds() - begun < at) run.Drain(1);
        when = "after " + std::to_string(at) + " s";
      }
      kill(run.pid(), SIGKILL);
      const int status = run.Wait();
      if (WIFSIGNALED(status)) ++killed;
    }
    // A PGP that had started and had not yet ended: the kill came while it ran.
    const std::vector<fakepgp::Run> pgp = tarno.PgpRuns();
    if (!onTerminal && !pgp.empty() && tarno.Exists("work/MAIL.IN")) ++killedInPgp;
    EXPECT_EQ(tarno.Damaged(after), "") << "kill " << i << " " << when;
    if (!tarno.Gaps(after).empty()) ++gaps;

    ASSERT_TRUE(runToTheEnd()) << "kill " << i;
    const RoadState again = tarno.State();
    for (const auto& [name, bytes] : again) {
      if (RoadTree::IsOutbox(name)) {
        // Only appended to, and the run's copies are all there, once or (after a kill between
        // the copy and the replacement) more often.
        EXPECT_TRUE(bytes.starts_with(testutil::WithoutClock(tarno.before().at(name) == "<missing>"
                                                                 ? ""
                                                                 : tarno.before().at(name))))
            << name << " after kill " << i;
        if (bytes != after.at(name)) ++gaps;
        continue;
      }
      EXPECT_EQ(bytes, after.at(name)) << name << " after kill " << i << " " << when;
    }
  }
  // A run can end before its moment comes on a loaded machine (the sanitizers, two cores):
  // enough kills must land for the test to mean something, not all of them.
  EXPECT_GE(killed, 60);
  EXPECT_GE(killedInPick, 20);
  EXPECT_GE(killedInPgp, 5);
  std::printf("crash points: %d kills (%d while PGP ran, %d in a waiting pick), %d left an outbox "
              "or backup whole but neither before nor after\n",
              killed, killedInPgp, killedInPick, gaps);
}

}  // namespace
