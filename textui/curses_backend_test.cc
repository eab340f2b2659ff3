#include "textui/curses_backend.h"

#include <gtest/gtest.h>

namespace textui {
namespace {

TEST(CursesBackendTest, MapsPcColoursOntoTheTerminalColours) {
  struct Case {
    uint8_t attr;
    int colours;
    TerminalColour look;
  };
  const Case cases[] = {
      {0x1E, 16, {11, 4, false}}, {0x1E, 8, {3, 4, true}},    // yellow on blue
      {0x13, 16, {6, 4, false}},  {0x13, 8, {6, 4, false}},   // cyan on blue
      {0x3F, 16, {15, 6, false}}, {0x3F, 8, {7, 6, true}},    // bright white on cyan
      {0x08, 256, {8, 0, false}}, {0x08, 8, {0, 0, true}},    // dark grey on black
      {0x70, 16, {0, 7, false}},  {0x07, 8, {7, 0, false}},   //
      {0x45, 16, {5, 1, false}},  {0x62, 16, {2, 3, false}},  // magenta on red, green on brown
      {0xC7, 16, {7, 9, false}},  {0xC7, 8, {7, 1, false}},   // top bit: bright background
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapColour(c.attr, c.colours), c.look)
        << "attribute " << std::hex << int(c.attr) << " on " << std::dec << c.colours;
}

TEST(CursesBackendTest, MapsMonochromeAttributes) {
  struct Case {
    uint8_t attr;
    MonochromeLook look;  // reverse, bold, underline, dim
  };
  const Case cases[] = {
      {0x07, {false, false, false, false}}, {0x70, {true, false, false, false}},
      {0x0F, {false, true, false, false}},  {0x7F, {true, true, false, false}},
      {0x08, {false, false, false, true}},  {0x01, {false, false, true, false}},
      {0x09, {false, true, true, false}},   {0x00, {false, false, false, false}},
      {0x1E, {true, true, false, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapMonochrome(c.attr), c.look) << "attribute " << std::hex << int(c.attr);
}

}  // namespace
}  // namespace textui
