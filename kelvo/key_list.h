#ifndef KELVO_KEY_LIST_H_
#define KELVO_KEY_LIST_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace common {
class Env;
}
namespace platform {
class TextFile;
}

namespace kelvo {

// The most entries a KeyList holds, and the step by which its reserve grows.
inline constexpr int kKeyListMax = 16380;
inline constexpr int kKeyListDelta = 20;
inline constexpr size_t kKeyIdMax = 6;
inline constexpr size_t kUserIdMax = 255;

// One public key: the user id on its "pub" line (code page 437, as PGP printed it; empty when
// the key has none) and its key id of up to 6 characters. An entry taken from a KeyList views
// the list's own text, which stays valid for as long as the list lives and is not changed.
struct KeyEntry {
  std::string_view userId;
  std::string_view keyId;
};

// An entry of the two texts: the key id cut to its first 6 characters, the user id to 255.
// It views the caller's texts.
KeyEntry MakeKeyEntry(std::string_view userId, std::string_view keyId);

// The order of user ids: both upper-cased (common/upper_case.h), then compared byte by byte;
// a prefix is smaller. Returns -1, 0 or 1.
int CompareUserIds(std::string_view a, std::string_view b);

enum class KeyListStatus {
  kOk,
  kFull,      // the list holds kKeyListMax entries already
  kNoMemory,  // its storage could not grow; the list is as it was
};

// The public keys in ascending order of user id, equal user ids all kept. `limit` is the
// number of positions reserved: 20 for a new list, growing by `delta` (20) when an insertion
// finds them all taken, never beyond kKeyListMax. The list owns the text of its entries.
class KeyList {
 public:
  // A list whose storage comes from the process's memory.
  KeyList() = default;
  // A list whose storage comes from `env` (common::Env::Reallocate), which must outlive it.
  explicit KeyList(common::Env* env) : env_(env) {}
  ~KeyList();
  KeyList(KeyList&& other) noexcept;
  KeyList& operator=(KeyList&& other) noexcept;
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;

  // Where the list's storage comes from: null for the process's memory. A move takes it along.
  common::Env* env() const { return env_; }
  int count() const { return count_; }
  int limit() const { return limit_; }
  int delta() const { return delta_; }

  // The entry at `position`, 0 to count() - 1.
  KeyEntry At(int position) const;

  struct SearchResult {
    int position;  // the first entry whose user id is not less than the text; count() if none
    bool found;    // an entry equal to the text exists
  };
  SearchResult Search(std::string_view text) const;

  // Puts the entry in front of the first entry whose user id is not less than its own, so
  // that equal user ids stand in the reverse of their order of insertion.
  KeyListStatus Insert(const KeyEntry& entry);

  // Puts the entry at the end, whatever its order. For a list read back in its stored order,
  // and for collecting entries that SortAsInserted then orders.
  KeyListStatus Append(const KeyEntry& entry);
  // Orders the entries exactly as inserting them one by one, in their present order, would
  // have: by user id, equal user ids in the reverse of their present order.
  void SortAsInserted();
  // Whether every entry's user id is not less than the one before it.
  bool InOrder() const;

  // Reserves room ahead: `limit` positions (kept between count() and kKeyListMax; it becomes
  // the list's limit) and `textBytes` of text. kNoMemory leaves the list as it was.
  KeyListStatus Reserve(int limit, size_t textBytes = 0);
  // Sets the step of growth as a stored list gives it; with 0 or less the list never grows.
  void SetDelta(int delta) { delta_ = delta; }

 private:
  struct Slot {
    uint32_t offset;  // into text_: the user id, then the key id
    uint8_t userIdLength;
    uint8_t keyIdLength;
  };

  // Every allocation of list storage comes here, so that running out of memory is a result
  // the callers test rather than an exception that ends the program.
  void* Reallocate(void* old, size_t bytes);
  // Makes sure a slot is free for one more entry; `*newLimit` is the limit once it is added.
  KeyListStatus MakeRoom(int* newLimit);
  KeyListStatus AddText(const KeyEntry& entry, Slot* slot);
  std::string_view UserIdAt(int position) const;
  void Release();

  common::Env* env_ = nullptr;
  Slot* slots_ = nullptr;
  int capacity_ = 0;  // slots allocated; the reserve itself is limit_
  int count_ = 0;
  int limit_ = kKeyListDelta;
  int delta_ = kKeyListDelta;
  char* text_ = nullptr;
  size_t textSize_ = 0;
  size_t textCapacity_ = 0;
};

// Whether a listing line describes a key: it begins with "pub". Then `*entry` gets the key
// id from columns 11 to 16 and the user id from column 30 to the end, each as far as the line
// reaches; it views `line`.
bool ParseListingLine(std::string_view line, KeyEntry* entry);

// Reads PGP's listing from `listing` (open for reading) to its end or its first read error
// and puts an entry for each "pub" line into `*list` (an empty list), in the order that
// inserting them one by one would give. kFull when the listing has more than kKeyListMax
// keys, kNoMemory when memory ran out; `*list` is then incomplete and must not be used.
KeyListStatus ReadKeyListing(platform::TextFile* listing, KeyList* list);

}  // namespace kelvo

#endif  // KELVO_KEY_LIST_H_
