/*
 * Helpers for HTTP header lines of the form "Name: value": matching a line's name without regard
 * to case, and trimming blanks.
 */
#include "api/header_lines.h"

#include "text/ascii.h"

namespace marvolin {

// For name "Accept", "accept: x" matches. "Accept-Encoding: y" does not, because its character at
// index 6 is '-'. The bare "Accept" fails the size test.
bool isHeader(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         equalFoldASCII(line.substr(0, name.size()), name);
}

std::string_view trimmedBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Stops at the first matching line; no headers gives false.
bool hasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const auto& line : headers) {
    if (isHeader(line, name)) return true;
  }
  return false;
}

}  // namespace marvolin
