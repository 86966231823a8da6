#include <cstdio>

#include "api/body_source.h"
#include "api/curl_library.h"
#include "api/header_lines.h"
#include "api/http_transport.h"
#include "error.h"
#include "platform/environment.h"
#include "platform/folders.h"
#include "text/ascii.h"

namespace marvolin {
namespace {

constexpr const char* kSystemCertDir = "/etc/ssl/certs";
// The most a body produced while it is sent hands over at a time (libcurl's
// default is 64 KiB): fewer, larger pieces for bodies of large files.
constexpr long kUploadBufferBytes = 512 * 1024;
// libcurl's receive buffer: the most it reads from the connection at once and
// hands to a sink in one piece. Its default of 16 KiB costs a read, a call of
// the sink and for a download a write for every 16 KiB.
constexpr long kReceiveBufferBytes = 512 * 1024;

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

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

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

// The request being sent, as libcurl's callbacks see it.
struct exchange {
  CURL* curl;
  transportEvents* events;
  bool stopped = false;  // an event function asked to stop

  int status() const {
    long code = 0;
    libcurl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    return static_cast<int>(code);
  }
};

size_t receiveHeader(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<exchange*>(user);
  const size_t length = size * count;
  x->events->header(std::string_view(data, length));
  return length;
}

size_t receiveBody(char* data, size_t size, size_t count, void* user) {
  auto* x = static_cast<exchange*>(user);
  const size_t length = size * count;
  if (length == 0) return 0;
  if (x->events->body(x->status(), std::string_view(data, length))) return length;
  x->stopped = true;
  return 0;  // anything but `length` ends the transfer
}

// Hands libcurl the next bytes of a body that is produced while it is sent.
size_t sendBody(char* buffer, size_t size, size_t count, void* user) {
  auto* x = static_cast<exchange*>(user);
  if (const std::optional<std::size_t> produced = x->events->readBody(buffer, size * count)) {
    return *produced;
  }
  x->stopped = true;
  return CURL_READFUNC_ABORT;
}

// libcurl sends a body again from its start when a reused connection turned
// out to be closed; no other position is ever asked for.
int rewindBody(void* user, curl_off_t offset, int origin) {
  auto* x = static_cast<exchange*>(user);
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  x->events->rewindBody();
  return CURL_SEEKFUNC_OK;
}

// Called by libcurl often while bytes move and about once a second while
// none do.
int watchTransfer(void* user, curl_off_t downTotal, curl_off_t downNow, curl_off_t upTotal,
                  curl_off_t upNow) {
  auto* x = static_cast<exchange*>(user);
  if (x->events->progress(downTotal, downNow, upTotal, upNow)) return 0;
  x->stopped = true;
  return 1;  // aborts the transfer
}

}  // namespace

struct httpTransport::state {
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

httpTransport::httpTransport() : state_(std::make_unique<state>()) {}

httpTransport::~httpTransport() = default;

transportResult httpTransport::send(const transportRequest& request, transportEvents& events) {
  CURL* curl = state_->handle();
  char* errorText = state_->errorText;
  libcurl().easy_reset(curl);
  errorText[0] = '\0';
  headerList headers;
  for (const auto& line : *request.headers) headers.add(line);
  const std::string url(request.url);
  const std::string method(request.method);
  exchange x{curl, &events};

  libcurl().easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  libcurl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  libcurl().easy_setopt(curl, CURLOPT_URL, url.c_str());
  libcurl().easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  libcurl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, request.httpsOnly ? "https" : "http,https");
  // Redirects are followed by the session, one request at a time.
  libcurl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  libcurl().easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  libcurl().easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeLimit.count()));
  libcurl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                        static_cast<long>(request.connectLimit.count()));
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
  if (!haveFile && !haveDir && isFolder(kSystemCertDir)) {
    libcurl().easy_setopt(curl, CURLOPT_CAPATH, kSystemCertDir);
    libcurl().easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  }

  // The method and the body. A body in memory is handed over in place, any
  // other is produced while it is sent; both announce their length. Methods
  // other than GET and POST are named explicitly.
  if (request.body) {
    const auto size = static_cast<curl_off_t>(request.body->size());
    if (const std::optional<std::string_view> text = request.body->inMemory()) {
      libcurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
      libcurl().easy_setopt(curl, CURLOPT_POSTFIELDS, text->data() != nullptr ? text->data() : "");
    } else {
      libcurl().easy_setopt(curl, CURLOPT_POST, 1L);
      libcurl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
      libcurl().easy_setopt(curl, CURLOPT_READFUNCTION, sendBody);
      libcurl().easy_setopt(curl, CURLOPT_READDATA, &x);
      libcurl().easy_setopt(curl, CURLOPT_SEEKFUNCTION, rewindBody);
      libcurl().easy_setopt(curl, CURLOPT_SEEKDATA, &x);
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
    if (!hasHeader(*request.headers, "Content-Type")) headers.add("Content-Type:");
  } else {
    libcurl().easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  libcurl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

  libcurl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
  libcurl().easy_setopt(curl, CURLOPT_HEADERDATA, &x);
  libcurl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
  libcurl().easy_setopt(curl, CURLOPT_WRITEDATA, &x);
  libcurl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
  libcurl().easy_setopt(curl, CURLOPT_XFERINFODATA, &x);
  libcurl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

  const CURLcode code = libcurl().easy_perform(curl);
  // The handle must not point at this request's buffers once it is over.
  libcurl().easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_READDATA, static_cast<void*>(nullptr));
  libcurl().easy_setopt(curl, CURLOPT_SEEKDATA, static_cast<void*>(nullptr));

  transportResult result;
  if (code == CURLE_OK) return result;
  if (x.stopped) {
    result.end = transportResult::ending::stopped;
    return result;
  }
  result.end = transportResult::ending::failed;
  result.message = oneLine(errorText[0] != '\0' ? errorText : libcurl().easy_strerror(code));
  if (result.message.empty()) result.message = libcurl().easy_strerror(code);
  result.kind = failureKind(code);
  return result;
}

int httpTransport::status() const {
  if (state_->curl == nullptr) return 0;
  long code = 0;
  libcurl().easy_getinfo(state_->curl, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<int>(code);
}

std::int64_t httpTransport::announcedLength() const {
  if (state_->curl == nullptr) return -1;
  curl_off_t length = -1;
  if (libcurl().easy_getinfo(state_->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
      CURLE_OK) {
    return -1;
  }
  return static_cast<std::int64_t>(length);
}

// libcurl works the address out of the last answer's Location itself.
std::optional<std::string> httpTransport::redirectTarget(std::string_view) const {
  if (state_->curl == nullptr) return std::nullopt;
  char* target = nullptr;
  libcurl().easy_getinfo(state_->curl, CURLINFO_REDIRECT_URL, &target);
  if (target == nullptr) return std::nullopt;
  return std::string(target);
}

urlScheme readURLScheme(const std::string& url) {
  urlHandle parsed;
  if (parsed.url == nullptr) throw Error("out of memory");
  const CURLUcode code = libcurl().url_set(parsed.url, CURLUPART_URL, url.c_str(),
                                           CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME);
  if (code != CURLUE_OK) return {"", libcurl().url_strerror(code)};
  char* scheme = nullptr;
  if (libcurl().url_get(parsed.url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return {"", "no scheme"};
  }
  urlScheme read{scheme, ""};
  libcurl().free(scheme);
  return read;
}

}  // namespace marvolin
