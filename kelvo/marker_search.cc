#include "kelvo/marker_search.h"

#include "kelvo/mail_format.h"
#include "platform/strict_io.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

// In a message only its end line and marker lines count, and both begin with these.
constexpr char kFirsts[] = {kEndLine[0], kEncryptMarker[0]};
static_assert(kEncryptMarker[0] == kSignMarker[0]);

// The strict I/O check, its test of success made here: the searches make a check a line.
inline void CheckStrictly(int result) {
  if (result != 0) platform::StrictIoCheck(result);
}

}  // namespace

bool IsMarkerLine(std::string_view line) {
  return line.starts_with(kEncryptMarker) || line.starts_with(kSignMarker);
}

MarkerSearch::Found MarkerSearch::Next(std::string_view* line) {
  for (;;) {
    if (searching_) {
      if (!SearchMarkerLine(line)) {
        // Nothing of the messages since is looked at without DEBUG, nor is the last one's end.
        inMessage_ = false;
        return Found::kEndOfInput;
      }
      FindWhereMarkerStands(line);
      searching_ = false;
    } else {
      if (!ReadOn(inMessage_ && !everyLine_, line)) return Found::kEndOfInput;
      if (IsMarkerLine(*line)) ++markers_;
    }
    if (!inMessage_) {
      if (!IsHeaderLine(*line)) continue;
      inMessage_ = true;
      return Found::kHeader;
    }
    if (line->empty() || (line->front() != kFirsts[0] && line->front() != kFirsts[1])) {
      // Most lines: neither the end line nor a marker.
    } else if (line->starts_with(kEndLine)) {
      inMessage_ = false;
      ++ended_;
      searching_ = !everyLine_;
      return Found::kEnd;
    } else if (IsMarkerLine(*line)) {
      return Found::kMarker;
    }
  }
}

bool MarkerSearch::ReadOn(bool skip, std::string_view* line) {
  if (skip) {
    bool found = false;
    CheckStrictly(
        input_->SkipToLineStartingWith(std::string_view(kFirsts, sizeof kFirsts), line, &found));
    return found;
  }
  bool eof = false;
  CheckStrictly(input_->AtEof(&eof));
  if (eof) return false;
  CheckStrictly(input_->ReadLineView(line));
  return true;
}

bool MarkerSearch::SearchMarkerLine(std::string_view* line) {
  for (;;) {
    bool found = false;
    CheckStrictly(input_->SkipToLineStartingWith(std::string_view(kFirsts + 1, 1), line, &found));
    if (!found) return false;
    if (IsMarkerLine(*line)) return true;
  }
}

// Where a marker line stands is known only from the lines before it, in a message only those
// that can end it or mark it.
void MarkerSearch::FindWhereMarkerStands(std::string_view* line) {
  const uint64_t ordinal = ++markers_;
  platform::StrictIoCheck(input_->Rewind());
  inMessage_ = false;
  ended_ = 0;
  uint64_t markers = 0;
  for (;;) {
    // At the end the file changed under the pass: what it now holds counts.
    if (!ReadOn(inMessage_, line)) break;
    if (IsMarkerLine(*line) && ++markers == ordinal) break;
    if (!inMessage_) {
      inMessage_ = IsHeaderLine(*line);
    } else if (line->starts_with(kEndLine)) {
      inMessage_ = false;
      ++ended_;
    }
  }
}

}  // namespace kelvo
