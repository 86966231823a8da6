#include "text/html_page.h"

#include <optional>

#include "text/ascii.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// White space before a page's first tag.
constexpr bool isPageSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// Whether `text` starts with `prefix`, ignoring ASCII letter case.
bool startsWithFold(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalFoldASCII(text.substr(0, prefix.size()), prefix);
}

// The first position at or after `from` where `needle` occurs, ignoring ASCII
// letter case; npos when it does not.
std::size_t findFold(std::string_view text, std::string_view needle, std::size_t from) {
  for (std::size_t pos = from; pos + needle.size() <= text.size(); ++pos) {
    if (startsWithFold(text.substr(pos), needle)) return pos;
  }
  return std::string_view::npos;
}

// The contents of the first <title> element, or nothing when the page has no
// closed one. The tag name must end where the name "title" does, so that
// <titlebar> is no title; quoted attribute values may hold '>'.
std::optional<std::string_view> titleContents(std::string_view page) {
  constexpr std::string_view open = "<title";
  for (std::size_t start = findFold(page, open, 0); start != std::string_view::npos;
       start = findFold(page, open, start + 1)) {
    std::size_t pos = start + open.size();
    if (pos < page.size() && page[pos] != '>' && page[pos] != '/' && !isPageSpace(page[pos])) {
      continue;
    }
    char quote = 0;
    for (; pos < page.size(); ++pos) {
      const char c = page[pos];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (pos >= page.size()) return std::nullopt;
    const std::size_t begin = pos + 1;
    const std::size_t end = findFold(page, "</title", begin);
    if (end == std::string_view::npos) return std::nullopt;
    return page.substr(begin, end - begin);
  }
  return std::nullopt;
}

// The text with surrounding white space removed and runs of white space inside
// folded to one space; with `onlyLineBreaks`, only the runs that hold a line
// break are folded and the others kept as they are.
std::string foldSpace(std::string_view text, bool onlyLineBreaks) {
  text = trimSpace(text);
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    utf8Step step = decodeUTF8(text, pos);
    if (!step.valid || !isUnicodeSpace(step.codePoint)) {
      folded.append(text, pos, step.length);
      pos += step.length;
      continue;
    }
    // A run of white space; trimmed text never ends in one.
    const std::size_t runStart = pos;
    bool lineBreak = false;
    while (pos < text.size() && (step = decodeUTF8(text, pos)).valid &&
           isUnicodeSpace(step.codePoint)) {
      lineBreak = lineBreak || text[pos] == '\n' || text[pos] == '\r';
      pos += step.length;
    }
    if (onlyLineBreaks && !lineBreak) {
      folded.append(text, runStart, pos - runStart);
    } else {
      folded += ' ';
    }
  }
  return folded;
}

}  // namespace

bool isHTMLAnswer(std::string_view contentType, std::string_view body) {
  std::string_view mediaType = contentType.substr(0, contentType.find(';'));
  while (!mediaType.empty() && isPageSpace(mediaType.front())) mediaType.remove_prefix(1);
  while (!mediaType.empty() && isPageSpace(mediaType.back())) mediaType.remove_suffix(1);
  if (equalFoldASCII(mediaType, "text/html")) return true;

  std::size_t start = 0;
  while (start < body.size() && isPageSpace(body[start])) ++start;
  body.remove_prefix(start);
  return startsWithFold(body, "<!doctype html") || startsWithFold(body, "<html");
}

std::string htmlErrorText(std::string_view body) {
  if (const std::optional<std::string_view> title = titleContents(body)) {
    std::string text = foldSpace(*title, false);
    if (!text.empty()) return text;
  }
  return foldSpace(body, true);
}

}  // namespace marvolin
