#ifndef COMMON_RECORDS_TESTING_H_
#define COMMON_RECORDS_TESTING_H_

// For tests: records printed field by field, so that a failed comparison of two records names
// the field that differs.

#include <ostream>

#include "common/records.h"

namespace common {

inline void PrintTo(const HostRecord& host, std::ostream* out) {
  *out << "{active " << host.active << ", userName \"" << host.userName << "\", accountId \""
       << host.accountId << "\", directory \"" << host.directory << "\", saveOutbox "
       << host.saveOutbox << ", outboxFile \"" << host.outboxFile << "\"}";
}

inline void PrintTo(const ForumRecord& forum, std::ostream* out) {
  *out << "{name \"" << forum.name << "\", active " << forum.active << ", directory \""
       << forum.directory << "\", saveOutbox " << forum.saveOutbox << ", outboxFile \""
       << forum.outboxFile << "\"}";
}

}  // namespace common

#endif  // COMMON_RECORDS_TESTING_H_
