#ifndef PGP_KEY_INDEX_H_
#define PGP_KEY_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pgp/key_info.h"
#include "pgp/status.h"

namespace pgp {

// The file beside the key ring that records its keys' ids. Finding a recipient by the last
// digits of a key id means listing every key, which costs more than the encryption itself;
// the index, written after each full listing, spares that while the ring stays the very file it
// was made from. It can always be deleted.
inline constexpr char kKeyIndexName[] = "PUBRING.IDX";

// What identifies one state of the key ring file: GnuPG replaces the file whenever keys change,
// and any change moves its times.
struct RingStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified = 0;  // nanoseconds
  int64_t changed = 0;   // nanoseconds
  bool operator==(const RingStamp&) const = default;
};

Status StampOf(const std::string& path, RingStamp* stamp);

// The index's text for the keys of a full listing of the ring in state `stamp`.
std::string FormatKeyIndex(const RingStamp& stamp, const std::vector<KeyInfo>& keys);

// The fingerprint of the key whose id ends with `digits`, when `indexText` was made from the
// ring in state `current` and names exactly one such key, able to encrypt. Nothing otherwise
// (a stale or damaged index, no key, several keys, a key that cannot encrypt): the caller then
// lists the keys, which also gives the precise reason.
std::optional<std::string> LookUpRecipient(std::string_view indexText, const RingStamp& current,
                                           std::string_view digits);

}  // namespace pgp

#endif  // PGP_KEY_INDEX_H_
