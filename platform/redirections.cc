/*
 * Opens the files named by the redirection operators in a token list and hands their descriptors
 * to the caller. Each operator takes the next word as its target, which is mapped to a host path,
 * opened according to the operator and moved above the standard descriptors. A failure ends the
 * walk at once; files made before it stay.
 */
#include "platform/redirections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/paths.h"

namespace platform::internal {
namespace {

int CreateFresh(const std::string& hostPath) {
  if (CheckFault(FaultOp::kCreate) != kOk) return -1;
  // unlink removes a link itself, not what it points to. Should the name reappear before the open,
  // O_EXCL makes that fail.
  if (unlink(hostPath.c_str()) != 0 && errno != ENOENT) return -1;
  return open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int OpenAppend(const std::string& hostPath) {
  if (CheckFault(FaultOp::kOpen) != kOk) return -1;
  // O_NONBLOCK keeps a FIFO of that name from stalling the run; it is no regular file anyway.
  int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info;
    // Checked on the open descriptor, so the answer holds for the very file written to. F_SETFL
    // then drops O_NONBLOCK.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        fcntl(fd, F_SETFL, O_WRONLY | O_APPEND) == 0) {
      return fd;
    }
    close(fd);
  }
  return CreateFresh(hostPath);
}

int OpenInput(const std::string& hostPath) {
  if (CheckFault(FaultOp::kOpen) != kOk) return -1;
  return open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
}

int OpenTarget(TokenKind kind, const std::string& hostPath) {
  switch (kind) {
    case TokenKind::kInput:
      return OpenInput(hostPath);
    case TokenKind::kOutput:
      return CreateFresh(hostPath);
    case TokenKind::kAppend:
      return OpenAppend(hostPath);
    case TokenKind::kWord:
      break;
  }
  return -1;
}

}  // namespace

bool OpenRedirections(const std::vector<Token>& tokens, Redirections* redirections) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == TokenKind::kWord) continue;
    if (i + 1 >= tokens.size() || tokens[i + 1].kind != TokenKind::kWord) return false;
    std::string hostPath;
    if (ToHostPath(tokens[i + 1].text, &hostPath) != kOk || hostPath.empty()) return false;
    int fd = AboveStandard(OpenTarget(tokens[i].kind, hostPath));
    if (fd < 0) return false;
    ScopedFd& slot =
        tokens[i].kind == TokenKind::kInput ? redirections->input : redirections->output;
    // With "> a > b" both files are made and the slot ends up with b.
    slot.Reset(fd);
    ++i;
  }
  return true;
}

int AboveStandard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  // close may change errno, so the value from fcntl is kept.
  int err = errno;
  close(fd);
  errno = err;
  return moved;
}

}  // namespace platform::internal
