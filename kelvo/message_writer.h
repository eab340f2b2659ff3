#ifndef KELVO_MESSAGE_WRITER_H_
#define KELVO_MESSAGE_WRITER_H_

#include <string_view>

#include "kelvo/mail_run.h"

namespace kelvo {

// How a message goes into the work file of its pass (`state.file->output`).

// Writes the message in hand as it came: the header line, the address lines, the markers at
// the top of the body, the body, the end line and one empty line. Failures end the run
// (message 31, or the strict I/O check for the header line and the empty line).
void WriteMessageUnchanged(MessageState& state);
// Like WriteMessageUnchanged for a message whose input ended before its end line: without the
// end line and the empty line it never had.
void WriteMessageWithoutEnd(MessageState& state);
// The non-empty address lines and one empty line, when there are any (message 31 on failure).
void WriteAddressLines(MessageState& state);
// The marker lines, the body, the end line and one empty line (message 31, or the strict I/O
// check for the empty line).
void WriteBodyFromWorkFile(MessageState& state);

// The lines of a message one by one, for one written as it is read: they come out as
// WriteMessageUnchanged writes them, with the same failures.
// The header line (the strict I/O check).
void WriteHeaderLine(MessageState& state, std::string_view line);
// An address line: an empty one takes its place but is written as nothing (message 31).
void WriteAddressLine(MessageState& state, std::string_view line);
// The empty line after the address lines (message 31).
void WriteAddressBlockEnd(MessageState& state);
// An ordinary body line (message 31).
void WriteBodyLine(MessageState& state, std::string_view line);
// The end line (message 31) and the empty line after it (the strict I/O check).
void WriteMessageEnd(MessageState& state);

// Message 31 ("Error %d while copying message to" the work file) and the end of the run when
// `result` is a failure; nothing when it is 0.
void CheckCopy(int result, const MessageState& state);

}  // namespace kelvo

#endif  // KELVO_MESSAGE_WRITER_H_
