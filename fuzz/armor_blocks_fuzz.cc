// pgp's armor-block finder: the segments cover the input exactly, in order, nothing lost or
// doubled; each message runs from its BEGIN line to the first matching END line at the start
// of a line; text between never holds a BEGIN line; and the input is refused exactly when a
// BEGIN line has no END line after it (or is empty).

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pgp/armor_blocks.h"

namespace {

// Each line keeps its LF and a last line without one still counts, so the pieces joined give the
// text back: "a\nb" yields "a\n" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(pos, next - pos));
    pos = next;
  }
  return lines;
}

// Only blanks, tabs and CRs may stand between the marker and the line end. An indented marker, or
// one with other characters after it, is ordinary text.
bool IsArmor(std::string_view line, std::string_view armor) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.starts_with(armor)) return false;
  return line.substr(armor.size()).find_first_not_of(" \t\r") == std::string_view::npos;
}

constexpr std::string_view kBegin = "-----BEGIN PGP MESSAGE-----";
constexpr std::string_view kEnd = "-----END PGP MESSAGE-----";
constexpr std::string_view kBeginSigned = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr std::string_view kEndSigned = "-----END PGP SIGNATURE-----";

struct ModelSegment {
  pgp::Segment::Kind kind;
  std::string text;
};

// nullopt: refused.
std::optional<std::vector<ModelSegment>> Model(std::string_view input) {
  using Kind = pgp::Segment::Kind;
  std::vector<ModelSegment> out;
  std::string text;
  bool armor = false;
  const std::vector<std::string_view> lines = Lines(input);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view end;
    Kind kind;
    if (IsArmor(lines[i], kBegin)) {
      end = kEnd;
      kind = Kind::kMessage;
    } else if (IsArmor(lines[i], kBeginSigned)) {
      end = kEndSigned;
      kind = Kind::kSignedMessage;
    } else {
      // An END line outside a block lands here too and is kept as text.
      text += lines[i];
      continue;
    }
    armor = true;
    if (!text.empty()) out.push_back({Kind::kText, text});
    text.clear();
    std::string block(lines[i]);
    // The scan looks only for the END line that belongs to this kind of block, so a BEGIN line or
    // the other kind's END line met on the way stays part of the block.
    size_t j = i + 1;
    while (j < lines.size() && !IsArmor(lines[j], end)) block += lines[j++];
    // One unclosed block refuses the whole input, even when complete blocks came before it.
    if (j == lines.size()) return std::nullopt;
    block += lines[j];
    out.push_back({kind, block});
    // The loop's own increment then goes on with the line after the END line.
    i = j;
  }
  // Without a BEGIN line the whole input is one kMessage segment, not kText, and the text gathered
  // above goes unused.
  if (!armor) {
    if (input.empty()) return std::nullopt;
    return std::vector<ModelSegment>{{Kind::kMessage, std::string(input)}};
  }
  if (!text.empty()) out.push_back({Kind::kText, text});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<pgp::Segment> segments;
  const pgp::Status status = pgp::SplitMessages(input, &segments);
  const auto model = Model(input);
  FUZZ_CHECK(status.ok() == model.has_value(), "%s where the model %s",
             status.ok() ? "accepted" : status.message().c_str(),
             model ? "accepts" : "refuses");
  if (!model) return 0;
  FUZZ_CHECK(segments.size() == model->size(), "%zu segments, expected %zu", segments.size(),
             model->size());
  // Addresses are compared as well as bytes: a segment must be a view into the input at the place
  // where the one before it stopped, so an equal copy elsewhere would fail.
  const char* cursor = input.data();
  for (size_t k = 0; k < segments.size(); ++k) {
    FUZZ_CHECK(segments[k].bytes.data() == cursor, "segment %zu does not follow the one before", k);
    cursor += segments[k].bytes.size();
    FUZZ_CHECK(segments[k].kind == (*model)[k].kind && segments[k].bytes == (*model)[k].text,
               "segment %zu differs", k);
    if (k > 0) {
      FUZZ_CHECK(!(segments[k].kind == pgp::Segment::Kind::kText &&
                   segments[k - 1].kind == pgp::Segment::Kind::kText),
                 "two text segments in a row");
    }
  }
  // The loop ties down where each segment starts; this ties down where the last one stops.
  FUZZ_CHECK(cursor == input.data() + input.size(), "the segments do not cover the input");
  return 0;
}
