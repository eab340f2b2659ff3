#ifndef TEXTUI_CHILD_SCREEN_H_
#define TEXTUI_CHILD_SCREEN_H_

#include <cstddef>

#include "textui/screen.h"

struct VTerm;

namespace textui {

// A cell position, 1-based.
struct ScreenPosition {
  int x = 1, y = 1;
  bool operator==(const ScreenPosition&) const = default;
};

// What a terminal shows while a child program writes to it: it starts as the cells of a
// screen with the cursor at a given place, takes the child's output as a terminal of the
// xterm family would show it (a full-screen child's alternate screen kept apart, as the
// terminal keeps it), and gives back the cells and the cursor in code page 437 and PC
// attributes. Characters that code page 437 lacks become "?".
class ChildScreen {
 public:
  // A terminal of `rows` by `columns`; the part of `start` it covers is shown on it.
  ChildScreen(const Screen& start, ScreenPosition cursor, int rows, int columns);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  // The child's output, as it comes (a sequence may be split anywhere).
  void Write(const char* bytes, size_t size);
  // The terminal was resized.
  void Resize(int rows, int columns);

  // Puts what the terminal shows on the part of `screen` it covers.
  void CopyTo(Screen* screen) const;
  // Where the child's next output would go (clipped to `screen`'s size by the caller).
  ScreenPosition cursor() const;

 private:
  VTerm* terminal_;
};

}  // namespace textui

#endif  // TEXTUI_CHILD_SCREEN_H_
