/*
 * Serializes the users of one home through an exclusive flock, polling while patience lasts and
 * then blocking after one call of the callback, and hands the descriptor to an object whose
 * destructor closes it and so drops the lock.
 */
#include "pgp/home_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>

namespace pgp {

Status HomeLock::Acquire(const std::string& home, int patienceMilliseconds,
                         const std::function<void()>& waiting, std::unique_ptr<HomeLock>* lock) {
  const std::string path = home + "/" + kLockFileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error("cannot open the lock file " + path + ": " + strerror(errno));
  const auto patience =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMilliseconds);
  bool told = false;
  for (;;) {
    if (!told && std::chrono::steady_clock::now() >= patience) {
      // Out of patience: say so once, then wait without polling.
      told = true;
      if (waiting) waiting();
    }
    if (flock(fd, told ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) break;
    // A signal can end the blocking call early; the loop then tries again, and `told` keeps the
    // callback from running twice.
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && !told) {
      usleep(5000);
      continue;
    }
    // Taken before close, which may change errno.
    const std::string why = strerror(errno);
    close(fd);
    return Status::Error("cannot lock " + path + ": " + why);
  }
  lock->reset(new HomeLock(fd));
  return Status::Ok();
}

HomeLock::~HomeLock() { close(fd_); }

}  // namespace pgp
