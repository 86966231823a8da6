#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// Whether an answer is an HTML page rather than what the service means to
// send: the Content-Type's media type (before any ';', trimmed, any letter
// case) is text/html, or the body begins, after white space (space, tab, CR,
// LF, form feed), with "<!doctype html" or "<html" in any letter case.
// Proxies and load balancers answer this way when the service is not reached.
bool isHTMLAnswer(std::string_view contentType, std::string_view body);

// The one line worth showing of an HTML page: the text of its first <title>
// element (tag name in any letter case, attributes allowed, up to "</title"),
// trimmed, with every run of white space folded to one space. A page without
// a title, with an unclosed one or one of only white space gives the body
// itself, trimmed, with every run of white space that holds a line break
// folded to one space. Entities stay as they are written.
std::string htmlErrorText(std::string_view body);

}  // namespace marvolin
