#include <windows.h>

#include "platform/environment.h"
#include "platform/wide_text.h"

namespace marvolin {

// Read through the wide-character call: the narrow environment holds the
// values in the system's ANSI code page, which cannot show every character.
std::string environmentValue(const char* name) {
  const std::wstring wideName = wideFrom(name);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};  // unset, or set and empty
    if (length < value.size()) {
      value.resize(length);
      return utf8From(value);
    }
    value.resize(length);  // too small: `length` counts the terminating zero
  }
}

}  // namespace marvolin
