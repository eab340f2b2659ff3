#ifndef KELVO_RUN_SUMMARY_H_
#define KELVO_RUN_SUMMARY_H_

#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// What one pass did with the marked messages of its outgoing file. Uploads are files, not
// messages, and are never counted.
struct MarkedCounts {
  int encrypted = 0;           // "##PRIVATE##" alone, replaced
  int signedOnly = 0;          // "##SIGNATURE##" alone, replaced
  int signedAndEncrypted = 0;  // both markers, replaced
  int leftPlain = 0;           // marked, and written back as it came

  // Counts one marked message by its markers and whether PGP's output replaced its body.
  void Count(bool encryptMarker, bool signMarker, bool replaced);
  int Replaced() const { return encrypted + signedOnly + signedAndEncrypted; }
  int Marked() const { return Replaced() + leftPlain; }
};

// What a user reads on the terminal (or in the log) once the run is over.
class RunSummary {
 public:
  // The line for the outgoing file at `path` (a DOS path; its name part is shown), unless
  // nothing in it was marked.
  void AddFile(std::string_view path, const MarkedCounts& counts);
  // The key ring at `keyRingPath` gave no key: the reason why every marked message stayed
  // plain.
  void NoteEmptyKeyRing(std::string_view keyRingPath);

  // The files' lines in the order they were added, then the key ring's when it was empty and
  // something was marked; none when nothing was.
  std::vector<std::string> Lines() const;

 private:
  std::vector<std::string> fileLines_;
  bool keyRingEmpty_ = false;
  std::string keyRingPath_;
};

// "kelvo: TARMAIL.REP: 2 encrypted, 1 signed, 1 signed and encrypted, 1 left plain", the kinds
// that did not occur left out; empty when nothing was marked.
std::string FileSummaryLine(std::string_view path, const MarkedCounts& counts);

}  // namespace kelvo

#endif  // KELVO_RUN_SUMMARY_H_
