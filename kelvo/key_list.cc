/*
 * Keeps user ids with their key ids in an array of slots sorted by upper-cased user id, the text
 * itself lying in one growing buffer. Insert keeps the order at each step; Append adds at the end
 * and leaves the order to SortAsInserted or to a check with InOrder. Search relies on that order.
 * ReadKeyListing fills a list from the lines of a key listing, by way of ParseListingLine and
 * Append.
 */
#include "kelvo/key_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/env.h"
#include "common/upper_case.h"
#include "platform/text_file.h"

namespace kelvo {

namespace {

// Columns of a listing line, counted from 0.
constexpr size_t kKeyIdColumn = 10;
constexpr size_t kUserIdColumn = 29;

}  // namespace

KeyEntry MakeKeyEntry(std::string_view userId, std::string_view keyId) {
  return KeyEntry{userId.substr(0, kUserIdMax), keyId.substr(0, kKeyIdMax)};
}

int CompareUserIds(std::string_view a, std::string_view b) {
  return common::CompareUpperCased(a, b);
}

KeyList::~KeyList() { Release(); }

// Callers put the result in place only when it is not null, since a failed realloc leaves the old
// block standing.
void* KeyList::Reallocate(void* old, size_t bytes) {
  return env_ != nullptr ? env_->Reallocate(old, bytes) : std::realloc(old, bytes);
}

KeyList::KeyList(KeyList&& other) noexcept { *this = std::move(other); }

KeyList& KeyList::operator=(KeyList&& other) noexcept {
  if (this == &other) return *this;
  Release();
  env_ = other.env_;
  slots_ = std::exchange(other.slots_, nullptr);
  capacity_ = std::exchange(other.capacity_, 0);
  count_ = std::exchange(other.count_, 0);
  limit_ = std::exchange(other.limit_, kKeyListDelta);
  delta_ = std::exchange(other.delta_, kKeyListDelta);
  text_ = std::exchange(other.text_, nullptr);
  textSize_ = std::exchange(other.textSize_, 0);
  textCapacity_ = std::exchange(other.textCapacity_, 0);
  return *this;
}

void KeyList::Release() {
  std::free(slots_);
  std::free(text_);
  slots_ = nullptr;
  text_ = nullptr;
  capacity_ = count_ = 0;
  textSize_ = textCapacity_ = 0;
}

// The views point into text_ and hold only until it is next reallocated or released.
KeyEntry KeyList::At(int position) const {
  const Slot& slot = slots_[position];
  const char* text = text_ + slot.offset;
  return KeyEntry{std::string_view(text, slot.userIdLength),
                  std::string_view(text + slot.userIdLength, slot.keyIdLength)};
}

std::string_view KeyList::UserIdAt(int position) const {
  const Slot& slot = slots_[position];
  return std::string_view(text_ + slot.offset, slot.userIdLength);
}

// Binary search that goes on to the left after a match, so the position is that of the first equal
// entry or, with none, where `text` belongs. For "b" in a, b, b, c: middle 1 matches, middle 0 is
// less, and low ends at 1.
KeyList::SearchResult KeyList::Search(std::string_view text) const {
  int low = 0;
  int high = count_ - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int order = CompareUserIds(UserIdAt(middle), text);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (order == 0) found = true;
    }
  }
  return SearchResult{low, found};
}

KeyListStatus KeyList::Reserve(int limit, size_t textBytes) {
  limit = std::clamp(limit, count_, kKeyListMax);
  if (limit > capacity_) {
    void* slots = Reallocate(slots_, sizeof(Slot) * static_cast<size_t>(limit));
    if (slots == nullptr) return KeyListStatus::kNoMemory;
    slots_ = static_cast<Slot*>(slots);
    capacity_ = limit;
  }
  if (textBytes > textCapacity_) {
    void* text = Reallocate(text_, textBytes);
    if (text == nullptr) return KeyListStatus::kNoMemory;
    text_ = static_cast<char*>(text);
    textCapacity_ = textBytes;
  }
  limit_ = limit;
  return KeyListStatus::kOk;
}

// Hands the new limit back instead of storing it, so callers can set limit_ only once the text is
// in too.
KeyListStatus KeyList::MakeRoom(int* newLimit) {
  int limit = limit_;
  if (count_ >= limit) {
    if (limit >= kKeyListMax || delta_ <= 0) return KeyListStatus::kFull;
    limit = std::min(limit + delta_, kKeyListMax);
  }
  // The slots grow by doubling, so that a long listing does not copy them at every step of
  // the reserve; the reserve itself still grows by delta.
  if (count_ >= capacity_) {
    // From 40 slots with a delta of 20, the 41st entry raises the limit to 60 but the slots to 80,
    // so the 61st needs no new slots.
    const int capacity = std::min(std::max({capacity_ * 2, limit, kKeyListDelta}), kKeyListMax);
    void* slots = Reallocate(slots_, sizeof(Slot) * static_cast<size_t>(capacity));
    if (slots == nullptr) return KeyListStatus::kNoMemory;
    slots_ = static_cast<Slot*>(slots);
    capacity_ = capacity;
  }
  *newLimit = limit;
  return KeyListStatus::kOk;
}

// The entry's text must not lie in this list's own: growing could move it away before it is
// copied.
KeyListStatus KeyList::AddText(const KeyEntry& entry, Slot* slot) {
  const KeyEntry cut = MakeKeyEntry(entry.userId, entry.keyId);
  const size_t size = cut.userId.size() + cut.keyId.size();
  if (textSize_ + size > textCapacity_) {
    const size_t capacity = std::max({textCapacity_ * 2, textSize_ + size, size_t{4096}});
    void* text = Reallocate(text_, capacity);
    if (text == nullptr) return KeyListStatus::kNoMemory;
    text_ = static_cast<char*>(text);
    textCapacity_ = capacity;
  }
  // An offset, not a pointer, since growing may move the text. The lengths take one byte each, so
  // kUserIdMax and kKeyIdMax must not exceed 255.
  slot->offset = static_cast<uint32_t>(textSize_);
  slot->userIdLength = static_cast<uint8_t>(cut.userId.size());
  slot->keyIdLength = static_cast<uint8_t>(cut.keyId.size());
  if (!cut.userId.empty()) std::memcpy(text_ + textSize_, cut.userId.data(), cut.userId.size());
  textSize_ += cut.userId.size();
  if (!cut.keyId.empty()) std::memcpy(text_ + textSize_, cut.keyId.data(), cut.keyId.size());
  textSize_ += cut.keyId.size();
  return KeyListStatus::kOk;
}

KeyListStatus KeyList::Insert(const KeyEntry& entry) {
  // Searches for the id as it will be stored, cut to kUserIdMax. The position is an index, so it
  // outlasts a move of the slots.
  const int position = Search(entry.userId.substr(0, kUserIdMax)).position;
  int limit = 0;
  KeyListStatus status = MakeRoom(&limit);
  if (status != KeyListStatus::kOk) return status;
  Slot slot;
  status = AddText(entry, &slot);
  if (status != KeyListStatus::kOk) return status;
  limit_ = limit;
  std::memmove(slots_ + position + 1, slots_ + position,
               sizeof(Slot) * static_cast<size_t>(count_ - position));
  slots_[position] = slot;
  ++count_;
  return KeyListStatus::kOk;
}

// Leaves the order to the caller: Search works only after SortAsInserted or when InOrder holds.
KeyListStatus KeyList::Append(const KeyEntry& entry) {
  int limit = 0;
  KeyListStatus status = MakeRoom(&limit);
  if (status != KeyListStatus::kOk) return status;
  status = AddText(entry, &slots_[count_]);
  if (status != KeyListStatus::kOk) return status;
  limit_ = limit;
  ++count_;
  return KeyListStatus::kOk;
}

// Appending b (1), a (2), B (3) gives a (2), B (3), b (1). Only slots move, the text stays. To be
// called once after appending: a second call turns equal entries round again.
void KeyList::SortAsInserted() {
  // Inserting one by one puts each entry in front of its equals; a stable sort of the
  // reversed entries gives that order at a fraction of the moves.
  std::reverse(slots_, slots_ + count_);
  std::stable_sort(slots_, slots_ + count_, [this](const Slot& a, const Slot& b) {
    return CompareUserIds(std::string_view(text_ + a.offset, a.userIdLength),
                          std::string_view(text_ + b.offset, b.userIdLength)) < 0;
  });
}

bool KeyList::InOrder() const {
  for (int i = 1; i < count_; ++i) {
    if (CompareUserIds(UserIdAt(i - 1), UserIdAt(i)) > 0) return false;
  }
  return true;
}

// The entry's views point into `line` and hold only as long as its text does. A line too short for
// a column gives an empty field.
bool ParseListingLine(std::string_view line, KeyEntry* entry) {
  if (line.substr(0, 3) != "pub") return false;
  const std::string_view keyId =
      line.size() > kKeyIdColumn ? line.substr(kKeyIdColumn, kKeyIdMax) : std::string_view();
  const std::string_view userId =
      line.size() > kUserIdColumn ? line.substr(kUserIdColumn) : std::string_view();
  *entry = MakeKeyEntry(userId, keyId);
  return true;
}

KeyListStatus ReadKeyListing(platform::TextFile* listing, KeyList* list) {
  std::string line;
  for (;;) {
    bool eof = false;
    // A read error ends the listing as its end does, and the entries so far are kept.
    if (listing->AtEof(&eof) != 0 || eof) break;
    if (listing->ReadLine(&line) != 0) break;
    KeyEntry entry;
    if (!ParseListingLine(line, &entry)) continue;
    const KeyListStatus status = list->Append(entry);
    if (status != KeyListStatus::kOk) return status;
  }
  list->SortAsInserted();
  return KeyListStatus::kOk;
}

}  // namespace kelvo
