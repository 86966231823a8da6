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
  if (!isHTMLAnswer(outcome.contentType, body)) return;
  throw Error("onverwacht antwoord: HTML in plaats van JSON (HTTP " +
              std::to_string(outcome.status) + " van " + std::string(hostWithPortOf(outcome.url)) +
              ")");
}

}  // namespace marvolin
