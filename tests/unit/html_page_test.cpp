// Telling an HTML page from the service's own answers, and the line shown of it.
#include "text/html_page.h"

#include <gtest/gtest.h>

#include <string>

namespace marvolin {
namespace {

// A media type of text/html decides by itself: it is compared case-insensitively after trimming
// spaces and tabs, and parameters are ignored, but "text/htmlx" or text/html as a parameter value
// does not count. Otherwise the body must start with "<!doctype html" or "<html" in any case. Only
// spaces, tabs, CR, LF or form feeds may come before it, not a vertical tab or a byte-order mark.
TEST(HTMLPage, IsHTMLAnswer) {
  const struct {
    const char* contentType;
    std::string body;
    bool html;
  } cases[] = {
      // The media type alone decides, whatever the body.
      {"text/html", "{}", true},
      {"text/html; charset=utf-8", "Bad Gateway", true},
      {" TEXT/HTML ;charset=utf-8", "", true},
      {"\ttext/html\t", "", true},
      {"text/htmlx", "{}", false},
      {"text/plain; x=text/html", "{}", false},
      {"application/json", R"({"message":"m"})", false},
      {"", "", false},
      // The body's start decides for any other type.
      {"text/plain", "<!DOCTYPE html>\n<html></html>", true},
      {"", "<!doctype HTML>", true},
      {"", "<HTML lang=\"nl\">", true},
      {"application/json", " \t\r\n\f<html>", true},
      {"", "\v<html>", false},
      {"", "\xEF\xBB\xBF<html>", false},
      {"", "<!doctype xml>", false},
      {"", "<htm", false},
      {"", "<body><html>", false},
      {"", "x <html>", false},
      {"", R"({"message":"<html>"})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isHTMLAnswer(c.contentType, c.body), c.html) << c.contentType << " | " << c.body;
  }
}

// The content of the first <title> element is returned, with white-space runs, no-break spaces
// included, folded to one space and the ends trimmed. Tags and entities inside it stay as written.
// Without a closed, non-blank title the whole body is returned with its ends trimmed, and only
// runs containing a CR or LF are folded to one space.
TEST(HTMLPage, ErrorText) {
  const struct {
    const char* name;
    std::string body;
    std::string text;
  } cases[] = {
      {"title", "<html><head><title>502 Bad Gateway</title></head><body>x</body></html>",
       "502 Bad Gateway"},
      {"title white space folded", "<title>\n\t 503  Service\r\n\tUnavailable \u00A0</title>",
       "503 Service Unavailable"},
      {"tag in any case, with attributes", "<TITLE lang=\"en\" data-x='a>b'>Fout</Title>", "Fout"},
      {"self-closing look", "<title/>Fout</title>", "Fout"},
      {"first title wins", "<title>a</title><title>b</title>", "a"},
      {"entities and tags kept", "<title>Fout &amp; <b>meer</b></title>", "Fout &amp; <b>meer</b>"},
      {"a longer tag name is no title", "<titlebar>x</titlebar><title>echt</title>", "echt"},
      {"controls kept for the caller", "<title>a\x1B[2Jb</title>", "a\x1B[2Jb"},

      // Without a usable title: the page itself, line breaks folded.
      {"no title", "<html>\n  <body>\n    <h1>Bad  Gateway</h1>\n  </body>\r\n</html>\n",
       "<html> <body> <h1>Bad  Gateway</h1> </body> </html>"},
      {"empty title", "<title> \n </title>\n<h1>502</h1>", "<title> </title> <h1>502</h1>"},
      {"unclosed title", "<title>502 Bad\nGateway", "<title>502 Bad Gateway"},
      {"unfinished start tag", "<title lang=\"en", "<title lang=\"en"},
      {"runs without a line break kept", " \t<p>a \t b\u00A0\u00A0c</p>\t ",
       "<p>a \t b\u00A0\u00A0c</p>"},
      {"a run with CR alone folds", "a\t\r\tb", "a b"},
      {"only white space", " \r\n\t", ""},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(htmlErrorText(c.body), c.text) << c.name;
  }
}

}  // namespace
}  // namespace marvolin
