#ifndef PGP_KEY_INFO_H_
#define PGP_KEY_INFO_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _gpgme_key;

namespace pgp {

// A key as GnuPG lists it. `handle` keeps GPGME's own record of the key alive for the
// operations that take it; it is empty in keys made by tests.
struct KeyInfo {
  std::string keyId;  // the primary key's 16 hex digits, upper case
  std::string fingerprint;
  unsigned bits = 0;
  int64_t created = 0;               // seconds since 1970, UTC
  std::vector<std::string> userIds;  // UTF-8; the primary user id first
  bool canEncrypt = false;
  bool canSign = false;
  bool revoked = false;
  bool expired = false;
  bool disabled = false;
  bool invalid = false;
  std::shared_ptr<_gpgme_key> handle;
};

}  // namespace pgp

#endif  // PGP_KEY_INFO_H_
