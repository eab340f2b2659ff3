/*
 * Loops over pointers to the WorkFiles members, the same for both programs.
 */
#include "common/work_files.h"

namespace common {

void CloseWorkFiles(WorkFiles& files) {
  // A new member needs an entry here.
  for (platform::TextFile* file :
       {&files.mailInput, &files.mailOutput, &files.outbox, &files.bodyFile, &files.pgpOutput,
        &files.encryptedFile, &files.decryptedFile}) {
    if (file->IsOpen()) file->Close();
  }
}

}  // namespace common
