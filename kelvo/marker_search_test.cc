#include "kelvo/marker_search.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kelvo/mail_format.h"
#include "platform/test_support.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using platform::testing_support::TempDir;
using platform::testing_support::WriteFile;

std::string Text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Searched {
  std::string found;  // one letter a line found: Header, End, Marker, "." the end of the input
  uint64_t messagesEnded = 0;
  bool inMessage = false;
  std::string marker;  // the marker line, and the line the input stands at after it
  std::string after;
};

Searched Search(const std::string& path, bool everyLine,
                const platform::TextFile::LineRules& rules) {
  platform::TextFile in;
  in.SetLineRules(rules);
  Searched searched;
  if (in.OpenRead(path) != 0) return searched;
  MarkerSearch search(&in, everyLine);
  std::string_view line;
  for (;;) {
    MarkerSearch::Found found = search.Next(&line);
    searched.found += "HEM."[static_cast<int>(found)];
    if (found == MarkerSearch::Found::kMarker) {
      searched.marker = line;
      std::string next;
      in.ReadLine(&next);
      searched.after = next;
    }
    if (found == MarkerSearch::Found::kMarker || found == MarkerSearch::Found::kEndOfInput) break;
  }
  searched.messagesEnded = search.messagesEnded();
  searched.inMessage = search.inMessage();
  in.Close();
  return searched;
}

struct Case {
  const char* name;
  std::string input;
  std::string everyLine;   // what reading every line finds
  std::string searched;    // what the search finds
  uint64_t messagesEnded;  // reading every line; the search too when it finds a marker
  bool inMessageAtTheEnd;  // reading every line, at the end of the input
};

// Reads each case's input every line and by the search, the input read by `rules`.
void ExpectBothFind(const std::vector<Case>& cases, const platform::TextFile::LineRules& rules) {
  TempDir dir;
  const std::string path = dir / "TARMAIL.REP";
  for (const Case& c : cases) {
    WriteFile(path, c.input);
    const Searched read = Search(path, /*everyLine=*/true, rules);
    const Searched searched = Search(path, /*everyLine=*/false, rules);
    EXPECT_EQ(read.found, c.everyLine) << c.name;
    EXPECT_EQ(searched.found, c.searched) << c.name;
    EXPECT_EQ(read.messagesEnded, c.messagesEnded) << c.name;
    EXPECT_EQ(read.inMessage, c.inMessageAtTheEnd) << c.name;
    if (c.everyLine.back() == 'M') {
      EXPECT_EQ(searched.messagesEnded, c.messagesEnded) << c.name;
      EXPECT_EQ(read.marker, "##SIGNATURE## x") << c.name;
      EXPECT_EQ(searched.marker, "##SIGNATURE## x") << c.name;
      EXPECT_EQ(read.after, "two") << c.name;
      EXPECT_EQ(searched.after, "two") << c.name;
    } else {
      // The search stops looking at messages once the first has ended.
      EXPECT_FALSE(searched.inMessage) << c.name;
    }
  }
}

// Reading every line (DEBUG) sees every message; the search sees the first one and then only
// marker lines, reading on line by line from one that stands between messages. Both must find
// the same first marker in a message, with the same messages ended before it, and leave the
// input right after it.
TEST(MarkerSearchTest, FindsWhereTheFirstMarkerStands) {
  const std::string end(kEndLine);
  const std::string header =
      "\xB3MAIL\xB3\xB3"
      "ann\xB3hi\xB3S1";
  const std::string plain = Text({header, "#x", "-y", "body", end, ""});
  const std::string marked = Text({header, "one", "##SIGNATURE## x", "two", end});
  const std::vector<Case> cases = {
      {"no marker", plain + plain, "HEHE.", "HE.", 2, false},
      {"marker in the first message", marked, "HM", "HM", 0, true},
      {"marker after two messages", plain + plain + marked, "HEHEHM", "HEM", 2, true},
      {"markers outside messages passed over",
       plain + Text({"##PRIVATE##", "between", end}) + marked, "HEHM", "HEHM", 1, true},
      {"a marker line that is a header line",
       plain + Text({"##PRIVATE##" + header, "h", end}) + marked, "HEHEHM", "HEHEM", 2, true},
      {"only a marker outside messages", plain + Text({"##PRIVATE##"}), "HE.", "HE.", 1, false},
      {"the input ends in a message", plain + Text({header, "x"}), "HEH.", "HE.", 1, true},
      {"0x1A ends the text", plain + "\x1A" + marked, "HE.", "HE.", 1, false},
  };
  ExpectBothFind(cases, {});
}

// Read by Tarno's line rules, the search takes LF and lone CR line ends, lines longer than the
// input's buffer and 0x1A bytes that stand in the text as reading every line takes them.
TEST(MarkerSearchTest, FindsWhereTheFirstMarkerStandsByTarnoLineRules) {
  const std::string end(kEndLine);
  const std::string header =
      "\xB3MAIL\xB3\xB3"
      "ann\xB3hi\xB3S1";
  const std::string plain = Text({header, "#x", "-y", "body", end, ""});
  const std::string marked = Text({header, "one", "##SIGNATURE## x", "two", end});
  const std::string plainLf = header + "\n#x\n-y\nbody\n" + end + "\n\n";
  const std::string markedLf = header + "\none\n##SIGNATURE## x\ntwo\n" + end + "\n";
  const std::string markedCr = header + "\rone\r##SIGNATURE## x\ntwo\r\n" + end + "\r";
  const std::string longLine(200000, 'l');
  const std::string longPlain =
      Text({header, longLine, "#" + longLine, end + longLine, "##" + longLine, end, ""});
  const std::string longOutside = Text({"##SIGNATURE##" + longLine, longLine});
  const std::vector<Case> cases = {
      {"LF line ends", plainLf + plainLf + markedLf, "HEHEHM", "HEM", 2, true},
      {"no marker, LF line ends", plainLf + plainLf, "HEHE.", "HE.", 2, false},
      {"lone CR and LF line ends", plain + markedCr, "HEHM", "HEM", 1, true},
      {"mixed line ends", plainLf + plain + plainLf + markedCr, "HEHEHEHM", "HEM", 3, true},
      {"lines longer than the buffer", longPlain + longOutside + longPlain + marked,
       "HEHEHM", "HEHEM", 2, true},
      {"lines longer than the buffer, no marker", longPlain + longOutside + longPlain, "HEHE.",
       "HEHE.", 2, false},
      {"a 0x1A line between messages", plain + "\x1A\r\n" + marked, "HEHM", "HEM", 1, true},
      {"a 0x1A before a header line is a byte of its line", plain + "\x1A" + marked + plain,
       "HEHM", "HEM", 1, true},
      {"0x1A in body lines", Text({header, "\x1A", "a\x1A", end}) + marked, "HEHM", "HEM", 1,
       true},
      {"0x1A at the end", plain + marked + "\x1A\r\n\x1A", "HEHM", "HEM", 1, true},
      {"0x1A at the end, no marker", plain + plain + "\x1A\n\x1A\r", "HEHE.", "HE.", 2,
       false},
  };
  ExpectBothFind(cases, kTarnoLineRules);
}

}  // namespace
}  // namespace kelvo
