#ifndef KELVO_FIRST_PACKET_H_
#define KELVO_FIRST_PACKET_H_

#include <string>
#include <string_view>

namespace kelvo {

// The packet tag of a public-key encrypted session key: a message whose first packet is one
// can be read only with a private key.
inline constexpr int kPublicKeySessionKeyTag = 1;

// Reads the first packet header of one "-----BEGIN PGP MESSAGE-----" block, fed the lines
// between its begin and end lines: armour headers ("Version: ..."), the blank line, the base64
// lines and the "=" checksum line. Only the first packet's header is decoded; the rest of the
// base64 is checked for its alphabet and padding and then dropped, so a block of any size
// costs a few bytes of memory.
class FirstPacketReader {
 public:
  void Take(std::string_view line);

  // The first packet's tag (1 to 63), or -1 when the block holds no whole packet header or
  // its base64 is corrupt.
  int Tag() const;

 private:
  enum class State { kHeaders, kData, kPadded, kChecksum, kCorrupt };

  void TakeData(std::string_view line);
  void TakeCharacter(char c);

  State state_ = State::kHeaders;
  std::string header_;  // the first decoded bytes, as many as a packet header can take
  unsigned bits_ = 0;   // decoded bits not yet a whole byte, bitCount_ of them
  int bitCount_ = 0;
  unsigned long long characters_ = 0;  // base64 characters taken, padding included
};

}  // namespace kelvo

#endif  // KELVO_FIRST_PACKET_H_
