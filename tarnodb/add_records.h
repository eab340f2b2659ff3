#ifndef TARNODB_ADD_RECORDS_H_
#define TARNODB_ADD_RECORDS_H_

#include <string>
#include <vector>

namespace tarnodb {

struct Report;

// `tarnodb add-host DIR ...` and `tarnodb add-forum HOSTDIR ...` (`args` from the command
// on): appends one record to DIR/HOSTS.DB or HOSTDIR/FORUMS.DB, made when missing; with
// add-host's --active every other host's active flag is cleared. A file that ends in part of
// a record is left as it is. Returns kOk, kProblem (the file could not be read or written, or
// is damaged) or kUsage (the command line is wrong, and nothing was written).
int AddHost(const std::vector<std::string>& args, Report* report);
int AddForum(const std::vector<std::string>& args, Report* report);

}  // namespace tarnodb

#endif  // TARNODB_ADD_RECORDS_H_
