#ifndef PLATFORM_DOS_ERROR_H_
#define PLATFORM_DOS_ERROR_H_

#include <string_view>

namespace platform {

// DOS error numbers, the result codes of every operation of this layer.
inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidHandle = 6;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kBadFormat = 11;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kDiskRead = 100;
inline constexpr int kDiskWrite = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;
inline constexpr int kWriteProtected = 150;

enum class IoDirection { kRead, kWrite, kOther };

// The one place where errno becomes a DOS error number. `hostPath`, when given, tells ENOENT
// apart: 3 when a directory on the way to it is missing, else 2.
int DosErrorFromErrno(int err, IoDirection direction = IoDirection::kOther,
                      std::string_view hostPath = {});

}  // namespace platform

#endif  // PLATFORM_DOS_ERROR_H_
