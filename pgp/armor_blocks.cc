/*
 * Cuts the input, line by line, into text and whole PGP blocks. SplitMessages looks for a begin
 * line and then for the end line of that kind, while textStart marks the first byte not yet in a
 * segment. On success the segments joined in order give the input back. They are views into it, so
 * the input must outlive them.
 */
#include "pgp/armor_blocks.h"

namespace pgp {
namespace {

constexpr std::string_view kBeginMessage = "-----BEGIN PGP MESSAGE-----";
constexpr std::string_view kEndMessage = "-----END PGP MESSAGE-----";
constexpr std::string_view kBeginSigned = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr std::string_view kEndSignature = "-----END PGP SIGNATURE-----";

// Whether the line (without its line end) is `armor` followed by nothing but blanks.
bool IsArmorLine(std::string_view line, std::string_view armor) {
  // A line shorter than `armor` yields a shorter prefix and so compares unequal.
  if (line.substr(0, armor.size()) != armor) return false;
  for (char c : line.substr(armor.size())) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

// The line starting at `start`: its text without the LF, and where the next line starts.
std::string_view LineAt(std::string_view input, size_t start, size_t* next) {
  const size_t end = input.find('\n', start);
  if (end == std::string_view::npos) {
    *next = input.size();
    return input.substr(start);
  }
  *next = end + 1;
  return input.substr(start, end - start);
}

}  // namespace

Status SplitMessages(std::string_view input, std::vector<Segment>* segments) {
  segments->clear();
  bool sawArmor = false;
  size_t textStart = 0;
  size_t position = 0;
  while (position < input.size()) {
    size_t next = 0;
    const std::string_view line = LineAt(input, position, &next);
    Segment::Kind kind;
    std::string_view end;
    if (IsArmorLine(line, kBeginMessage)) {
      kind = Segment::Kind::kMessage;
      end = kEndMessage;
    } else if (IsArmorLine(line, kBeginSigned)) {
      kind = Segment::Kind::kSignedMessage;
      end = kEndSignature;
    } else {
      position = next;
      continue;
    }
    sawArmor = true;
    // Skipped when a block starts right where the last one ended, so no text segment is empty.
    if (position > textStart) {
      segments->push_back({Segment::Kind::kText, input.substr(textStart, position - textStart)});
    }
    const size_t blockStart = position;
    bool closed = false;
    position = next;
    // Only `end` is looked for here, so a begin line inside a block is plain content. A
    // dash-escaped "- -----END ..." does not match either, as it starts with "- ".
    while (position < input.size()) {
      const std::string_view inner = LineAt(input, position, &next);
      position = next;
      if (IsArmorLine(inner, end)) {
        closed = true;
        break;
      }
    }
    if (!closed) {
      // Segments cut before this block stay in `segments`, so a caller must go by the status.
      return Status::Error("a PGP message has no \"" + std::string(end) + "\" line");
    }
    segments->push_back({kind, input.substr(blockStart, position - blockStart)});
    textStart = position;
  }
  if (!sawArmor) {
    // Without armor it can only be a binary message; GnuPG tells whether it is one.
    if (input.empty()) return Status::Error("the file is empty");
    segments->push_back({Segment::Kind::kMessage, input});
    return Status::Ok();
  }
  if (textStart < input.size()) {
    segments->push_back({Segment::Kind::kText, input.substr(textStart)});
  }
  return Status::Ok();
}

}  // namespace pgp
