#include "api/http_session.h"

#include <curl/curl.h>

#include <cstdlib>
#include <exception>
#include <mutex>

#include "error.h"
#include "platform/folders.h"
#include "text/clip.h"
#include "text/quote.h"

namespace marvolin {
namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kSchemes = "http,https";
constexpr const char* kSystemCertDir = "/etc/ssl/certs";

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw Error("libcurl could not be initialised");
    }
  });
}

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
  CURLU* url = curl_url();
  ~urlHandle() { curl_url_cleanup(url); }
};

struct headerList {
  curl_slist* list = nullptr;
  ~headerList() { curl_slist_free_all(list); }
  void add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) throw Error("out of memory");
    list = grown;
  }
};

bool hasHeader(const std::vector<std::string>& headers, std::string_view name) {
  for (const auto& line : headers) {
    if (line.size() < name.size() + 1 || line[name.size()] != ':') continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = (line[i] | 0x20) == (name[i] | 0x20);
    }
    if (same) return true;
  }
  return false;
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

// One exchange in flight: where the body goes and how the sink ended it.
struct transfer {
  CURL* curl;
  const bodySink* sink;
  std::exception_ptr thrown;
  bool stopped = false;
};

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<transfer*>(user);
  const size_t length = size * count;
  if (length == 0) return 0;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  try {
    if ((*t->sink)(static_cast<int>(status), std::string_view(data, length))) return length;
    t->stopped = true;
  } catch (...) {
    t->thrown = std::current_exception();
  }
  return 0;  // anything but `length` ends the transfer
}

}  // namespace

void httpOutcome::throwIfFailed() const {
  if (failed()) throw transportError(kind, failure);
}

struct httpSession::state {
  CURL* curl = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
  ~state() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

httpSession::httpSession(std::chrono::milliseconds limit)
    : state_(std::make_unique<state>()), limit_(limit) {
  initCurlOnce();
  state_->curl = curl_easy_init();
  if (state_->curl == nullptr) throw Error("libcurl could not make a transfer handle");
}

httpSession::~httpSession() = default;

void httpSession::checkRequest(std::string_view method, std::string_view url) {
  if (!isMethodToken(method)) throw Error("invalid method " + quote(clipped(method)));
  if (url.find('\0') != std::string_view::npos) {
    throw Error("invalid URL " + quote(clipped(url)) + ": it holds a NUL byte");
  }
  urlHandle parsed;
  if (parsed.url == nullptr) throw Error("out of memory");
  const std::string text(url);
  const CURLUcode code = curl_url_set(parsed.url, CURLUPART_URL, text.c_str(),
                                      CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK)
    throw Error("invalid URL " + quote(clipped(url)) + ": " + curl_url_strerror(code));
  char* scheme = nullptr;
  if (curl_url_get(parsed.url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    throw Error("invalid URL " + quote(clipped(url)) + ": no scheme");
  }
  const std::string schemeText(scheme);
  curl_free(scheme);
  if (schemeText != "http" && schemeText != "https") {
    throw Error("unsupported protocol scheme " + quote(clipped(schemeText)));
  }
}

httpOutcome httpSession::perform(const httpRequest& request, const bodySink& sink) {
  checkRequest(request.method, request.url);
  CURL* curl = state_->curl;
  curl_easy_reset(curl);
  state_->errorText[0] = '\0';

  const std::string url(request.url);
  const std::string method(request.method);
  headerList headers;
  for (const auto& line : request.headers) headers.add(line);

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state_->errorText);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  const char* schemes = request.httpsOnly ? "https" : kSchemes;
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_.count()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);

  // Trusted certificates: the variables OpenSSL users know, else the
  // system's hashed folder, which is looked up per certificate instead of
  // parsing the whole bundle on every run.
  const char* certFile = std::getenv("SSL_CERT_FILE");
  const char* certDir = std::getenv("SSL_CERT_DIR");
  const bool haveFile = certFile != nullptr && *certFile != '\0';
  const bool haveDir = certDir != nullptr && *certDir != '\0';
  if (haveFile) curl_easy_setopt(curl, CURLOPT_CAINFO, certFile);
  if (haveDir) curl_easy_setopt(curl, CURLOPT_CAPATH, certDir);
  if (!haveFile && !haveDir && isDirectory(kSystemCertDir)) {
    curl_easy_setopt(curl, CURLOPT_CAPATH, kSystemCertDir);
    curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  }

  // The method and the body. A body is handed over in place; methods other
  // than GET and POST are named explicitly.
  if (request.body) {
    const char* data = request.body->data() != nullptr ? request.body->data() : "";
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data);
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method == "GET") {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (method == "POST" || method == "PUT" || method == "PATCH") {
    // These methods declare a length of 0 when they carry nothing, but get
    // no content type.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
    if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!hasHeader(request.headers, "Content-Type")) headers.add("Content-Type:");
  } else {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  transfer t{curl, &sink, nullptr, false};
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

  const CURLcode code = curl_easy_perform(curl);
  // The handle must not point at this exchange's buffers once it is over.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  if (t.thrown) std::rethrow_exception(t.thrown);

  httpOutcome outcome;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  outcome.status = static_cast<int>(status);
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && t.stopped)) {
    outcome.failure =
        oneLine(state_->errorText[0] != '\0' ? state_->errorText : curl_easy_strerror(code));
    if (outcome.failure.empty()) outcome.failure = curl_easy_strerror(code);
    outcome.kind = failureKind(code);
  }
  return outcome;
}

std::int64_t httpSession::announcedLength() const {
  curl_off_t length = -1;
  if (curl_easy_getinfo(state_->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return static_cast<std::int64_t>(length);
}

}  // namespace marvolin
