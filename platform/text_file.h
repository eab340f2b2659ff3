#ifndef PLATFORM_TEXT_FILE_H_
#define PLATFORM_TEXT_FILE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct FileIdentity;

// How Create makes a file.
enum class CreateMode {
  // Create, or truncate an existing file in place (the entry that matched).
  kReplace,
  // Remove any entry of that name, then create the file exclusively, never through a link,
  // readable by the user alone (0600). For work files that may lie in a shared directory.
  kFreshPrivate,
};

// Which files OpenRead accepts.
enum class ReadCheck {
  // Whatever the path names, links followed (a directory is refused).
  kAnyFile,
  // Only a regular file owned by the effective user, never reached through a link at the
  // path's last component; anything else is refused with 5 and its descriptor closed before
  // a byte is read. For work files in a directory that others may share, where anyone may put
  // a file, a link or a FIFO under the name. The file opened is the one checked, so nothing can
  // take its place between the check and the reading.
  kOwnRegularFile,
};

// A DOS text file. Lines are written with CR LF. On reading, a line ends at CR (an LF right
// after it belongs to the line end), 0x1A ends the text, a line holds at most 255 characters
// (the rest of a longer line is skipped), and reading past the end gives empty lines.
// Reads and writes go through a large buffer; a write error may therefore be reported by a
// later WriteLine, by Flush or by Close. Every operation returns 0 or a DOS error number.
// Not copyable; a file still open when the object goes is closed without a report.
// SetLineRules widens the reading rules for files that POSIX programs write, and for files
// whose lines must come through whole.
class TextFile {
 public:
  // How lines are read; the default is the DOS rules above.
  struct LineRules {
    // An LF alone also ends a line (and so CR LF, CR or LF each end one).
    bool lineFeedEnds = false;
    // A line longer than 255 characters is read as several lines of at most 255, the last
    // one holding what is left, instead of losing its rest.
    bool splitLongLines = false;
    // A line of any length is read whole (splitLongLines then has no effect). A line longer
    // than the buffer is gathered in memory while it is read; SkipToLineStartingWith reads
    // past the lines it skips without gathering them.
    bool keepLongLines = false;
    // A 0x1A ends the text only when nothing but 0x1A, CR and LF bytes follows it in the file;
    // anywhere else it is a byte of its line. Deciding may read ahead in the file (without
    // counting a read for injected faults).
    bool strayEofIsText = false;
  };

  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  int OpenRead(std::string_view path, ReadCheck check = ReadCheck::kAnyFile);
  // The rules for the reads that follow (they stay in force for later opens of this object).
  void SetLineRules(LineRules rules);
  // Creates the file for writing. `permissions`, when not negative, are the new file's mode
  // bits (a ".R$P" takes those of the file it replaces); else 0666 less the umask
  // (kReplace) or 0600 (kFreshPrivate).
  int Create(std::string_view path, CreateMode mode = CreateMode::kReplace, int permissions = -1);
  // Opens an existing file for appending (it is never created: 2 when missing). First cuts the
  // file at the first 0x1A within its last 128 bytes.
  int OpenAppend(std::string_view path);
  // After OpenAppend: drops what is waiting in the buffer and cuts the file back to the
  // length it had when it was opened (after the 0x1A cut), so that a failed append leaves
  // nothing of itself behind. The file stays open for appending.
  int DiscardAppended();

  // Reads the next line into `line` (without its line end). At the end of the text `line` is
  // empty and the result 0.
  int ReadLine(std::string* line);
  // Reads the next line as ReadLine does, without copying it where it can: `*line` views the
  // line inside the file's buffer, or a copy that the file keeps of a line that runs across
  // two fills of the buffer. The view stays valid until the next operation on this file
  // (AtEof included). Counts as one read for injected faults, like ReadLine; on a failure
  // `*line` is empty.
  int ReadLineView(std::string_view* line);
  // Reads past the lines whose first byte is none of `firsts` (empty lines have none), and
  // reads the first line whose first byte is one of them as ReadLineView does, setting
  // `*found`. At the end of the text `*found` is false and `*line` empty. For a scan that
  // looks at few lines: with one or two bytes in `firsts` it searches the buffer for them
  // instead of reading each line. Counts as one read for injected faults.
  int SkipToLineStartingWith(std::string_view firsts, std::string_view* line, bool* found);
  // Reads the file again from its start, as after OpenRead (no open is counted).
  int Rewind();
  // Sets `*eof` to whether no more text follows (the end of the file or a 0x1A).
  int AtEof(bool* eof);

  int WriteLine(std::string_view line);
  int Write(std::string_view text);
  int Flush();
  // Flushes and makes the data durable on disk.
  int Sync();
  int Close();

  // The identity (file_ops.h) of the file held open, from the descriptor itself: whatever has
  // since been put under its name, this is the file being read or written. Its size leaves
  // out what is still waiting in the buffer. 103 when the file is not open.
  int Identity(FileIdentity* identity) const;

  bool IsOpen() const;
  // The path as given when the file was opened or created.
  const std::string& path() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform

#endif  // PLATFORM_TEXT_FILE_H_
