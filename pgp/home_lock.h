#ifndef PGP_HOME_LOCK_H_
#define PGP_HOME_LOCK_H_

#include <functional>
#include <memory>
#include <string>

#include "pgp/status.h"

namespace pgp {

// The lock file of a GnuPG home, made readable by the user alone when missing.
inline constexpr char kLockFileName[] = "PGP.LCK";

// Runs of pgp that use one home take turns: each holds an exclusive lock on the home's lock
// file (flock) for the whole run, since gpg and the agent of one home are not made to serve
// two runs at once, and one run stops the agent that the other is using. The lock goes with
// the object, or with the process; no child inherits it.
class HomeLock {
 public:
  // Waits as long as another run holds the lock. When that takes longer than
  // `patienceMilliseconds`, `waiting` is called once, so the user learns why nothing happens.
  static Status Acquire(const std::string& home, int patienceMilliseconds,
                        const std::function<void()>& waiting, std::unique_ptr<HomeLock>* lock);
  ~HomeLock();
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

 private:
  explicit HomeLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pgp

#endif  // PGP_HOME_LOCK_H_
