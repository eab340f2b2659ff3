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

// The whole listing as DOS text: one line per key, in the order given, each ending in CR LF.
std::string Listing(const std::vector<KeyInfo>& keys);

}  // namespace pgp

#endif  // PGP_KEY_LISTING_H_
