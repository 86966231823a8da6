#include "api/answer_checks.h"

#include "error.h"
#include "text/html_page.h"
#include "text/url_parts.h"

namespace marvolin {

void throwAnswerError(const httpOutcome& outcome, std::string body) {
  std::string note;
  if (outcome.status == 401 && !outcome.keyWithheldFrom.empty()) {
    note = " (API-key niet meegestuurd naar " + outcome.keyWithheldFrom + " na doorverwijzing)";
  }
  throw apiError(outcome.status, std::move(body), outcome.contentType, std::move(note));
}

void refuseHTMLAnswer(const httpOutcome& outcome, std::string_view body) {
  // A 3xx answer that was not followed (no Location, 304) is no page in
  // place of the answer: it is printed as it came.
  if (outcome.status < 200 || outcome.status > 299) return;
  if (!isHTMLAnswer(outcome.contentType, body)) return;
  throw Error("onverwacht antwoord: HTML in plaats van JSON (HTTP " +
              std::to_string(outcome.status) + " van " + std::string(hostWithPortOf(outcome.url)) +
              ")");
}

}  // namespace marvolin
