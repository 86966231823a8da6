#include "api/client.h"

#include <algorithm>
#include <cstdint>

#include "api/answer_checks.h"
#include "api/api_error.h"
#include "api/body_source.h"
#include "api/http_session.h"
#include "api/service_headers.h"
#include "error.h"
#include "json/json_write.h"
#include "platform/memory.h"
#include "platform/output_file.h"
#include "platform/stdio.h"

namespace marvolin {
namespace {

// Room reserved ahead of the bytes of an answer at most: a length the server
// announces is only its word, the string grows as more bytes really arrive.
constexpr std::int64_t kReservedAnswerBytes = 64 * 1024 * 1024;

// An answer held in memory ends here: a server that never stops talking
// fills neither the memory nor the swap.
constexpr std::size_t kMaxAnswerBytes = std::size_t{256} * 1024 * 1024;

// The trace shows at most this many bytes of a request body.
constexpr std::size_t kTracedBodyBytes = 2000;

// An error answer to a download keeps at most this much of its body.
constexpr std::size_t kErrorBodyBytes = 4096;

// The body's files, too, are read for it: their start is shown as it is sent.
void traceRequest(std::string_view method, std::string_view url, const bodySource* body) {
  std::string text = "> " + std::string(method) + " " + std::string(url) + "\n";
  if (body != nullptr) {
    text += "> body: ";
    text += body->head(kTracedBodyBytes);
    if (body->size() > kTracedBodyBytes) text += "\u2026";
    text += "\n";
  }
  writeErr(text);
}

}  // namespace

client::client(clientOptions options)
    : options_(std::move(options)), http_(std::make_unique<httpSession>(options_.timeLimit)) {}

client::~client() = default;
client::client(client&&) noexcept = default;
client& client::operator=(client&&) noexcept = default;

std::string client::do_(std::string_view method, std::string_view path, const queryValues& query,
                        std::optional<std::string_view> body) {
  std::string url = options_.baseURL + std::string(path);
  if (const std::string encoded = encodeQuery(query); !encoded.empty()) url += "?" + encoded;
  const bodySource content = bodySource::borrowing(body.value_or(""));
  return send(call{method, std::move(url), body ? &content : nullptr});
}

std::string client::raw(std::string_view method, std::string_view path,
                        std::optional<std::string_view> body) {
  const bodySource content = bodySource::borrowing(body.value_or(""));
  return send(call{method, options_.baseURL + std::string(path), body ? &content : nullptr, false});
}

std::string client::upload(std::string_view path, const bodySource& body) {
  return send(call{"POST", options_.baseURL + std::string(path), &body, true, true});
}

std::string client::get(std::string_view path, const queryValues& query) {
  return do_("GET", path, query);
}

std::string client::post(std::string_view path, const nlohmann::json& value) {
  const std::string body = encodeJSON(value);
  return do_("POST", path, {}, body);
}

std::string client::delete_(std::string_view path) { return do_("DELETE", path); }

std::string client::send(const call& c) {
  httpSession& session = *http_;
  httpRequest request{c.method, c.url, apiHeaders(options_.key, c.body != nullptr), c.body};
  if (c.carriesFiles) {
    request.limit = limitKind::stall;
    request.showProgress = true;
  }
  httpSession::checkRequest(c.method, c.url);
  if (options_.verbose) traceRequest(c.method, c.url, c.body);

  std::string answer;
  const httpOutcome outcome = session.perform(request, [&](int, std::string_view chunk) {
    // Room for the announced body at once (up to a bound): large list answers
    // are not copied again and again as they grow.
    if (answer.empty()) {
      const std::int64_t announced = session.announcedLength();
      if (announced > 0) {
        answer.reserve(static_cast<std::size_t>(std::min(announced, kReservedAnswerBytes)));
        preferLargePages(answer.data(), answer.capacity());
      }
    }
    if (chunk.size() > kMaxAnswerBytes - answer.size()) {
      throw Error(std::string("antwoord groter dan 256 MiB") +
                  (c.jsonAnswer ? "" : "; sla het op met -o"));
    }
    answer += chunk;
    return true;
  });
  outcome.throwIfFailed();

  if (options_.verbose) {
    writeErr("< HTTP " + std::to_string(outcome.status) + " (" + std::to_string(answer.size()) +
             " bytes)\n");
  }
  if (outcome.status >= 400) throwAnswerError(outcome, std::move(answer));
  if (c.jsonAnswer) refuseHTMLAnswer(outcome, answer);
  return answer;
}

downloaded client::download(std::string_view path, const std::string& outPath) {
  const std::string url = options_.baseURL + std::string(path);
  httpSession& session = *http_;
  httpRequest request{"GET", url, downloadHeaders(options_.key), nullptr};
  request.limit = limitKind::stall;
  httpSession::checkRequest("GET", url);
  if (options_.verbose) writeErr("> GET " + url + " -> " + outPath + "\n");

  outputFile out(outPath);
  // Progress would run through the document itself on the same terminal.
  request.showProgress = !out.toStandardOutput();
  std::string errorBody;
  const httpOutcome outcome =
      session.perform(request, [&out, &errorBody](int status, std::string_view chunk) {
        if (status >= 400) {
          errorBody += chunk.substr(0, kErrorBodyBytes - errorBody.size());
          return errorBody.size() < kErrorBodyBytes;
        }
        out.write(chunk);
        return true;
      });
  // An error answer counts even when its body broke off.
  if (outcome.status >= 400) throwAnswerError(outcome, std::move(errorBody));
  outcome.throwIfFailed();

  out.commit();
  return {out.written(), out.toStandardOutput()};
}

}  // namespace marvolin
