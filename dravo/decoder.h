#ifndef DRAVO_DECODER_H_
#define DRAVO_DECODER_H_

#include "common/run.h"
#include "common/settings.h"

namespace dravo {

// The decoder's work, once the paths are resolved and the environment prepared: PGP decodes
// MAIL.PGP into MAIL.TXT, which is then shown with the viewer or, with APPEND, added to the
// incoming mail file; then MAIL.TXT is deleted, and MAIL.PGP too unless the append failed.
// Only work files that are regular files of the user's are decoded, shown or appended: another
// MAIL.PGP is message 15, another MAIL.TXT after the PGP run message 14, and both files stay.
// A missing MAIL.PGP (message 12, a Warning) leaves everything untouched. Returns normally
// unless a child cannot be started or HOSTS.DB cannot be opened, which end `run` through
// FatalExit (MAIL.TXT deleted, MAIL.PGP kept).
void DecodeMessageFile(common::Run& run, const common::DravoSettings& settings);

// PGP on MAIL.PGP: DEBUG shows the command line (message 19) and pauses after the run. A PGP
// that cannot be started ends the program (message 10); a non-zero exit status is a Warning
// (message 11).
void RunDecryption(common::Run& run, const common::DravoSettings& settings);

// The viewer on MAIL.TXT, holding the terminal while it runs. One that cannot be started ends
// the program (message 10); a non-zero exit status is an Error (message 11) that does not.
void RunViewer(common::Run& run, const common::DravoSettings& settings);

}  // namespace dravo

#endif  // DRAVO_DECODER_H_
