#ifndef COMMON_UPPER_CASE_H_
#define COMMON_UPPER_CASE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// Upper-casing of code page 437 text: "a" to "z" become "A" to "Z", and the bytes 128 to 165
// go to their capitals as DOS's table for code page 437 gives them (é and è become E, ä
// becomes Ä, ñ becomes Ñ, and so on). POSIX has no country table, so this one always holds.
// Every other byte is unchanged.
uint8_t UpperCase(uint8_t c);
std::string UpperCased(std::string_view text);

// Compares two texts upper-cased, byte by byte as unsigned values; when one is a prefix of
// the other the shorter is smaller. Returns -1, 0 or 1.
int CompareUpperCased(std::string_view a, std::string_view b);

}  // namespace common

#endif  // COMMON_UPPER_CASE_H_
