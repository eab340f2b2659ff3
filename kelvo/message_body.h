#ifndef KELVO_MESSAGE_BODY_H_
#define KELVO_MESSAGE_BODY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {
class Run;
}
namespace platform {
class BinaryFile;
class TextFile;
}

namespace kelvo {

// The ordinary body lines of the message in hand. They are held in memory, since writing
// MAIL.IN for every message would cost more than the rest of the pass; MAIL.IN is written
// only when something reads it (PGP, the outbox copy), or as the lines come once a body grows
// beyond kHeldLimit (a line that would take the held text past it goes straight there). What
// reaches the disk is what writing MAIL.IN line by line would leave there whenever a reader
// can look at it.
class MessageBody {
 public:
  static constexpr size_t kHeldLimit = size_t{4} << 20;

  // Begins a message's body (at its header line): MAIL.IN at `bodyFilePath`, written through
  // `file`, is created anew unless it already is empty. `run`, `file` and the path must
  // outlive the body. A failure to create it is message 20 and ends `run`.
  void Start(common::Run& run, platform::TextFile* file, const std::string& bodyFilePath);
  // Adds a line, of any length, holding neither CR nor LF. A write error on MAIL.IN ends the
  // run under the strict I/O check; failing to create it, message 20.
  void Add(std::string_view line);
  // Ends the body at the message's end. With `needFile` MAIL.IN is left holding every line of
  // the body, for a reader. MAIL.IN is closed either way; a failure to close it is message
  // 21 and ends the run.
  void Finish(bool needFile);
  // Lines added so far that belong to the address block (address lines beyond the
  // kMaxAddressLines that AddressLines hold); they are written before the marker lines.
  void MarkAddressBlockEnd();

  // Writes the body to `out`: the address block part, then `markers`, then the rest. Copies
  // MAIL.IN as it stands when the body went there. Returns 0 or the DOS error of the first
  // failed read or write; a failure to open MAIL.IN is returned as well.
  int WriteTo(std::string_view markers, platform::TextFile& out) const;

 private:
  void CreateFile();

  common::Run* run_ = nullptr;
  platform::TextFile* file_ = nullptr;
  const std::string* path_ = nullptr;
  std::string held_;
  bool onDisk_ = false;     // the current body is in MAIL.IN, not in held_
  bool fileEmpty_ = false;  // MAIL.IN on disk is known to be empty
  uint64_t size_ = 0;          // bytes of the body so far, line ends included
  uint64_t addressBytes_ = 0;  // those of the address block at its start
};

// Copies `count` bytes of `from`, open for reading, to `out` as they stand (all that is left
// when fewer remain): MAIL.IN holds its lines in the form they are written in. Returns 0 or
// the DOS error of the first failed read or write.
int CopyBytes(platform::BinaryFile& from, uint64_t count, platform::TextFile& out);

}  // namespace kelvo

#endif  // KELVO_MESSAGE_BODY_H_
