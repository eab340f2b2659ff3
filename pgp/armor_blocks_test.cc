/*
 * Feeds SplitMessages small mails and compares the segments as one string, in which a letter tells
 * the kind and brackets enclose the exact bytes. A lost CR, LF or blank therefore shows up as a
 * difference.
 */
#include "pgp/armor_blocks.h"

#include <gtest/gtest.h>

#include <string>

namespace pgp {
namespace {

using Kind = Segment::Kind;

// Has CRLF line ends where kSigned has bare LF, so both are covered.
const std::string kMessage =
    "-----BEGIN PGP MESSAGE-----\r\n\r\nhF4Dabc\r\n=xyz\r\n-----END PGP MESSAGE-----\r\n";
// The line that starts with "- " is escaped text; taking it for the end would cut the block before
// its signature.
const std::string kSigned =
    "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\nHello\n- -----END PGP SIGNATURE-----\n"
    "-----BEGIN PGP SIGNATURE-----\n\niHU\n-----END PGP SIGNATURE-----\n";

std::string Describe(const std::vector<Segment>& segments) {
  std::string text;
  for (const Segment& s : segments) {
    text += s.kind == Kind::kText ? "T[" : s.kind == Kind::kMessage ? "M[" : "S[";
    text += std::string(s.bytes) + "]";
  }
  return text;
}

TEST(ArmorBlocksTest, CutsMessagesFromTheTextAroundThem) {
  const struct {
    const char* name;
    std::string input, segments;
  } cases[] = {
      {"one message", kMessage, "M[" + kMessage + "]"},
      {"clear-signed, with a dash-escaped armor line inside", kSigned, "S[" + kSigned + "]"},
      {"text around two messages", "From: Bob\r\n\r\n" + kMessage + "--\r\n" + kSigned + "bye",
       "T[From: Bob\r\n\r\n]M[" + kMessage + "]T[--\r\n]S[" + kSigned + "]T[bye]"},
      {"armor line with trailing blanks",
       "-----BEGIN PGP MESSAGE----- \t\nx\n-----END PGP MESSAGE-----",
       "M[-----BEGIN PGP MESSAGE----- \t\nx\n-----END PGP MESSAGE-----]"},
      {"binary without armor", std::string("\x85\x01\x0c\x03", 4),
       "M[" + std::string("\x85\x01\x0c\x03", 4) + "]"},
  };
  // The row with trailing blanks has no LF after its END line, so the end of the input must close
  // a block as well.
  for (const auto& c : cases) {
    std::vector<Segment> segments;
    const Status status = SplitMessages(c.input, &segments);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(Describe(segments), c.segments) << c.name;
  }
}

TEST(ArmorBlocksTest, QuotedOrOtherArmorIsNoMessage) {
  // Without a message armor line, the whole file goes to GnuPG, which tells what it is.
  const std::string quoted = "> " + kMessage;
  // The "> " shields just the first line of kMessage. Its END line is intact but opens nothing, so
  // no armor is seen.
  std::vector<Segment> segments;
  ASSERT_TRUE(SplitMessages(quoted, &segments).ok());
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].kind, Kind::kMessage);
  EXPECT_EQ(segments[0].bytes, quoted);
}

TEST(ArmorBlocksTest, RefusesUnclosedMessagesAndEmptyFiles) {
  std::vector<Segment> segments;
  EXPECT_EQ(SplitMessages("-----BEGIN PGP MESSAGE-----\r\nabc\r\n", &segments).message(),
            "a PGP message has no \"-----END PGP MESSAGE-----\" line");
  // 28 is the last END line, 27 characters, plus its LF. What remains still holds the dash-escaped
  // copy, which must not close the block.
  EXPECT_EQ(SplitMessages(kSigned.substr(0, kSigned.size() - 28), &segments).message(),
            "a PGP message has no \"-----END PGP SIGNATURE-----\" line");
  EXPECT_EQ(SplitMessages("", &segments).message(), "the file is empty");
}

}  // namespace
}  // namespace pgp
