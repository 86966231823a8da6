#include "text/clip.h"

namespace marvolin {
namespace {

bool continuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A character is at most 4 bytes: a cut never moves further than 3 bytes, so
// that invalid UTF-8 (a long run of continuation bytes) is still cut near the
// limit.
constexpr std::size_t kMaxBoundarySteps = 3;

}  // namespace

std::string clipped(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  for (std::size_t step = 0; step < kMaxBoundarySteps && end > 0 && continuationByte(text[end]);
       ++step) {
    --end;
  }
  return std::string(text.substr(0, end)) + "\u2026";
}

std::string clippedFront(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t start = text.size() - limit;
  for (std::size_t step = 0;
       step < kMaxBoundarySteps && start < text.size() && continuationByte(text[start]); ++step) {
    ++start;
  }
  return "\u2026" + std::string(text.substr(start));
}

}  // namespace marvolin
