// KELVO.STM: accepted exactly when it is a whole, well-formed list in order (a model of the
// format decides), and then the list is the one stored; writing it gives the canonical bytes,
// which read back to the same list.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kelvo/key_cache.h"
#include "kelvo/key_list.h"

namespace {

// Judges each input twice, by the plain parser Parse and by kelvo::ReadKeyCache on a scratch file,
// and compares verdict, entries, limit and delta. Parse also builds the canonical bytes, so the
// writer is held to exact output and not just to a round trip. Entries turns a KeyList into the
// model's pairs, which lets both sides compare with ==. An accepted list then goes to a second
// file, whose bytes are checked before it is read back.
struct ModelList {
  int limit = 0, delta = 0;
  std::vector<std::pair<std::string, std::string>> entries;
  std::string canonical;  // the bytes WriteKeyCache gives for it
};

// Low byte first: 34 12 (hex) gives 0x1234. The inner casts keep bytes from 0x80 up from
// sign-extending. The caller must have checked that at + 1 lies inside b.
uint16_t Word(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

void PutWord(std::string* out, uint16_t w) {
  out->push_back(static_cast<char>(w & 0xFF));
  out->push_back(static_cast<char>(w >> 8));
}

// Every length is checked before the bytes it covers are read. Bytes after the closing 1 are
// ignored, so such a file is accepted and its canonical form is shorter.
std::optional<ModelList> Parse(std::string_view b) {
  if (b.size() < 8 || Word(b, 0) != kelvo::kListTag) return std::nullopt;
  const int count = Word(b, 2);
  if (count > kelvo::kKeyListMax) return std::nullopt;
  ModelList list;
  // A stored limit below the count is raised to it: 2 with 5 entries becomes 5. The count is
  // already within kKeyListMax, so the cap cannot push the limit below it.
  list.limit = std::min<int>(std::max<int>(Word(b, 4), count), kelvo::kKeyListMax);
  list.delta = Word(b, 6);
  size_t at = 8;
  for (int i = 0; i < count; ++i) {
    if (at + 3 > b.size() || Word(b, at) != kelvo::kEntryTag) return std::nullopt;
    const size_t l = static_cast<uint8_t>(b[at + 2]);
    // The key field takes 6 bytes whatever k says; with a user id of 4 bytes the entry is 3 + 4 +
    // 1 + 6 = 14 bytes.
    if (at + 3 + l + 1 + 6 > b.size()) return std::nullopt;
    const size_t k = static_cast<uint8_t>(b[at + 3 + l]);
    if (k > 6) return std::nullopt;
    list.entries.emplace_back(std::string(b.substr(at + 3, l)), std::string(b.substr(at + 4 + l, k)));
    // Only a descending pair is refused; equal user ids may follow each other.
    if (i > 0 && kelvo::CompareUserIds(list.entries[i - 1].first, list.entries[i].first) > 0) {
      return std::nullopt;
    }
    at += 3 + l + 1 + 6;
  }
  if (at >= b.size() || b[at] != 1) return std::nullopt;
  PutWord(&list.canonical, kelvo::kListTag);
  PutWord(&list.canonical, static_cast<uint16_t>(count));
  PutWord(&list.canonical, static_cast<uint16_t>(list.limit));
  PutWord(&list.canonical, static_cast<uint16_t>(list.delta));
  for (const auto& [user, key] : list.entries) {
    PutWord(&list.canonical, kelvo::kEntryTag);
    list.canonical += static_cast<char>(user.size());
    list.canonical += user;
    list.canonical += static_cast<char>(key.size());
    // A key of 4 bytes gets two zeros, whatever padding the input had. Parse refused k above 6, so
    // the subtraction cannot wrap.
    list.canonical += key + std::string(6 - key.size(), '\0');
  }
  list.canonical += '\1';
  return list;
}

std::vector<std::pair<std::string, std::string>> Entries(const kelvo::KeyList& list) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < list.count(); ++i) {
    entries.emplace_back(std::string(list.At(i).userId), std::string(list.At(i).keyId));
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::ScratchPath("KELVO.STM");
  fuzz::WriteBytes(path, bytes);
  const std::optional<ModelList> model = Parse(bytes);
  kelvo::KeyList list;
  const int result = kelvo::ReadKeyCache(path, &list);
  FUZZ_CHECK((result == 0) == model.has_value(), "result %d for a file the model %s", result,
             model ? "accepts" : "refuses");
  if (!model) {
    FUZZ_CHECK(result == kelvo::kCacheInvalid, "result %d for a malformed file", result);
    // The list was empty before the call, so a count of 0 shows that no entries from a partial
    // read were left in it.
    FUZZ_CHECK(list.count() == 0, "a refused file changed the list");
    return 0;
  }
  FUZZ_CHECK(Entries(list) == model->entries && list.limit() == model->limit &&
                 list.delta() == model->delta,
             "the list read differs from the stored one");
  const std::string again = fuzz::ScratchPath("KELVO2.STM");
  FUZZ_CHECK(kelvo::WriteKeyCache(again, list) == 0, "cannot write");
  const std::optional<std::string> written = fuzz::ReadBytes(again);
  FUZZ_CHECK(written == model->canonical, "written bytes are not the canonical form");
  kelvo::KeyList back;
  FUZZ_CHECK(kelvo::ReadKeyCache(again, &back) == 0 && Entries(back) == model->entries &&
                 back.limit() == model->limit && back.delta() == model->delta,
             "write then read differs");
  FUZZ_CHECK(kelvo::KeyCacheIsCurrent(again, 0) == !model->entries.empty(),
             "currency test of a list of %zu", model->entries.size());
  return 0;
}
