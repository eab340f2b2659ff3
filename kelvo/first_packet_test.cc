/*
 * Runs FirstPacketReader over tables of armoured blocks and checks only what Tag() returns at the
 * end. Each block is written as the lines between its begin and end lines, and TagOf feeds them in
 * order to a reader of its own, so no state passes between cases. One table expects a tag, the
 * other -1.
 */
#include "kelvo/first_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo {
namespace {

// The tag is asked for only after the last line, because later lines count too: data after the
// padding or the checksum turns a block whose header was already read into a corrupt one.
int TagOf(const std::vector<std::string>& lines) {
  FirstPacketReader reader;
  for (const std::string& line : lines) reader.Take(line);
  return reader.Tag();
}

// Both header formats appear, with lengths of several forms, since these decide how many bytes
// make up a whole header.
TEST(FirstPacketTest, ReadsTheFirstPacketsTag) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;  // between the begin and the end line
    int tag;
  } const cases[] = {
      {"old header, session key", {"", "hF4Dq83vAQI=", "=fAkE"}, 1},
      {"new header, session key", {"", "wV4Dq83v"}, 1},
      {"new header, 5-octet length", {"", "wf8AAAEAqw=="}, 1},
      {"new header, zero length", {"", "wQA="}, 1},
      // Only the first header is read, so a partial length is as good as any.
      {"new header, partial length", {"", "weADqw=="}, 1},
      {"old one-pass signature", {"", "kA0DAAo="}, 4},
      {"new one-pass signature", {"", "xA0DAA=="}, 4},
      {"old literal data", {"", "rBBi"}, 11},
      {"new literal data", {"", "yxBi"}, 11},
      {"old symmetric session key", {"", "jA0E"}, 3},
      {"new symmetric session key", {"", "ww0E"}, 3},
      {"compressed data, indeterminate length", {"", "owE="}, 8},
      {"armour headers before the blank line",
       {"Version: GnuPG v2", "Comment: https://gnupg.org", "", "hF4Dq83vAQI=", "=AbCd"},
       1},
      {"no blank line after the begin line", {"hF4Dq83vAQI="}, 1},
      {"the header split over lines", {"", "h", "F4", "Dq83vAQI="}, 1},
      {"a blank line inside the base64", {"", "hF4D", "", "q83vAQI="}, 1},
      {"a long base64 after the header", {"", "hF4Dq83v" + std::string(64, 'Q'), "=x0Yz"},
       1},
  };
  for (const Case& c : cases) EXPECT_EQ(TagOf(c.lines), c.tag) << c.name;
}

// Some of these blocks differ from a readable one only after the header, so a reader that stopped
// checking there could pass the first table and would fail this one.
TEST(FirstPacketTest, RefusesWhatHoldsNoWholePacketHeader) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  } const cases[] = {
      {"an empty block", {}},
      {"armour headers only", {"Version: 2.6.3i", ""}},
      {"a checksum only", {"", "=fAkE"}},
      {"plain text", {"", "Secret text."}},
      {"bit 7 clear", {"", "SGVsbG8="}},
      {"a character outside base64", {"", "hF4D!83vAQI="}},
      {"padding in the middle", {"", "hF4=q83v"}},
      {"padding too early in a group", {"", "hF4Dq==="}},
      {"data after the padding", {"", "hF4Dq83vAQI=", "hF4D"}},
      {"base64 cut short", {"", "hF4Dq83"}},
      {"data after the checksum", {"", "hF4Dq83vAQI=", "=fAkE", "hF4D"}},
      {"a checksum of the wrong size", {"", "hF4Dq83vAQI=", "=fAkEx"}},
      {"old header without its length", {"", "hA=="}},
      {"new header without its length", {"", "wQ=="}},
      {"5-octet length cut short", {"", "wf8AAA=="}},
      {"tag 0", {"", "gAA="}},
  };
  for (const Case& c : cases) EXPECT_EQ(TagOf(c.lines), -1) << c.name;
}

}  // namespace
}  // namespace kelvo
