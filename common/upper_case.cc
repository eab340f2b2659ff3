#include "common/upper_case.h"

#include <array>
#include <cstring>

namespace common {

namespace {

// DOS's upper-case table for code page 437, bytes 128 to 165. Letters whose capital code page
// 437 lacks lose their accent (â becomes A); the capitals and the signs map to themselves.
constexpr uint8_t kHighCapitals[38] = {
    0x80, 0x9A, 'E',  'A',  0x8E, 'A',  0x8F, 0x80,  // Ç ü é â ä à å ç
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // ê ë è ï î ì Ä Å
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // É æ Æ ô ö ò û ù
    'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    'A',  'I',  'O',  'U',  0xA5, 0xA5,              // á í ó ú ñ Ñ
};

constexpr std::array<uint8_t, 256> MakeTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (int c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 'A');
  for (int c = 128; c <= 165; ++c) table[c] = kHighCapitals[c - 128];
  return table;
}

constexpr std::array<uint8_t, 256> kTable = MakeTable();

}  // namespace

uint8_t UpperCase(uint8_t c) { return kTable[c]; }

std::string UpperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(kTable[static_cast<uint8_t>(c)]);
  return result;
}

int CompareUpperCased(std::string_view a, std::string_view b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  // Sorted neighbours share long prefixes, and equal bytes upper-case alike: skip the equal
  // ones eight at a time.
  size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const uint8_t x = kTable[static_cast<uint8_t>(a[i])];
    const uint8_t y = kTable[static_cast<uint8_t>(b[i])];
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace common
