#ifndef TEXTUI_PICK_LIST_H_
#define TEXTUI_PICK_LIST_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "textui/console.h"
#include "textui/screen.h"
#include "textui/window.h"

namespace textui {

// The text of item `item` (1 to the list's count), code page 437. The view must stay valid
// until the next call; the list reads its items through this when it draws or searches and
// keeps no copy of them.
using ItemText = std::function<std::string_view(int item)>;
// The upper-casing of one code page 437 byte that the incremental search compares by.
using UpperCaseFunction = uint8_t (*)(uint8_t);

// What a key did to a pick list.
enum class PickKey {
  kHandled,  // the state may have changed; the window goes on
  kSelect,   // Enter: the highlighted item is chosen
  kQuit,     // Esc: the window ends without a choice
};

// The state of a single-choice pick list: which item is highlighted, which is on the top row,
// the typed text of the incremental search and a pending two-key command. Keys change it;
// DrawPickList only reads it.
//
// Keys: Up, Ctrl+E, Ctrl+W the item above; Down, Ctrl+X, Ctrl+Z the item below; PgUp, Ctrl+R
// and PgDn, Ctrl+C a page (the visible rows) up or down, the top row moving with the
// highlight; Home, Ctrl+Q Ctrl+R the first item; End, Ctrl+Q Ctrl+C the last; Enter selects;
// Esc quits. Ctrl+Q and Ctrl+K begin a two-key command; any other second key makes a command
// the list does not know. Every other key goes to the incremental search: a character of code
// 32 or more, upper-cased, extends the typed text (at most kMaxTyped characters), and the
// first item, counting from the highlighted one down and on from the first, whose upper-cased
// text begins with the typed text is highlighted. Any other key (a control character, a key
// without a character, a command the list does not know), a character beyond kMaxTyped and a
// character that no item continues with empty the typed text and leave the highlight; so does
// every movement key before it moves.
class PickList {
 public:
  static constexpr size_t kMaxTyped = 15;

  // `items` and `upperCase` (null: bytes compare as they are) are used for as long as the list
  // lives. `rows` (at least 1) is the
  // number of visible rows.
  PickList(int count, int rows, ItemText items, UpperCaseFunction upperCase);

  int count() const { return count_; }
  int rows() const { return rows_; }
  // The highlighted item, 1 to count(); 0 when the list is empty.
  int highlight() const { return count_ > 0 ? highlight_ : 0; }
  // The item on the top row.
  int top() const { return top_; }
  std::string_view typed() const { return typed_; }
  // Whether entries lie above the top row, and below the bottom row.
  bool moreAbove() const { return top_ > 1; }
  bool moreBelow() const { return top_ + rows_ - 1 < count_; }
  std::string_view ItemAt(int item) const { return items_(item); }

  // Highlights `item`; when it is out of view, it goes to the top row (as far as the list
  // reaches). An item outside 1 to count() is ignored. Line and page moves scroll no further
  // than they must; a search that finds an item out of view scrolls as this does.
  void SetHighlight(int item);
  PickKey OnKey(int key);

 private:
  void MoveTo(int item);
  void JumpTo(int item);
  void Search(int key);

  int count_, rows_;
  ItemText items_;
  UpperCaseFunction upperCase_;
  int highlight_ = 1;
  int top_ = 1;
  std::string typed_;
  int prefix_ = 0;  // the first key of a pending two-key command, or 0
};

// Paints the list on `area` (its rows and width; one item a row, cut or filled with blanks to
// the width, in `colours.inner` or, the highlighted one, `colours.highlight`; rows without an
// item blank), the frame, title and shadow of DrawWindowFrame, and, when there are more items
// than rows, the scroll marks in the two cells left of the bottom right corner, in
// `colours.title`: 0x18 while items lie above the top row, 0x19 while items lie below the
// bottom row, a blank otherwise. `list.rows()` must equal the area's height.
void DrawPickList(Screen& screen, const PickList& list, const Rect& area, std::string_view title,
                  const WindowColours& colours);

struct PickListLayout {
  Rect area;  // the list area; the frame stands one cell outside it
  std::string title;
  int count = 0;
  ItemText items;
  UpperCaseFunction upperCase = nullptr;
  int initial = 1;  // the item highlighted at the start; outside 1 to count it is ignored
  // The window grows from its centre when it opens and shrinks when it closes, in steps of
  // this many milliseconds.
  int stepDelayMs = 10;
};

enum class PickEnd { kSelect, kQuit, kError };
struct PickResult {
  PickEnd end = PickEnd::kQuit;
  int item = 0;  // the highlighted item when it ended (0 for an empty list)
};

// Opens the pick list window, runs it until Enter (kSelect) or Esc (kQuit) and puts back what
// it covered. kError at once, with nothing drawn, when the frame would leave the screen (a
// shadow beyond the edge is clipped) or the area is empty. An empty list opens with its frame
// and title, beeps (700 Hz, 100 ms) and closes again without waiting for a key: kQuit. On an
// unattended console nothing is drawn and the result is kQuit at once. Colours: ColourSet(), or
// MonochromeSet() when !console.colour().
PickResult RunPickList(Console& console, const PickListLayout& layout);

}  // namespace textui

#endif  // TEXTUI_PICK_LIST_H_
