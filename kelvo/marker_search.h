#ifndef KELVO_MARKER_SEARCH_H_
#define KELVO_MARKER_SEARCH_H_

#include <cstdint>
#include <string_view>

namespace platform {
class TextFile;
}

namespace kelvo {

// Whether a line is a marker line (in a message, it asks for encryption or a signature).
bool IsMarkerLine(std::string_view line);

// The reading of an outgoing file up to its first marker line in a message, before which
// nothing is written: only the lines that start a message, end one or mark one matter there.
// Without `everyLine` the lines between are skipped by a search of the input's buffer for the
// first bytes of those lines, not read one by one; once a message has ended, the search is for
// marker lines alone, so that a file without any is read in one pass, and at one the lines
// before it are read again to find where it stands. With `everyLine` every line is read.
// Failures to read the input end the run under the strict I/O check.
class MarkerSearch {
 public:
  enum class Found {
    kHeader,     // a header line, between messages: a message starts
    kEnd,        // the end line of a message
    kMarker,     // the first marker line in a message
    kEndOfInput  // and no marker line in a message came
  };

  // `input` is open at its start and must outlive the search, which reads it alone.
  MarkerSearch(platform::TextFile* input, bool everyLine) : input_(input), everyLine_(everyLine) {}

  // Reads on to the next line that matters and says what it is; `*line` views it until the
  // input is next used. Not to be called again after kMarker or kEndOfInput.
  Found Next(std::string_view* line);

  // Whether the line last found stands in a message (at kEndOfInput: whether the input ended
  // inside one whose lines were looked at).
  bool inMessage() const { return inMessage_; }
  // At kMarker, the messages ended before the marker line. Before, those ended that the search
  // looked at: once it searches for marker lines alone it counts none.
  uint64_t messagesEnded() const { return ended_; }

 private:
  // The next line, or in a message with `skip` the next that can end or mark it; false at the
  // end of the input.
  bool ReadOn(bool skip, std::string_view* line);
  // The next marker line wherever it stands; false at the end of the input.
  bool SearchMarkerLine(std::string_view* line);
  // Reads the input again from its start up to the marker line last found, as Next reads it
  // before a marker, to set where it stands; the input is left after it, `*line` viewing it.
  void FindWhereMarkerStands(std::string_view* line);

  platform::TextFile* input_;
  bool everyLine_;
  bool searching_ = false;  // for marker lines alone
  bool inMessage_ = false;
  uint64_t ended_ = 0;
  uint64_t markers_ = 0;  // read or found so far, in messages or not
};

}  // namespace kelvo

#endif  // KELVO_MARKER_SEARCH_H_
