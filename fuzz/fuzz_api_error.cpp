// apiErrorMessage over any status, content type and body (the first three
// bytes of the input choose the first two): the message is one line,
// "HTTP <status>: " and a text without control characters that shows at
// most 500 bytes of what the service sent, then "…" when it was cut.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/api_error.h"
#include "json_reference.h"

namespace {

// Control characters in the shown text: C0, DEL, and C1 as UTF-8.
bool holdsControl(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// The fewest bytes of text that could show as `shown`: a control character
// shows as two bytes ("^J"), a C1 control character as U+FFFD (three bytes
// for two).
std::size_t fewestSourceBytes(std::string_view shown) {
  std::size_t count = shown.size();
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
    const char next = shown[i + 1];
    if (shown[i] == '^' && ((next >= '@' && next <= '_') || next == '?')) {
      --count;
      ++i;
    } else if (shown.substr(i, 3) == "\xEF\xBF\xBD") {
      --count;
      i += 2;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view types[] = {"", "application/json", "text/html; charset=utf-8",
                                               " Text/HTML ", "text/plain"};
  if (size < 3) return 0;
  const std::string_view contentType = types[data[0] % std::size(types)];
  const int status = static_cast<std::int16_t>(data[1] | data[2] << 8);
  const std::string_view body(reinterpret_cast<const char*>(data) + 3, size - 3);

  const std::string message = marvolin::apiErrorMessage(status, body, contentType);
  const std::string prefix = "HTTP " + std::to_string(status) + ": ";
  FUZZ_CHECK(message.compare(0, prefix.size(), prefix) == 0);
  FUZZ_CHECK(message.find_first_of("\r\n") == std::string::npos);
  std::string_view shown = std::string_view(message).substr(prefix.size());
  FUZZ_CHECK(!holdsControl(shown));
  if (shown.ends_with("\u2026")) shown.remove_suffix(std::string_view("\u2026").size());
  FUZZ_CHECK(fewestSourceBytes(shown) <= 500);
  return 0;
}
