/*
 * Fills a pick window layout from the key list, runs it, and maps the outcome to an item number,
 * to 0 for no choice, or to the end of the run when the window fails.
 */
#include "kelvo/pick_recipient.h"

#include <string>

#include "common/messages.h"
#include "common/run.h"
#include "common/upper_case.h"
#include "kelvo/key_list.h"
#include "textui/console.h"
#include "textui/pick_list.h"

namespace kelvo {
namespace {

// The list area: 41 columns by 15 rows in the middle of an 80 by 25 screen.
constexpr textui::Rect kListArea = {20, 6, 60, 20};
constexpr int kStepDelayMs = 10;

}  // namespace

int PickRecipient(common::Run& run, textui::Console& console, const KeyList& keys,
                  std::string_view searchText) {
  textui::PickListLayout spec;
  spec.area = kListArea;
  spec.title =
      common::FormatMessage(common::MessageText(common::Program::kKelvo,
                                                static_cast<int>(common::KelvoMessage::kPickTitle)),
                            {searchText});
  spec.count = keys.count();
  // Window items count from 1 and list positions from 0: item 4 is keys.At(3), and a Search
  // position of 3 opens on item 4.
  spec.items = [&keys](int item) { return keys.At(item - 1).userId; };
  spec.upperCase = &common::UpperCase;
  spec.initial = keys.Search(searchText).position + 1;
  spec.stepDelayMs = kStepDelayMs;

  const textui::PickResult result = textui::RunPickList(console, spec);
  if (result.end == textui::PickEnd::kError) {
    common::FatalError(run, common::KelvoMessage::kCannotShowPickList);
  }
  return result.end == textui::PickEnd::kSelect ? result.item : 0;
}

}  // namespace kelvo
