/*
 * Splits a message's header line at kFieldSeparator and tells by the first field whether a line
 * starts a message. Text in front of the first separator belongs to no field, and a missing field
 * reads the same as an empty one.
 */
#include "kelvo/mail_format.h"

namespace kelvo {

std::string GetHeaderField(std::string_view headerLine, int n) {
  size_t start = 0;
  for (int counted = 0; counted < n; ++counted) {
    size_t separator = headerLine.find(kFieldSeparator, start);
    if (separator == std::string_view::npos) return {};
    start = separator + 1;
  }
  size_t end = headerLine.find(kFieldSeparator, start);
  return std::string(
      headerLine.substr(start, end == std::string_view::npos ? end : end - start));
}

void SplitHeaderFields(std::string_view line, HeaderFields* fields) {
  std::string* parts[] = {&fields->type, &fields->flags, &fields->to, &fields->subject,
                          &fields->section};
  // Field n runs from the n-th separator to the next.
  size_t separator = line.find(kFieldSeparator);
  // Once the separators run out, the remaining fields are cleared, so a reused HeaderFields keeps
  // nothing from an earlier line.
  for (std::string* field : parts) {
    if (separator == std::string_view::npos) {
      field->clear();
      continue;
    }
    size_t next = line.find(kFieldSeparator, separator + 1);
    field->assign(
        line.substr(separator + 1, next == std::string_view::npos ? next : next - separator - 1));
    separator = next;
  }
}

bool IsHeaderLine(std::string_view line) {
  size_t separator = line.find(kFieldSeparator);
  if (separator == std::string_view::npos) return false;
  std::string_view type = line.substr(separator + 1);
  // The blank after "REP" is part of the test: "COMMENT" passes, "REPLY" does not.
  return type.starts_with("MAIL") || type.starts_with("COM") || type.starts_with("REP ") ||
         type.starts_with("UPL");
}

}  // namespace kelvo
