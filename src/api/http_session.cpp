/*
 * Sends one HTTP exchange through the session's single reused transport and follows redirects
 * itself, one request per pass of perform's loop. Each pass copies the headers (dropping
 * Authorization when the host differs from the first one), builds a transportRequest with the
 * right kind of time limit, and lets a transfer object receive the transport's events. The
 * transfer remembers Location and Content-Type, drains redirect bodies instead of passing them on,
 * hands final bodies to the sink, and keeps exceptions for perform to rethrow once send returns.
 * The outcome is then built from the transport's status and the transfer's flags, or the loop
 * moves on to the redirect target.
 */
#include "api/http_session.h"

#include <algorithm>
#include <exception>

#include "api/body_source.h"
#include "api/header_lines.h"
#include "api/http_transport.h"
#include "api/progress_meter.h"
#include "api/redirect_rule.h"
#include "error.h"
#include "text/ascii.h"
#include "text/clip.h"
#include "text/quote.h"
#include "text/url_parts.h"

namespace marvolin {
namespace {

// A token as HTTP defines it: visible ASCII without separators.
bool isMethodToken(std::string_view method) {
  // An empty method is not a token.
  if (method.empty()) return false;
  for (char ch : method) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // Besides letters and digits only these characters pass: "GET" or "X-ACTION" pass, "GE T"
    // fails at the space.
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(ch) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// `headers` without those for which `drop` holds.
template <typename Predicate>
std::vector<std::string> without(std::vector<std::string> headers, Predicate drop) {
  std::erase_if(headers, drop);
  return headers;
}

bool isContentHeader(std::string_view line) {
  // Needs more than the bare prefix and ignores case, so "content-length: 5" counts but "Content-"
  // alone does not.
  return line.size() > 8 && equalFoldASCII(line.substr(0, 8), "Content-");
}

using steadyClock = std::chrono::steady_clock;

// One request in flight: where the body goes, what the answer's head said,
// how the sink ended it, and the watch on stalls and progress.
class transfer final : public transportEvents {
 public:
  transfer(const httpTransport& transport, const bodySink& sink, progressMeter& meter,
           const bodySource* body, std::optional<steadyClock::duration> stallLimit)
      : transport_(transport), sink_(sink), meter_(meter), stallLimit_(stallLimit) {
    // Only a body not held in memory gets a reader; in-memory bodies are handed to the transport
    // directly.
    if (body != nullptr && !body->inMemory()) body_.emplace(*body);
  }

  // Set when the sink or the body reader throws; event functions must not throw, so perform
  // rethrows this after send returns.
  std::exception_ptr thrown;
  // True only when the sink itself asked to stop; perform then treats the exchange as complete
  // rather than failed.
  bool stopped = false;
  bool stalled = false;
  std::string location;     // of the answer being received
  std::string contentType;  // of the answer being received

  // A redirect's own body is not the answer: it is read and dropped.
  bool redirecting() const { return !location.empty() && isFollowedRedirect(transport_.status()); }

  void header(std::string_view line) override {
    // Without this reset, a Location from an interim head would carry over into the final answer.
    if (line.starts_with("HTTP/")) {  // each answer (an interim one too) starts afresh
      location.clear();
      contentType.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      const std::string_view name = line.substr(0, colon);
      if (equalFoldASCII(name, "Location")) location = trimmedBlanks(line.substr(colon + 1));
      if (equalFoldASCII(name, "Content-Type")) contentType = trimmedBlanks(line.substr(colon + 1));
    }
  }

  bool body(int status, std::string_view chunk) override {
    // Returning true keeps reading, so a redirect's body is drained without the sink ever seeing
    // it.
    if (redirecting()) return true;
    try {
      if (sink_(status, chunk)) return true;
      stopped = true;
    } catch (...) {
      thrown = std::current_exception();
    }
    return false;
  }

  // A failure (a file that changed) breaks the request off, so the server
  // never gets a whole body.
  std::optional<std::size_t> readBody(char* out, std::size_t room) override {
    try {
      return body_->read(out, room);
    } catch (...) {
      thrown = std::current_exception();
      return std::nullopt;
    }
  }

  void rewindBody() override { body_->rewind(); }

  // Called often while bytes move (by some transports also about once a
  // second while none do): ends a stalled request and keeps the progress
  // line current.
  bool progress(std::int64_t downTotal, std::int64_t downNow, std::int64_t upTotal,
                std::int64_t upNow) override {
    const steadyClock::time_point now = steadyClock::now();
    // Any change in the sum restarts the stall clock. With a 30 s limit, 30 s without change sets
    // stalled and returns false, which breaks the request off.
    if (downNow + upNow != moved_) {
      moved_ = downNow + upNow;
      lastMove_ = now;
    } else if (stallLimit_ && now - lastMove_ >= *stallLimit_) {
      stalled = true;
      return false;
    }
    if (!redirecting()) {
      // While an upload total is announced the meter shows sending; otherwise it shows receiving.
      // An unknown total is passed as -1.
      const bool sending = upTotal > 0;
      const std::int64_t total = sending ? upTotal : downTotal;
      meter_.update(sending, sending ? upNow : downNow, total > 0 ? total : -1);
    }
    return true;
  }

 private:
  const httpTransport& transport_;
  const bodySink& sink_;
  progressMeter& meter_;
  std::optional<bodyReader> body_;  // of a body that is not in memory
  std::optional<steadyClock::duration> stallLimit_;
  std::int64_t moved_ = 0;  // bytes sent and received so far
  // Starts at construction, so a request that never moves a byte also stalls.
  steadyClock::time_point lastMove_ = steadyClock::now();
};

}  // namespace

void httpOutcome::throwIfFailed() const {
  if (failed()) throw transportError(kind, failure);
}

struct httpSession::state {
  httpTransport transport;
};

httpSession::httpSession(std::chrono::milliseconds limit)
    : state_(std::make_unique<state>()), limit_(limit) {}

httpSession::~httpSession() = default;

void httpSession::checkRequest(std::string_view method, std::string_view url) {
  if (!isMethodToken(method)) throw Error("invalid method " + quote(clipped(method)));
  if (url.find('\0') != std::string_view::npos) {
    throw Error("invalid URL " + quote(clipped(url)) + ": it holds a NUL byte");
  }
  // Copied into a std::string because readURLScheme takes one.
  const urlScheme read = readURLScheme(std::string(url));
  if (!read.problem.empty())
    throw Error("invalid URL " + quote(clipped(url)) + ": " + read.problem);
  if (read.scheme != "http" && read.scheme != "https") {
    throw Error("unsupported protocol scheme " + quote(clipped(read.scheme)));
  }
}

httpOutcome httpSession::perform(const httpRequest& request, const bodySink& sink) {
  checkRequest(request.method, request.url);
  progressMeter meter(request.showProgress);
  // Fixed once, so every redirect shares the same total deadline.
  const steadyClock::time_point deadline = steadyClock::now() + limit_;
  const std::string firstHost(hostWithPortOf(request.url));
  // Fixed by the first URL: once https applies, every later hop must be https too.
  const bool secure = request.httpsOnly || hasScheme(request.url, "https://");
  const bool withKey = hasHeader(request.headers, "Authorization");
  httpTransport& transport = state_->transport;

  std::string method(request.method);
  std::string url(request.url);
  std::vector<std::string> headers = request.headers;
  const bodySource* body = request.body;
  httpOutcome outcome;
  for (int redirects = 0;; ++redirects) {
    // Reset on each hop, so the outcome describes only the last request.
    outcome = httpOutcome{};
    outcome.url = url;
    // The key stays with the host it was meant for.
    const bool away = !equalFoldASCII(hostWithPortOf(url), firstHost);
    // Reported only when there was an Authorization header to hold back.
    if (away && withKey) outcome.keyWithheldFrom = hostWithPortOf(url);
    std::vector<std::string> sentHeaders = headers;
    if (away) {
      sentHeaders = without(std::move(sentHeaders), [](const std::string& line) {
        return isHeader(line, "Authorization");
      });
    }

    transportRequest sent{method,
                          url,
                          &sentHeaders,
                          body,
                          request.httpsOnly,
                          limit_,
                          std::chrono::milliseconds(0),
                          std::chrono::milliseconds(0)};
    std::optional<steadyClock::duration> stallLimit;
    // Example: with a 10 s limit and 9.9995 s already spent, the cast gives 0 ms and the max
    // raises it to 1 ms, because a timeLimit of 0 would mean no limit at all.
    if (request.limit == limitKind::total) {
      // A total limit covers the redirects too: later requests get what is left.
      const auto left = redirects == 0 ? limit_
                                       : std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - steadyClock::now());
      sent.timeLimit = std::max(std::chrono::milliseconds(1), left);
    } else {
      // In stall mode timeLimit stays 0. Both the transport's own watch and transfer::progress get
      // the limit, so whichever notices first ends the request.
      sent.stallLimit = limit_;
      stallLimit = limit_;
    }
    transfer t(transport, sink, meter, body, stallLimit);
    const transportResult result = transport.send(sent, t);
    // Rethrown before anything else, so sink exceptions leave perform as the header promises.
    if (t.thrown) std::rethrow_exception(t.thrown);

    outcome.status = transport.status();
    outcome.contentType = t.contentType;
    // The limit is rounded up to whole seconds: 1500 ms is reported as "2 seconds".
    if (t.stalled || result.end == transportResult::ending::stalled) {
      outcome.failure = "Operation timed out: no data moved for " +
                        std::to_string(std::chrono::ceil<std::chrono::seconds>(limit_).count()) +
                        " seconds";
      outcome.kind = transportFailure::timeout;
      return outcome;
    }
    // A stop that the sink did not ask for counts as a failure with the transport's message. A
    // sink stop falls through and counts as complete.
    if (result.end == transportResult::ending::failed ||
        (result.end == transportResult::ending::stopped && !t.stopped)) {
      outcome.failure = result.message;
      outcome.kind = result.kind;
      return outcome;
    }
    // No Location, or a status that is not followed: this is the final answer.
    if (!t.redirecting()) return outcome;

    // A redirect: where to, and whether the rules allow it.
    if (redirects == maxRedirects) {
      outcome.failure = "stopped after " + std::to_string(maxRedirects) + " redirects";
      return outcome;
    }
    // The transport resolves the Location against the last request's URL.
    std::optional<std::string> target = transport.redirectTarget(t.location);
    if (!target) {
      outcome.failure = "invalid redirect location " + quote(clipped(t.location));
      return outcome;
    }
    std::string address = std::move(*target);
    if (!hasScheme(address, "http://") && !hasScheme(address, "https://")) {
      outcome.failure = "redirect to " + quote(clipped(address)) + ": unsupported protocol scheme";
      return outcome;
    }
    if (secure && !hasScheme(address, "https://")) {
      outcome.failure = "redirect from https to http refused: " + quote(clipped(address));
      return outcome;
    }
    const redirectedRequest changed = afterRedirect(outcome.status, method);
    method = changed.method;
    url = std::move(address);
    // Once the body is dropped, Content-* headers would describe content that is no longer sent.
    if (!changed.keepsBody) {
      body = nullptr;
      headers = without(std::move(headers),
                        [](const std::string& line) { return isContentHeader(line); });
    }
  }
}

// Meaningful only while a body is arriving, that is, from inside the sink.
std::int64_t httpSession::announcedLength() const { return state_->transport.announcedLength(); }

}  // namespace marvolin
