#ifndef PGP_KEY_SELECTION_H_
#define PGP_KEY_SELECTION_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "pgp/key_info.h"
#include "pgp/status.h"

namespace pgp {

// The one key of `keys` whose primary key id ends with `digits` (upper-case hex). No such key,
// two or more of them (whether usable or not: the user picked one of them from the listing)
// and a key that cannot encrypt (revoked, expired, disabled, no encryption subkey) are
// failures. On success `*index` is the key's position.
Status FindRecipient(const std::vector<KeyInfo>& keys, std::string_view digits, size_t* index);

// The one secret key able to sign that has a user id holding `user`, compared without regard
// to the case of A to Z; the user id may be matched in UTF-8 or in its code page 437 form, so
// that a name from a code page 437 configuration still finds its key. No such key, or more
// than one, is a failure.
Status FindSigner(const std::vector<KeyInfo>& secretKeys, std::string_view user, size_t* index);

}  // namespace pgp

#endif  // PGP_KEY_SELECTION_H_
