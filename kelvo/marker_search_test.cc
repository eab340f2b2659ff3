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

Searched Search(const std::string& path, bool everyLine) {
  platform::TextFile in;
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
  struct Case {
    const char* name;
    std::string input;
    std::string everyLine;   // what reading every line finds
    std::string searched;    // what the search finds
    uint64_t messagesEnded;  // reading every line; the search too when it finds a marker
    bool inMessageAtTheEnd;  // reading every line, at the end of the input
  } cases[] = {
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
  TempDir dir;
  const std::string path = dir / "TARMAIL.REP";
  for (const Case& c : cases) {
    WriteFile(path, c.input);
    const Searched read = Search(path, /*everyLine=*/true);
    const Searched searched = Search(path, /*everyLine=*/false);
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

}  // namespace
}  // namespace kelvo
