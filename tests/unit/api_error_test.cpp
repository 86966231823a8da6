// The one-line message condensed from an error answer of the service.
#include <gtest/gtest.h>

#include "api/api_error.h"

namespace marvolin {
namespace {

// One table row: the name is streamed into a failing expectation so the row can be found, status
// and body go to apiErrorMessage, and message is the exact text expected back.
struct Case {
  const char* name;
  int status;
  std::string body;
  std::string message;
};

// U+2026 written as UTF-8, so it adds three bytes after a cut, and a cut result is the 500 kept
// bytes plus these three.
const std::string kEllipsis = "\u2026";

TEST(APIError, Messages) {
  // 600 bytes is 100 over the limit, so the expected text is the first 500 bytes followed by the
  // ellipsis.
  const std::string long600(600, 'm');
  // 10001 nested arrays, one level over the limit; being 20002 bytes, its fallback is cut as well.
  const std::string deep = std::string(10001, '[') + std::string(10001, ']');
  // The outer object plus 9999 arrays makes 10000 levels, the deepest that still parses, so the
  // message "m" comes through and the arrays under "x" are ignored.
  const std::string deepOK =
      R"({"message":"m","x":)" + std::string(9999, '[') + std::string(9999, ']') + "}";
  // The outer object plus 10000 arrays makes 10001 levels, so parsing fails and the raw body is
  // shown, cut at 500 bytes.
  const std::string deepBad =
      R"({"message":"m","x":)" + std::string(10000, '[') + std::string(10000, ']') + "}";
  // From the rows below: fields come sorted by bytes and are joined by " | ", a field's complaints
  // keep their sent order and are joined by "; ", and the list goes in parentheses after the
  // message. Any other shape shows the trimmed body. The 500-byte cut applies to the text after
  // "HTTP n: ", e.g. 495 bytes of message plus " (vel" make exactly 500. Control characters are
  // turned into caret form only after the cut.
  const Case cases[] = {
      // The worked examples.
      {"fields sorted, complaints joined", 422,
       R"({"message":"Ongeldige invoer","errors":{"zip":["verplicht","te kort"],"city":["verplicht"]}})",
       "HTTP 422: Ongeldige invoer (city: verplicht | zip: verplicht; te kort)"},
      {"message only", 401, R"({"message":"Unauthenticated"})", "HTTP 401: Unauthenticated"},
      {"plain text trimmed", 500, "Internal Server Error\n", "HTTP 500: Internal Server Error"},
      {"empty body", 404, "", "HTTP 404: "},
      {"errors without message", 400, "  {\"errors\":{\"a\":[\"b\"]}}\n",
       R"(HTTP 400: {"errors":{"a":["b"]}})"},
      {"long message cut", 422, R"({"message":")" + long600 + R"("})",
       "HTTP 422: " + long600.substr(0, 500) + kEllipsis},

      // Shapes of the field complaints.
      {"bytes order: upper case first", 422,
       R"({"message":"m","errors":{"city":["c"],"Zip":["z"]}})", "HTTP 422: m (Zip: z | city: c)"},
      {"empty errors object", 422, R"({"message":"m","errors":{}})", "HTTP 422: m"},
      {"field with empty list", 422, R"({"message":"m","errors":{"a":[],"b":["x"]}})",
       "HTTP 422: m (a:  | b: x)"},
      {"complaints keep their order", 422, R"({"message":"m","errors":{"a":["z","a","m"]}})",
       "HTTP 422: m (a: z; a; m)"},
      {"other members ignored", 422,
       R"({"status":1,"message":"m","data":{"x":[1,{"y":null}]},"errors":{"a":["b"]}})",
       "HTTP 422: m (a: b)"},
      {"message kept as sent", 400, R"({"message":"  twee  spaties \u00e9 "})",
       "HTTP 400:   twee  spaties \xC3\xA9 "},

      // Bodies that are not the error shape fall back to the trimmed body.
      {"array", 400, " [1,2] ", "HTTP 400: [1,2]"},
      {"string", 400, R"("tekst")", R"(HTTP 400: "tekst")"},
      {"complaint as single string", 422, R"({"message":"m","errors":{"a":"verplicht"}})",
       R"(HTTP 422: {"message":"m","errors":{"a":"verplicht"}})"},
      {"list directly under errors", 422, R"({"message":"m","errors":["a"]})",
       R"(HTTP 422: {"message":"m","errors":["a"]})"},
      {"message of another type", 400, R"({"message":5})", R"(HTTP 400: {"message":5})"},
      {"complaint of another type", 422, R"({"message":"m","errors":{"a":[1]}})",
       R"(HTTP 422: {"message":"m","errors":{"a":[1]}})"},
      {"empty message", 400, R"({"message":"","errors":{"a":["b"]}})",
       R"(HTTP 400: {"message":"","errors":{"a":["b"]}})"},
      {"not JSON at all", 502, "\t<html>Bad Gateway</html>\r\n",
       "HTTP 502: <html>Bad Gateway</html>"},
      {"trailing garbage", 400, R"({"message":"m"} x)", R"(HTTP 400: {"message":"m"} x)"},
      {"unicode white space trimmed", 400, "\xC2\xA0 tekst\xE3\x80\x80", "HTTP 400: tekst"},
      {"byte-order mark is not JSON", 400, "\xEF\xBB\xBF{\"message\":\"m\"}",
       "HTTP 400: \xEF\xBB\xBF{\"message\":\"m\"}"},

      // What a lenient decoder makes of null, letter case and repeats.
      {"null message is missing", 400, R"({"message":null})", R"(HTTP 400: {"message":null})"},
      {"null errors is missing", 422, R"({"message":"m","errors":null})", "HTTP 422: m"},
      {"null list is empty", 422, R"({"message":"m","errors":{"a":null}})", "HTTP 422: m (a: )"},
      {"null complaint is empty", 422, R"({"message":"m","errors":{"a":[null,"x"]}})",
       "HTTP 422: m (a: ; x)"},
      {"null body", 400, "null", "HTTP 400: null"},
      {"key letter case", 422, R"({"Message":"m","ERRORS":{"a":["b"]}})", "HTTP 422: m (a: b)"},
      {"later member wins", 400, R"({"message":"a","message":"b"})", "HTTP 400: b"},
      {"later member of any case wins, errors add up", 422,
       R"({"message":"a","errors":{"x":["1"]},"Errors":{"y":["2"]},"MESSAGE":"b"})",
       "HTTP 422: b (x: 1 | y: 2)"},
      {"invalid UTF-8 in message", 400, "{\"message\":\"a\xFF\"}", "HTTP 400: a\xEF\xBF\xBD"},

      // The 500-byte cut.
      {"exactly 500 bytes stays", 400, std::string(500, 'x'), "HTTP 400: " + std::string(500, 'x')},
      {"501 bytes cut", 400, std::string(501, 'x'),
       "HTTP 400: " + std::string(500, 'x') + kEllipsis},
      {"cut inside the field complaints", 422,
       R"({"message":")" + std::string(495, 'm') + R"(","errors":{"veld":["fout"]}})",
       "HTTP 422: " + std::string(495, 'm') + " (vel" + kEllipsis},
      {"cut may split a character", 400, std::string(499, 'x') + "\xC3\xA9",
       "HTTP 400: " + std::string(499, 'x') + "\xC3" + kEllipsis},

      // Control characters are shown, after the cut.
      {"escape and line break in message", 400, R"({"message":"a\u001b[2J\nb\u0085"})",
       "HTTP 400: a^[[2J^Jb\uFFFD"},
      {"controls in complaints", 422, R"({"message":"m","errors":{"a\tb":["\u007f"]}})",
       "HTTP 422: m (a^Ib: ^?)"},
      {"controls inside a plain body", 502, "\x1B]0;titel\x07\r\nBad Gateway\n",
       "HTTP 502: ^[]0;titel^G^M^JBad Gateway"},
      {"cut counts the bytes sent, not the ones shown", 400, std::string(499, 'x') + "\x1B\x1B",
       "HTTP 400: " + std::string(499, 'x') + "^[" + kEllipsis},

      // Depth limit.
      {"10000 levels are fine", 400, deepOK, "HTTP 400: m"},
      {"10001 levels are not JSON", 400, deepBad,
       "HTTP 400: " + deepBad.substr(0, 500) + kEllipsis},
      {"deep array", 400, deep, "HTTP 400: " + deep.substr(0, 500) + kEllipsis},
  };
  // Every row is checked even after one fails, because EXPECT_EQ does not stop the test.
  for (const auto& c : cases) {
    EXPECT_EQ(apiErrorMessage(c.status, c.body), c.message) << c.name;
  }
}

// Pages from a proxy or load balancer in front of the service.
TEST(APIError, HTMLPages) {
  // Each "a\n\t" folds to "a ", so 300 repeats shown are 599 bytes once the final space is
  // trimmed. The first 500 bytes are 250 repeats of "a ", which is longShown.
  std::string longTitle;
  for (int i = 0; i < 300; ++i) longTitle += "a\n\t";
  std::string longShown;
  for (int i = 0; i < 250; ++i) longShown += "a ";
  // Same as the table above, plus the content type that is passed as a third argument.
  const struct {
    const char* name;
    int status;
    std::string contentType;
    std::string body;
    std::string message;
  } cases[] = {
      {"title", 502, "text/html",
       "<!DOCTYPE html>\n<html>\n<head>\n<TITLE class=\"t\">\n\t502 Bad\r\n\tGateway\n</TiTlE>"
       "\n</head>\n<body><h1>502</h1></body>\n</html>\n",
       "HTTP 502: 502 Bad Gateway"},
      {"no title: the page folded", 503, "",
       "<html>\r\n<body>\r\n  <h1>Service  Unavailable</h1>\r\n</body>\r\n</html>\r\n",
       "HTTP 503: <html> <body> <h1>Service  Unavailable</h1> </body> </html>"},
      {"type says HTML, body does not", 403, "text/html; charset=utf-8",
       "\n<h1>Forbidden</h1>\n<p>Geen toegang</p>\n",
       "HTTP 403: <h1>Forbidden</h1> <p>Geen toegang</p>"},
      {"JSON sent as HTML is not condensed", 400, "Text/HTML",
       R"({"message":"m","errors":{"a":["b"]}})",
       R"(HTTP 400: {"message":"m","errors":{"a":["b"]}})"},
      {"body says HTML, type does not", 503, "text/plain",
       "<!DOCTYPE html><html><title>Onderhoud</title></html>", "HTTP 503: Onderhoud"},
      {"JSON still condensed", 422, "application/json",
       R"({"message":"Ongeldige invoer","errors":{"zip":["verplicht"]}})",
       "HTTP 422: Ongeldige invoer (zip: verplicht)"},
      {"long title cut after folding", 504, "text/html", "<title>" + longTitle + "</title>",
       "HTTP 504: " + longShown + kEllipsis},
      {"controls in the title shown", 500, "text/html",
       "<title>a\x1B]0;x\x07"
       "b</title>",
       "HTTP 500: a^[]0;x^Gb"},
  };
  // The rows show a title found in any letter case and its white space folded to single spaces.
  // Without a title, the whole page is folded. A JSON body is not condensed when the type names
  // HTML, and an HTML body is recognised whatever the type says.
  for (const auto& c : cases) {
    EXPECT_EQ(apiErrorMessage(c.status, c.body, c.contentType), c.message) << c.name;
  }
}

// apiError builds the same message as apiErrorMessage and appends the note after it. It also keeps
// the status and the body exactly as given.
TEST(APIError, KeepsStatusAndBodyAndAppendsTheNote) {
  const std::string page = "<html><title>Moved</title></html>";
  const std::string note = " (API-key niet meegestuurd naar example.org na doorverwijzing)";
  const apiError withNote(401, page, "text/html", note);
  EXPECT_EQ(withNote.message(), "HTTP 401: Moved" + note);
  EXPECT_EQ(withNote.status(), 401);
  EXPECT_EQ(withNote.body(), page);

  // The note is the caller's own text and is not put in shown form.
  EXPECT_EQ(apiError(401, R"({"message":"Unauthenticated"})", {}, "\t(x)").message(),
            "HTTP 401: Unauthenticated\t(x)");
  // With only status and body given, the content type and note are left out, and the result
  // matches the plain message.
  EXPECT_EQ(apiError(404, "Not Found\n").message(), "HTTP 404: Not Found");
}

}  // namespace
}  // namespace marvolin
