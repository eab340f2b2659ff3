/*
 * Pins the wording of the summary that tells how many marked messages were encrypted, signed or
 * left plain. Lists of flags are folded into a MarkedCounts, which goes straight to
 * FileSummaryLine or into a RunSummary. Lines() is compared as a whole vector, so order and
 * omissions count too.
 */
#include "kelvo/run_summary.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kelvo {
namespace {

using Strings = std::vector<std::string>;

// Marked messages as the pass meets them: markers, and whether PGP's output replaced the body.
struct Message {
  bool encrypt;
  bool sign;
  bool replaced;
};

MarkedCounts CountAll(const std::vector<Message>& messages) {
  MarkedCounts counts;
  for (const Message& m : messages) counts.Count(m.encrypt, m.sign, m.replaced);
  return counts;
}

TEST(RunSummaryTest, AFileLineCountsEachKindInItsWords) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::string line;
  } const cases[] = {
      {"one of each",
       {{true, false, true}, {false, true, true}, {true, true, true}, {true, false, false}},
       "kelvo: TARMAIL.REP: 1 encrypted, 1 signed, 1 signed and encrypted, 1 left plain"},
      {"kinds that did not occur are left out",
       {{true, false, true}, {true, false, true}, {false, true, false}},
       "kelvo: TARMAIL.REP: 2 encrypted, 1 left plain"},
      {"a message left plain counts as plain whatever its markers",
       {{true, true, false}, {false, true, false}},
       "kelvo: TARMAIL.REP: 2 left plain"},
      {"signed and encrypted alone",
       {{true, true, true}},
       "kelvo: TARMAIL.REP: 1 signed and encrypted"},
      {"nothing marked", {}, ""},
  };
  for (const Case& c : cases) {
    // The path has a DOS directory, yet the expected lines carry the bare file name, so cutting
    // the directory off is checked as well.
    EXPECT_EQ(FileSummaryLine("C:\\TARNO\\TARMAIL.REP", CountAll(c.messages)), c.line) << c.name;
  }
}

TEST(RunSummaryTest, FilesInTheirOrderThenTheEmptyKeyRing) {
  RunSummary summary;
  // Noted before the files but expected last: its line must not follow the order of the calls.
  summary.NoteEmptyKeyRing("C:\\PGP\\PUBRING.PGP");
  summary.AddFile("C:\\TARNO\\TARMAIL.REP", CountAll({{true, false, false}}));
  // Zero counts must add no line, so QUIET.REP is missing below.
  summary.AddFile("C:\\TARNO\\QUIET.REP", MarkedCounts{});
  // A drive without a backslash must be cut too: D:FORUM1.REP is reported as FORUM1.REP.
  summary.AddFile("D:FORUM1.REP", CountAll({{false, true, false}, {false, true, false}}));
  EXPECT_EQ(summary.Lines(),
            (Strings{"kelvo: TARMAIL.REP: 1 left plain", "kelvo: FORUM1.REP: 2 left plain",
                     "kelvo: the key ring C:\\PGP\\PUBRING.PGP is empty, so no message could be "
                     "encrypted or signed"}));
}

TEST(RunSummaryTest, ARunWithNothingMarkedSaysNothing) {
  RunSummary summary;
  // With no marked message the empty key ring held nothing back, so even this note must stay
  // silent.
  summary.NoteEmptyKeyRing("C:\\PGP\\PUBRING.PGP");
  summary.AddFile("C:\\TARNO\\TARMAIL.REP", MarkedCounts{});
  EXPECT_EQ(summary.Lines(), Strings{});
}

}  // namespace
}  // namespace kelvo
