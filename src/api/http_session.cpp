#include "api/http_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "api/body_source.h"
#include "api/curl_library.h"
#include "api/progress_meter.h"
#include "api/redirect_rule.h"
#include "error.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "text/ascii.h"
#include "text/clip.h"
#include "text/quote.h"
#include "text/url_parts.h"

namespace marvolin {
namespace {

constexpr const char* kSchemes = "http,https";
constexpr const char* kSystemCertDir = "/etc/ssl/certs";
// The most a body produced while it is sent hands over at a time (libcurl's
// default is 64 KiB): fewer, larger pieces for bodies of large files.
constexpr long kUploadBufferBytes = 512 * 1024;
// libcurl's receive buffer: the most it reads from the connection at once and
// hands to a sink in one piece. Its default of 16 KiB costs a read, a call of
// the sink and for a download a write for every 16 KiB.
constexpr long kReceiveBufferBytes = 512 * 1024;

// A token as HTTP defines it: visible ASCII without separators.
bool isMethodToken(std::string_view method) {
  if (method.empty()) return false;
  for (char ch : method) {
    const auto c = static_cast<unsigned char>(ch);
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(ch) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

struct urlHandle {
  CURLU* url = libcurl().url();
  ~urlHandle() { libcurl().url_cleanup(url); }
};

struct headerList {
  curl_slist* list = nullptr;
  ~headerList() { libcurl().slist_free_all(list); }
  void add(const std::string& line) {
    curl_slist* grown = libcurl().slist_append(list, line.c_str());
    if (grown == nullptr) throw Error("out of memory");
    list = grown;
  }
};

// Whether `line` ("Name: value") is a header called `name`, in any letter case.
bool isHeader(std::string_view line, std::string_view name) {
  return line.size() > name.size() && line[name.size()] == ':' &&
         equalFoldASCII(line.substr(0, name.size()), name);
}

bool hasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const auto& line : headers) {
    if (isHeader(line, name)) return true;
  }
  return false;
}

// `headers` without those for which `drop` holds.
template <typename Predicate>
std::vector<std::string> without(std::vector<std::string> headers, Predicate drop) {
  std::erase_if(headers, drop);
  return headers;
}

bool isContentHeader(std::string_view line) {
  return line.size() > 8 && equalFoldASCII(line.substr(0, 8), "Content-");
}

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool isDirectory(const char* path) { return isFolder(path); }

transportFailure failureKind(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return transportFailure::resolve;
    case CURLE_COULDNT_CONNECT:
      return transportFailure::connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return transportFailure::tls;
    case CURLE_OPERATION_TIMEDOUT:
      return transportFailure::timeout;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return transportFailure::cutOff;
    default:
      return transportFailure::other;
  }
}

using steadyClock = std::chrono::steady_clock;

// One exchange in flight: where the body goes, what the answer's header said,
// how the sink ended it, and the watch on stalls and progress.
struct transfer {
  CURL* curl = nullptr;
  const bodySink* sink = nullptr;
  std::optional<bodyReader> body;  // of a body that is not in memory
  progressMeter* meter = nullptr;
  std::optional<steadyClock::duration> stallLimit;  // set when only stalls count

  std::exception_ptr thrown;
  bool stopped = false;
  bool stalled = false;
  std::string location;     // of the answer being received
  std::string contentType;  // of the answer being received
  curl_off_t moved = 0;     // bytes sent and received so far
  steadyClock::time_point lastMove = steadyClock::now();

  int status() const {
    long code = 0;
    libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }
  // A redirect's own body is not the answer: it is read and dropped.
  bool redirecting() const { return !location.empty() && isFollowedRedirect(status()); }
};

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t length = size * count;
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {  // each answer (an interim one too) starts afresh
    t->location.clear();
    t->contentType.clear();
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = line.substr(0, colon);
    if (equalFoldASCII(name, "Location")) t->location = trimmed(line.substr(colon + 1));
    if (equalFoldASCII(name, "Content-Type")) t->contentType = trimmed(line.substr(colon + 1));
  }
  return length;
}

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t length = size * count;
  if (length == 0) return 0;
  if (t->redirecting()) return length;
  try {
    if ((*t->sink)(t->status(), std::string_view(data, length))) return length;
    t->stopped = true;
  } catch (...) {
    t->thrown = std::current_exception();
  }
  return 0;  // anything but `length` ends the transfer
}

// Hands libcurl the next bytes of a body that is produced while it is sent.
// A failure (a file that changed) aborts the transfer, so the server never
// gets a whole body.
size_t sendBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  try {
    return t->body->read(buffer, size * count);
  } catch (...) {
    t->thrown = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

// libcurl sends a body again from its start when a reused connection turned
// out to be closed; no other position is ever asked for.
int rewindBody(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<transfer*>(user);
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  t->body->rewind();
  return CURL_SEEKFUNC_OK;
}

// Called by libcurl often while bytes move and about once a second while
// none do: ends a stalled transfer and keeps the progress line current.
int watchTransfer(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                  curl_off_t upNow) {
  auto* t = static_cast<transfer*>(user);
  const steadyClock::time_point now = steadyClock::now();
  if (downNow + upNow != t->moved) {
    t->moved = downNow + upNow;
    t->lastMove = now;
  } else if (t->stallLimit && now - t->lastMove >= *t->stallLimit) {
    t->stalled = true;
    return 1;  // aborts the transfer
  }
  if (!t->redirecting()) {
    const bool sending = upTotal > 0;
    const curl_off_t total = sending ? upTotal : downTotal;
    t->meter->update(sending, sending ? upNow : downNow, total > 0 ? total : -1);
  }
  return 0;
}

}  // namespace

void httpOutcome::throwIfFailed() const {
  if (failed()) throw transportError(kind, failure);
}

struct httpSession::state {
  CURL* curl = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  ~state() {
    if (curl != nullptr) libcurl().easy_cleanup(curl);
  }
  // The transfer handle, made (and libcurl loaded) with the first request.
  CURL* handle() {
    if (curl == nullptr) {
      curl = libcurl().easy_init();
      if (curl == nullptr) throw Error("libcurl could not make a transfer handle");
    }
    return curl;
  }
};

httpSession::httpSession(std::chrono::milliseconds limit)
    : state_(std::make_unique<state>()), limit_(limit) {}

httpSession::~httpSession() = default;

void httpSession::checkRequest(std::string_view method, std::string_view url) {
  if (!isMethodToken(method)) throw Error("invalid method " + quote(clipped(method)));
  if (url.find('\0') != std::string_view::npos) {
    throw Error("invalid URL " + quote(clipped(url)) + ": it holds a NUL byte");
  }
  urlHandle parsed;
  if (parsed.url == nullptr) throw Error("out of memory");
  const std::string text(url);
  const CURLUcode code = libcurl().url_set(parsed.url, CURLUPART_URL, text.c_str(),
                                           CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK)
    throw Error("invalid URL " + quote(clipped(url)) + ": " + libcurl().url_strerror(code));
  char* scheme = nullptr;
  if (libcurl().url_get(parsed.url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    throw Error("invalid URL " + quote(clipped(url)) + ": no scheme");
  }
  const std::string schemeText(scheme);
  libcurl().free(scheme);
  if (schemeText != "http" && schemeText != "https") {
    throw Error("unsupported protocol scheme " + quote(clipped(schemeText)));
  }
}

namespace {

// One request of an exchange, as it goes to one address.
struct hop {
  std::string method;
  std::string url;
  std::vector<std::string> headers;
  const bodySource* body;
  const char* schemes;
};

// Sends one request without following a redirect. `timeLimitMs` bounds the
// whole request (0: no bound, stalls are watched instead); `connectLimit`
// bounds making the connection.
CURLcode sendOnce(CURL* curl, char* errorText, std::chrono::milliseconds connectLimit,
                  const hop& request, transfer& t, long timeLimitMs) {
  libcurl().easy_reset(curl);
  errorText[0] = '\0';
  headerList headers;
  for (const auto& line : request.headers) headers.add(line);

  libcurl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  libcurl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  libcurl().easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  libcurl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.schemes);
  // Redirects are followed by perform, one request at a time.
  libcurl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  libcurl().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  libcurl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeLimitMs);
  libcurl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit.count()));
  libcurl().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  libcurl().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  libcurl().easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

  // Trusted certificates: the variables OpenSSL users know, else the
  // system's hashed folder, which is looked up per certificate instead of
  // parsing the whole bundle on every run.
  const std::string certFile = environmentValue("SSL_CERT_FILE");
  const std::string certDir = environmentValue("SSL_CERT_DIR");
  const bool haveFile = !certFile.empty();
  const bool haveDir = !certDir.empty();
  if (haveFile) libcurl().easy_setopt(curl, CURLOPT_CAINFO, certFile.c_str());
  if (haveDir) libcurl().easy_setopt(curl, CURLOPT_CAPATH, certDir.c_str());
  if (!haveFile && !haveDir && isDirectory(kSystemCertDir)) {
    libcurl().easy_setopt(curl, CURLOPT_CAPATH, kSystemCertDir);
    libcurl().easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  }

  // The method and the body. A body in memory is handed over in place, any
  // other is produced while it is sent (a new reader for each request, from
  // its start); both announce their length. Methods other than GET and POST
  // are named explicitly.
  const std::string& method = request.method;
  if (request.body) {
    const auto size = static_cast<curl_off_t>(request.body->size());
    if (const std::optional<std::string_view> text = request.body->inMemory()) {
      libcurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
      libcurl().easy_setopt(curl, CURLOPT_POSTFIELDS, text->data() != nullptr ? text->data() : "");
    } else {
      t.body.emplace(*request.body);
      libcurl().easy_setopt(curl, CURLOPT_POST, 1L);
      libcurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
      libcurl().easy_setopt(curl, CURLOPT_READFUNCTION, sendBody);
      libcurl().easy_setopt(curl, CURLOPT_READDATA, &t);
      libcurl().easy_setopt(curl, CURLOPT_SEEKFUNCTION, rewindBody);
      libcurl().easy_setopt(curl, CURLOPT_SEEKDATA, &t);
      libcurl().easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    }
    if (method != "POST") libcurl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    libcurl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    libcurl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    // These methods declare a length of 0 when they carry nothing, but get
    // no content type.
    libcurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    libcurl().easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    if (method != "POST") libcurl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!hasHeader(request.headers, "Content-Type")) headers.add("Content-Type:");
  } else {
    libcurl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  libcurl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  libcurl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
  libcurl().easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  libcurl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
  libcurl().easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  libcurl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
  libcurl().easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  libcurl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = libcurl().easy_perform(curl);
  // The handle must not point at this request's buffers once it is over.
  libcurl().easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_READDATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_SEEKDATA, static_cast<void*>(nullptr));
  return code;
}

}  // namespace

httpOutcome httpSession::perform(const httpRequest& request, const bodySink& sink) {
  checkRequest(request.method, request.url);
  progressMeter meter(request.showProgress);
  const steadyClock::time_point deadline = steadyClock::now() + limit_;
  const std::string firstHost(hostWithPortOf(request.url));
  const bool secure = request.httpsOnly || hasScheme(request.url, "https://");
  const bool withKey = hasHeader(request.headers, "Authorization");

  hop next{std::string(request.method), std::string(request.url), request.headers, request.body,
           request.httpsOnly ? "https" : kSchemes};
  httpOutcome outcome;
  for (int redirects = 0;; ++redirects) {
    outcome = httpOutcome{};
    outcome.url = next.url;
    // The key stays with the host it was meant for.
    const bool away = !equalFoldASCII(hostWithPortOf(next.url), firstHost);
    if (away && withKey) outcome.keyWithheldFrom = hostWithPortOf(next.url);
    hop sent = next;
    if (away) {
      sent.headers = without(std::move(sent.headers), [](const std::string& line) {
        return isHeader(line, "Authorization");
      });
    }

    // A total limit covers the redirects too: later requests get what is left.
    long timeLimitMs = 0;  // none: stalls are watched instead
    if (request.limit == limitKind::total) {
      const auto left = redirects == 0 ? limit_
                                       : std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - steadyClock::now());
      timeLimitMs = std::max<long>(1, static_cast<long>(left.count()));
    }
    transfer t;
    t.curl = state_->handle();
    t.sink = &sink;
    t.meter = &meter;
    if (request.limit == limitKind::stall) t.stallLimit = limit_;
    const CURLcode code = sendOnce(state_->curl, state_->errorText, limit_, sent, t, timeLimitMs);
    if (t.thrown) std::rethrow_exception(t.thrown);

    outcome.status = t.status();
    outcome.contentType = t.contentType;
    if (t.stalled) {
      outcome.failure = "Operation timed out: no data moved for " +
                        std::to_string(std::chrono::ceil<std::chrono::seconds>(limit_).count()) +
                        " seconds";
      outcome.kind = transportFailure::timeout;
      return outcome;
    }
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.stopped)) {
      outcome.failure =
          oneLine(state_->errorText[0] != '\0' ? state_->errorText : libcurl().easy_strerror(code));
      if (outcome.failure.empty()) outcome.failure = libcurl().easy_strerror(code);
      outcome.kind = failureKind(code);
      return outcome;
    }
    if (!t.redirecting()) return outcome;

    // A redirect: where to, and whether the rules allow it.
    if (redirects == maxRedirects) {
      outcome.failure = "stopped after " + std::to_string(maxRedirects) + " redirects";
      return outcome;
    }
    char* target = nullptr;
    libcurl().easy_getinfo(state_->curl, CURLINFO_REDIRECT_URL, &target);
    if (target == nullptr) {
      outcome.failure = "invalid redirect location " + quote(clipped(t.location));
      return outcome;
    }
    std::string address(target);
    if (!hasScheme(address, "http://") && !hasScheme(address, "https://")) {
      outcome.failure = "redirect to " + quote(clipped(address)) + ": unsupported protocol scheme";
      return outcome;
    }
    if (secure && !hasScheme(address, "https://")) {
      outcome.failure = "redirect from https to http refused: " + quote(clipped(address));
      return outcome;
    }
    const redirectedRequest changed = afterRedirect(outcome.status, next.method);
    next.method = changed.method;
    next.url = std::move(address);
    if (!changed.keepsBody) {
      next.body = nullptr;
      next.headers = without(std::move(next.headers),
                             [](const std::string& line) { return isContentHeader(line); });
    }
  }
}

std::int64_t httpSession::announcedLength() const {
  if (state_->curl == nullptr) return -1;
  curl_off_t length = -1;
  if (libcurl().easy_getinfo(state_->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
      CURLE_OK) {
    return -1;
  }
  return static_cast<std::int64_t>(length);
}

}  // namespace marvolin
