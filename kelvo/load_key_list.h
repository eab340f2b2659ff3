#ifndef KELVO_LOAD_KEY_LIST_H_
#define KELVO_LOAD_KEY_LIST_H_

#include "common/run.h"
#include "common/settings.h"
#include "kelvo/key_list.h"

namespace platform {
class TextFile;
}

namespace kelvo {

// Fills `*list` (empty) with the run's keys: read from the cache file (keyCachePath) when it
// is current for the key ring's time stamp and can be read whole, else built from PGP's
// listing of the key ring into MAIL.IN, read through `bodyFile`, which then rewrites the
// cache. A cut cache path is never read or written. Ends the run through FatalExit when
// the listing cannot be run (message 7), MAIL.IN cannot be opened (10), or the list cannot be
// made (9: no memory, or more than kKeyListMax keys). Called once per run, after ResolvePaths
// and PrepareChildEnvironment.
void LoadKeyList(common::Run& run, const common::KelvoSettings& settings,
                 platform::TextFile* bodyFile, KeyList* list);

}  // namespace kelvo

#endif  // KELVO_LOAD_KEY_LIST_H_
