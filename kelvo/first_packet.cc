#include "kelvo/first_packet.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {
namespace {

// A tag byte and a length of at most 5 octets.
constexpr size_t kLongestHeader = 6;

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// "=" and the checksum's 4 characters.
bool IsChecksumLine(std::string_view line) {
  if (line.size() != 5 || line[0] != '=') return false;
  for (char c : line.substr(1)) {
    if (Base64Value(c) < 0) return false;
  }
  return true;
}

// How long the header starting with the tag byte `header[0]` is, or 0 while `header` is too
// short to tell.
size_t HeaderLength(const std::string& header) {
  const unsigned char tag = static_cast<unsigned char>(header[0]);
  if ((tag & 0x40) == 0) {
    // The old format's two low bits choose 1, 2 or 4 length octets, or none.
    static constexpr size_t kOldLengths[] = {2, 3, 5, 1};
    return kOldLengths[tag & 0x03];
  }
  if (header.size() < 2) return 0;
  const unsigned char first = static_cast<unsigned char>(header[1]);
  if (first < 192) return 2;
  if (first < 224) return 3;
  if (first == 255) return 6;
  return 2;  // a partial length: the first part's size in one octet
}

}  // namespace

void FirstPacketReader::Take(std::string_view line) {
  switch (state_) {
    case State::kHeaders:
      if (line.empty()) {
        state_ = State::kData;
      } else if (line.find(':') == std::string_view::npos) {
        // No blank line after the begin line: the base64 starts at once.
        state_ = State::kData;
        TakeData(line);
      }
      break;
    case State::kData:
    case State::kPadded:
      if (line.empty()) break;
      if (line[0] == '=' && characters_ % 4 == 0) {
        state_ = IsChecksumLine(line) ? State::kChecksum : State::kCorrupt;
      } else {
        TakeData(line);
      }
      break;
    case State::kChecksum:
      if (!line.empty()) state_ = State::kCorrupt;
      break;
    case State::kCorrupt:
      break;
  }
}

void FirstPacketReader::TakeData(std::string_view line) {
  for (char c : line) {
    TakeCharacter(c);
    if (state_ == State::kCorrupt) return;
  }
}

void FirstPacketReader::TakeCharacter(char c) {
  if (c == '=') {
    // Padding ends the data: one or two "=" after 2 or 3 characters of a group.
    if (characters_ % 4 < 2) {
      state_ = State::kCorrupt;
    } else {
      state_ = State::kPadded;
      ++characters_;
    }
    return;
  }
  const int value = Base64Value(c);
  if (value < 0 || state_ == State::kPadded) {
    state_ = State::kCorrupt;
    return;
  }
  ++characters_;
  if (header_.size() >= kLongestHeader) return;
  bits_ = (bits_ << 6) | static_cast<unsigned>(value);
  bitCount_ += 6;
  if (bitCount_ >= 8) {
    bitCount_ -= 8;
    header_ += static_cast<char>((bits_ >> bitCount_) & 0xFF);
    bits_ &= (1u << bitCount_) - 1;
  }
}

int FirstPacketReader::Tag() const {
  if (state_ == State::kCorrupt || characters_ % 4 != 0 || header_.empty()) return -1;
  const unsigned char first = static_cast<unsigned char>(header_[0]);
  if ((first & 0x80) == 0) return -1;
  const size_t length = HeaderLength(header_);
  if (length == 0 || header_.size() < length) return -1;
  const int tag = (first & 0x40) != 0 ? first & 0x3F : (first >> 2) & 0x0F;
  return tag == 0 ? -1 : tag;
}

}  // namespace kelvo
