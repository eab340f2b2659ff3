#ifndef PLATFORM_FAULT_H_
#define PLATFORM_FAULT_H_

#include <string_view>

namespace platform {

// A seam for tests: makes a chosen operation of this layer fail. CI runs as root, where file
// permissions make nothing fail, so failures are injected here instead.
enum class FaultOp { kOpen, kCreate, kRead, kWrite, kSync, kClose, kRename, kLink, kDelete };

// A fault that, instead of failing, ends the process at once with SIGKILL: a crash at a chosen
// point.
inline constexpr int kFaultKill = -9;

// What counts as one operation of a kind: kOpen, each TextFile::OpenRead and OpenAppend and
// each BinaryFile or RecordFile OpenRead; kCreate, each Create and CreateTemporaryBeside;
// kRead, each TextFile::ReadLine, ReadLineView or SkipToLineStartingWith, BinaryFile::Read and
// RecordFile::ReadNext (TextFile::Rewind counts as nothing); kWrite, each
// TextFile::WriteLine and Write and each BinaryFile::Write (not Flush); kSync, each Sync and
// SyncDirectoryOf; kClose, each Close; kRename, kLink and kDelete, each RenameFile, LinkFile and
// DeleteFile. CopyFileSynced counts one kOpen (the original), one kCreate (the copy), one kRead and
// one kWrite for each block of 64 KiB, one kSync and one kClose (the copy), and removes the copy
// when it fails. An injected fault fails that call alone, before it acts: a failed write writes
// nothing, as on a full disk, and the file stays usable. A failed Close still closes the file
// (writing what its buffer holds) and returns the injected error.

// From now on, the `nth` (1-based) operation of kind `op` fails with `dosError` (or, with
// kFaultKill, kills the process). Counting starts at this call. Several faults may be armed.
void InjectFault(FaultOp op, int nth, int dosError);
void ClearFaults();

// Arms faults from a text such as "write:3:101,rename:1:5,close:2:kill" (the form of the
// environment variable DOS_FAULTS, read by InitPlatform). Returns false for malformed text and
// arms nothing then.
bool ParseFaults(std::string_view text);

// Called by every operation of the layer before it acts. Returns the DOS error to fail with, or
// 0 to go on.
int CheckFault(FaultOp op);

}  // namespace platform

#endif  // PLATFORM_FAULT_H_
