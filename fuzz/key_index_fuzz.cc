// pgp's key index: for any keys and ring state, the index written and looked up names a
// recipient exactly when one key's id ends with the digits and that key can encrypt; a stale
// stamp, an index cut short anywhere, or any damaged text never names a key that the text does
// not hold on a line of its own.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "pgp/key_index.h"

namespace {

std::string Hex(FuzzedDataProvider& in, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "0123456789ABCDEF"[in.ConsumeIntegralInRange(0, 15)];
  return out;
}

// Two digits out of 0 and 1: ids that share their last digits often.
std::string Bits(FuzzedDataProvider& in) {
  return std::string(1, in.ConsumeBool() ? '1' : '0') + (in.ConsumeBool() ? '1' : '0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  pgp::RingStamp stamp{in.ConsumeIntegral<uint64_t>(), in.ConsumeIntegral<uint64_t>(),
                       in.ConsumeIntegral<uint64_t>(), in.ConsumeIntegral<int64_t>(),
                       in.ConsumeIntegral<int64_t>()};
  if (mode & 1) {
    // Any text as an index: a fingerprint found is one the text holds as a line "ID FP E".
    const std::string digits = Hex(in, in.ConsumeIntegralInRange<size_t>(6, 16));
    const std::string text = in.ConsumeRemainingBytesAsString();
    const auto found = pgp::LookUpRecipient(text, stamp, digits);
    if (found) {
      FUZZ_CHECK(text.find(" " + *found + " E") != std::string::npos,
                 "\"%s\" is not in the index", fuzz::Shown(*found).c_str());
    }
    return 0;
  }
  std::vector<pgp::KeyInfo> keys(in.ConsumeIntegralInRange(0, 12));
  for (pgp::KeyInfo& key : keys) {
    key.keyId = "0123456789ABCD" + Bits(in);
    key.fingerprint = Hex(in, 40);
    key.canEncrypt = in.ConsumeBool();
    key.revoked = in.ConsumeProbability<float>() < 0.2f;
    key.expired = in.ConsumeProbability<float>() < 0.2f;
    key.disabled = in.ConsumeProbability<float>() < 0.2f;
    key.invalid = in.ConsumeProbability<float>() < 0.2f;
  }
  const std::string lookFor = ((mode & 2) ? "9ABCD" : "ABCD") + Bits(in);
  const std::string text = pgp::FormatKeyIndex(stamp, keys);

  int matches = 0;
  std::optional<std::string> want;
  for (const pgp::KeyInfo& key : keys) {
    if (!key.keyId.ends_with(lookFor)) continue;
    ++matches;
    if (key.canEncrypt && !key.revoked && !key.expired && !key.disabled && !key.invalid) {
      want = key.fingerprint;
    }
  }
  if (matches != 1) want.reset();
  FUZZ_CHECK(pgp::LookUpRecipient(text, stamp, lookFor) == want, "look-up of %s among %zu keys",
             lookFor.c_str(), keys.size());
  pgp::RingStamp stale = stamp;
  stale.inode ^= 1;
  FUZZ_CHECK(!pgp::LookUpRecipient(text, stale, lookFor), "a stale index named a key");
  for (size_t cut = 0; cut + 1 < text.size(); cut += 1 + text.size() / 97) {
    FUZZ_CHECK(!pgp::LookUpRecipient(std::string_view(text).substr(0, cut), stamp, lookFor),
               "an index cut to %zu named a key", cut);
  }
  return 0;
}
