#include "text/shown_text.h"

#include "text/utf8.h"

namespace marvolin {
namespace {

// "^@" to "^_" for 0x00 to 0x1F, then "^?" for DEL.
constexpr std::string_view kCaretForms =
    "^@^A^B^C^D^E^F^G^H^I^J^K^L^M^N^O^P^Q^R^S^T^U^V^W^X^Y^Z^[^\\^]^^^_^?";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

std::string_view shownForm(char32_t c) {
  if (c < 0x20) return kCaretForms.substr(2 * c, 2);
  if (c == 0x7F) return kCaretForms.substr(2 * 0x20, 2);
  if (c >= 0x80 && c <= 0x9F) return kReplacement;
  // The bidirectional embeddings, overrides and isolates: they reorder what
  // follows them on the screen, so that shown text could read as other text.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) return kReplacement;
  return {};
}

std::string shownText(std::string_view text) {
  std::string shown;
  std::size_t done = 0;  // bytes of `text` already in `shown`
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8Step step = decodeUTF8(text, pos);
    const std::string_view form = step.valid ? shownForm(step.codePoint) : std::string_view();
    if (!form.empty()) {
      if (shown.empty()) shown.reserve(text.size() + 16);
      shown.append(text.substr(done, pos - done));
      shown.append(form);
      done = pos + step.length;
    }
    pos += step.length;
  }
  if (done == 0) return std::string(text);
  shown.append(text.substr(done));
  return shown;
}

}  // namespace marvolin
