#ifndef PGP_KEY_LISTING_H_
#define PGP_KEY_LISTING_H_

#include <string>
#include <string_view>
#include <vector>

#include "pgp/key_info.h"

namespace pgp {

// The last six hex digits of the primary key's id: what the listing shows and what the
// programs hand back as "0x" and those digits.
std::string ShortKeyId(std::string_view keyId);

// One key's line of the listing, without its line end, in the old layout: "pub" in columns
// 1 to 3, the bits right-aligned to column 9, "/" in 10, the short key id in 11 to 16, the
// creation date (UTC) as YYYY/MM/DD in 18 to 27 and the primary user id in code page 437 from
// column 30 to the end. A key without a user id gives a line that ends with its date.
std::string ListingLine(const KeyInfo& key);

// The mark of a key that cannot be encrypted to ("[revoked]", "[expired]", "[disabled]",
// "[invalid]" or "[no encryption key]", the first that holds), or null for one that can.
const char* UnusableMark(const KeyInfo& key);

// The whole listing as DOS text: one line per key, in the order given, each ending in CR LF.
// Each line is the key's ListingLine with marks after the user id, so that a pick list that
// shows only user ids still tells keys apart: for a key whose user id another key shows as
// well (equal once upper-cased as code page 437), "(0x" and its 16-digit key id, a blank and
// its creation date as YYYY/MM/DD, then ")" (ids alike over their first 203 characters count
// as equal, since the marks may cut them there); for a key that cannot be encrypted to, its
// UnusableMark. Marks are separated from the user id and from each other by a blank; the user
// id is cut where the field from column 30 would pass 255 characters, so the marks are always
// within them.
std::string Listing(const std::vector<KeyInfo>& keys);

}  // namespace pgp

#endif  // PGP_KEY_LISTING_H_
