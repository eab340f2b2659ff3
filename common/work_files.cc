#include "common/work_files.h"

namespace common {

WorkFiles& TheWorkFiles() {
  static WorkFiles files;
  return files;
}

void CloseWorkFiles() {
  WorkFiles& files = TheWorkFiles();
  for (platform::TextFile* file :
       {&files.mailInput, &files.mailOutput, &files.outbox, &files.bodyFile, &files.pgpOutput,
        &files.encryptedFile, &files.decryptedFile}) {
    if (file->IsOpen()) file->Close();
  }
}

}  // namespace common
