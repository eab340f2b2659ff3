#ifndef KELVO_PICK_RECIPIENT_H_
#define KELVO_PICK_RECIPIENT_H_

#include <string_view>

namespace common {
class Run;
}
namespace textui {
class Console;
}

namespace kelvo {

class KeyList;

// Lets the user choose the recipient's key from the run's key list `keys` in the pick window
// on `console` (in a run, the run's own), opened on the first entry whose user id is not less than
// `searchText` (KeyList::Search) and titled with it. Returns the chosen item, n for the entry
// at position n - 1, or 0 when the user left with Esc, the list is empty (the window shows its
// frame, beeps and closes without waiting) or nobody watches the console. When the window
// cannot be made (a screen of fewer than 61 columns or 21 rows), shows message 22 and ends
// `run` through FatalExit.
// `keys` must not change while the pick runs.
int PickRecipient(common::Run& run, textui::Console& console, const KeyList& keys,
                  std::string_view searchText);

}  // namespace kelvo

#endif  // KELVO_PICK_RECIPIENT_H_
