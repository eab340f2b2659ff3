#ifndef TARNODB_SHOW_H_
#define TARNODB_SHOW_H_

#include <string>

namespace tarnodb {

struct Report;

// `tarnodb show DIR`: the hosts of DIR/HOSTS.DB, the active one marked; for the active host
// the files Kelvo and Dravo use, where each lies on this machine and whether it is there; then
// the forums of its FORUMS.DB. Every fault to mend goes to `report` as a problem.
void Show(const std::string& dir, Report* report);

}  // namespace tarnodb

#endif  // TARNODB_SHOW_H_
