#ifndef PGP_STATUS_H_
#define PGP_STATUS_H_

#include <string>
#include <utility>

namespace pgp {

// The outcome of an operation: success, or a failure with a one-line reason meant for the user
// (no "pgp:" prefix, no line end).
class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

}  // namespace pgp

#endif  // PGP_STATUS_H_
