/*
 * Picks one key out of a list, either by the last digits of its id or by part of a user id, and
 * explains in the error text why no single key fits. Both searches gather their matches first and
 * judge them afterwards, but they treat unusable keys differently: for a recipient these still
 * count as matches, for a signer they only serve to explain a failure. The position is written to
 * the caller's index on success alone.
 */
#include "pgp/key_selection.h"

#include <string>

#include "pgp/dos_text.h"
#include "pgp/key_listing.h"

namespace pgp {
namespace {

// Changes A to Z only, so bytes of UTF-8 or code page 437 letters outside ASCII must match
// exactly.
char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An empty part is found in any text, even an empty one.
bool ContainsFolded(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) return false;
  for (size_t start = 0; start + part.size() <= text.size(); ++start) {
    size_t k = 0;
    while (k < part.size() && FoldAscii(text[start + k]) == FoldAscii(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

// The size is tested first because substr throws when its start lies past the end. Case matters
// here.
bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string Describe(const KeyInfo& key) {
  std::string text = "0x" + ShortKeyId(key.keyId);
  if (!key.userIds.empty()) text += " (" + key.userIds[0] + ")";
  return text;
}

// The first flag that holds gives the reason. Null says nothing about canEncrypt or canSign, which
// the callers test themselves since each needs a different one.
const char* Unusable(const KeyInfo& key) {
  if (key.revoked) return "it is revoked";
  if (key.expired) return "it has expired";
  if (key.disabled) return "it is disabled";
  if (key.invalid) return "it is invalid";
  return nullptr;
}

}  // namespace

Status FindRecipient(const std::vector<KeyInfo>& keys, std::string_view digits, size_t* index) {
  std::vector<size_t> found;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (EndsWith(keys[i].keyId, digits)) found.push_back(i);
  }
  if (found.empty()) return Status::Error("no key 0x" + std::string(digits) + " on the key ring");
  if (found.size() > 1) {
    std::string list;
    // Fingerprints are listed because the short ids of these keys may be the very digits that
    // failed to tell them apart.
    for (size_t i : found) list += (list.empty() ? "" : ", ") + keys[i].fingerprint;
    return Status::Error(std::to_string(found.size()) + " keys on the key ring have the id 0x" +
                         std::string(digits) + ": " + list);
  }
  const KeyInfo& key = keys[found[0]];
  if (const char* why = Unusable(key)) {
    return Status::Error("the key " + Describe(key) + " cannot encrypt: " + why);
  }
  if (!key.canEncrypt) {
    return Status::Error("the key " + Describe(key) + " has no key for encryption");
  }
  *index = found[0];
  return Status::Ok();
}

Status FindSigner(const std::vector<KeyInfo>& secretKeys, std::string_view user, size_t* index) {
  std::vector<size_t> usable;
  const KeyInfo* unusable = nullptr;
  for (size_t i = 0; i < secretKeys.size(); ++i) {
    const KeyInfo& key = secretKeys[i];
    bool matches = false;
    for (const std::string& userId : key.userIds) {
      if (ContainsFolded(userId, user) || ContainsFolded(Utf8ToCp437(userId), user)) {
        matches = true;
        // Stopping at the first match keeps a key with several matching user ids from being
        // counted twice.
        break;
      }
    }
    if (!matches) continue;
    if (key.canSign && Unusable(key) == nullptr) {
      usable.push_back(i);
    } else {
      // A later match overwrites an earlier one, so the error names the last unusable key.
      unusable = &key;
    }
  }
  if (usable.size() == 1) {
    *index = usable[0];
    return Status::Ok();
  }
  const std::string quoted = "\"" + std::string(user) + "\"";
  if (usable.size() > 1) {
    std::string list;
    for (size_t i : usable) list += (list.empty() ? "" : ", ") + Describe(secretKeys[i]);
    return Status::Error("-u " + quoted + " matches " + std::to_string(usable.size()) +
                         " secret keys: " + list);
  }
  if (unusable != nullptr) {
    // Null here means that none of the four flags is set, so the key was turned down for lack of
    // canSign.
    const char* why = Unusable(*unusable);
    return Status::Error("the secret key " + Describe(*unusable) +
                         " cannot sign: " + (why ? why : "it has no key for signing"));
  }
  return Status::Error("no secret key with a user id holding " + quoted);
}

}  // namespace pgp
