#ifndef DRAVO_INCOMING_APPEND_H_
#define DRAVO_INCOMING_APPEND_H_

#include "common/run.h"
#include "common/settings.h"

namespace dravo {

// Adds the decoded message to the active host's TARMAIL.MSG: the non-empty lines among the
// first three of MAIL.PGP, an empty line, then MAIL.TXT line by line (a line of MAIL.TXT ends
// at CR LF, CR or LF; one longer than 255 characters goes in as several; a 0x1A is left out
// and the text after it kept). TARMAIL.MSG must exist (it is never created). The block is
// appended whole or not at all: after a failed read or write TARMAIL.MSG is cut back to its
// length before the append. Every failure is reported as an Error (messages 14 to 18); only a
// HOSTS.DB that cannot be opened ends the run (message 16, FatalExit). With no active host
// nothing is written and message 16 says so. MAIL.PGP and MAIL.TXT are read through the run's
// work files, and only when each is a regular file of the user's (messages 15 and 14
// otherwise). True when the block went in and nothing was reported; false after any report,
// when the message may not have been delivered and MAIL.PGP must stay.
bool AppendToIncomingMail(common::Run& run, const common::DravoSettings& settings);

// Message 18 for a failed copy or close: `code` (shown as a 16-bit number) and the MAIL.TXT
// path. Not fatal.
void ReportAppendError(common::Run& run, const common::DravoSettings& settings, int code);

}  // namespace dravo

#endif  // DRAVO_INCOMING_APPEND_H_
