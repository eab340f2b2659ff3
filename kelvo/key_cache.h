#ifndef KELVO_KEY_CACHE_H_
#define KELVO_KEY_CACHE_H_

#include <cstdint>
#include <string_view>

#include "kelvo/key_list.h"

namespace kelvo {

// KELVO.STM, the saved KeyList. All integers little-endian:
//   word 9001, then count, limit and delta (words); count entry records in list order, each
//   word 9003, a length byte L and L bytes of user id, a length byte K (0 to 6) and 6 bytes
//   holding the key id's K characters padded with zeros; last a byte 1 (duplicates kept).
// An empty list's file is 9 bytes long.
inline constexpr uint16_t kListTag = 9001;
inline constexpr uint16_t kEntryTag = 9003;

// ReadKeyCache's result for a file that is not a whole, well-formed list in order (DOS's
// "invalid data").
inline constexpr int kCacheInvalid = 13;

// The currency test: the file opens as a regular file of the user's own, its word at offset 8 (the first entry's tag, so an empty
// list never passes) is 9003, and its time stamp is not earlier than `keyRingTime`, the two
// packed stamps compared as signed 32-bit numbers. Costs one open, one time stamp and a read
// of two bytes.
bool KeyCacheIsCurrent(std::string_view path, uint32_t keyRingTime);

// Reads the list stored at `path` (only a regular file of the user's own, else 5) through a
// 1024-byte buffer, entries in the stored order.
// Returns 0 and moves it into `*list`; else `*list` is untouched and the result is the DOS
// error of opening or reading, kCacheInvalid, or 8 when memory ran out. The storage comes
// from where `*list`'s does (KeyList::env).
int ReadKeyCache(std::string_view path, KeyList* list);

// Creates (or truncates) the file at `path` and writes `list` to it through a 1024-byte
// buffer. Returns 0 or the first DOS error; what was written before an error stays.
int WriteKeyCache(std::string_view path, const KeyList& list);

}  // namespace kelvo

#endif  // KELVO_KEY_CACHE_H_
