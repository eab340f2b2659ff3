#ifndef COMMON_WORK_FILES_H_
#define COMMON_WORK_FILES_H_

#include "platform/binary_file.h"
#include "platform/text_file.h"

namespace common {

// The program's work files, which FatalExit closes when they are open (Kelvo: the mail file
// being read, its ".R$P" work file, the outbox file, MAIL.IN and MAIL.PGP; Dravo: MAIL.PGP and
// MAIL.TXT). The run holds them for its whole length.
struct WorkFiles {
  platform::TextFile mailInput;   // Kelvo: the outgoing mail file being read
  platform::TextFile mailOutput;  // Kelvo: its ".R$P" work file
  platform::TextFile outbox;      // Kelvo: the outbox file
  platform::TextFile bodyFile;    // Kelvo: MAIL.IN
  platform::TextFile pgpOutput;   // Kelvo: MAIL.PGP
  platform::TextFile encryptedFile;  // Dravo: MAIL.PGP
  platform::TextFile decryptedFile;  // Dravo: MAIL.TXT
};

// Closes those of `files` that are open, ignoring failures.
void CloseWorkFiles(WorkFiles& files);

}  // namespace common

#endif  // COMMON_WORK_FILES_H_
