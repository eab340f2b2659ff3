#ifndef KELVO_MAIL_FORMAT_H_
#define KELVO_MAIL_FORMAT_H_

#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace kelvo {

// How Kelvo reads Tarno's outgoing files and PGP's output in MAIL.PGP: a line ends at CR LF,
// CR or LF, keeps all its characters, and a 0x1A ends the text only where nothing but line
// ends and 0x1A follow it, so that every message comes through as Tarno wrote it.
inline constexpr platform::TextFile::LineRules kTarnoLineRules = {
    .lineFeedEnds = true, .keepLongLines = true, .strayEofIsText = true};

// The lines of Tarno's outgoing files that mean something to Kelvo.

// The five bytes that end a message: 0xCC "EOM" 0xB9.
inline constexpr std::string_view kEndLine =
    "\xCC"
    "EOM"
    "\xB9";
// Separates the fields of a header line.
inline constexpr char kFieldSeparator = '\xB3';
// Body lines that ask for encryption and for a signature; what follows them on the line is
// not kept.
inline constexpr std::string_view kEncryptMarker = "##PRIVATE##";
inline constexpr std::string_view kSignMarker = "##SIGNATURE##";
// The first body line that begins with this holds the addresses.
inline constexpr std::string_view kFirstAddressLine = "TO: ";

// Fields 1 to 5 of a header line, as long as the line holds them.
struct HeaderFields {
  std::string type;
  std::string flags;
  std::string to;
  std::string subject;
  std::string section;
};

// Field `n` (n >= 1) of a header line: the text after the n-th separator up to the next one or
// the end of the line; empty when the line has fewer than n separators.
std::string GetHeaderField(std::string_view headerLine, int n);

// Fields 1 to 5 of `headerLine` in one scan, as GetHeaderField gives them.
void SplitHeaderFields(std::string_view headerLine, HeaderFields* fields);

// Whether a line read between messages starts a message: its field 1 begins with "MAIL",
// "COM", "REP " or "UPL" (case counts).
bool IsHeaderLine(std::string_view line);

}  // namespace kelvo

#endif  // KELVO_MAIL_FORMAT_H_
