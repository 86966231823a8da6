// The transport on Windows' own HTTP library, WinHTTP, used synchronously.
// Certificates are checked against the Windows certificate store (WinHTTP's
// default, never turned off); redirects, cookies and the system's proxy
// variables are left to the program.

#include <algorithm>
#include <charconv>
#include <cwchar>
#include <map>
#include <utility>

#include "api/body_source.h"
#include "api/header_lines.h"
#include "api/http_transport.h"
#include "api/proxy_settings.h"
#include "error.h"
#include "platform/environment.h"
#include "platform/proxy_tunnel.h"
#include "platform/tls_diagnosis.h"
#include "platform/wide_text.h"
#include "platform/winhttp_library.h"
#include "text/base64.h"
#include "text/url_check.h"
#include "text/url_parts.h"

namespace marvolin {
namespace {

// The most read from the connection before the sink gets it, and the most a
// body produced while it is sent hands over at a time: fewer, larger pieces.
constexpr std::size_t kPieceBytes = 512 * 1024;

// Wine's WinHTTP reports an operation that ran out of time as the socket's
// WSAETIMEDOUT, Windows as ERROR_WINHTTP_TIMEOUT.
constexpr DWORD kSocketTimedOut = 10060;

// Tries to resend a request that WinHTTP asks to be sent again (a proxy's
// authentication, a kept connection that the server had closed).
constexpr int kMaxResends = 3;

// The answer of a proxy that wants credentials.
constexpr DWORD kProxyAuthenticationRequired = 407;

using steadyClock = std::chrono::steady_clock;

transportResult endedAs(transportResult::ending end) {
  transportResult result;
  result.end = end;
  return result;
}

class internetHandle {
 public:
  internetHandle() = default;
  explicit internetHandle(HINTERNET handle) : handle_(handle) {}
  ~internetHandle() { reset(); }
  internetHandle(const internetHandle&) = delete;
  internetHandle& operator=(const internetHandle&) = delete;
  void reset(HINTERNET handle = nullptr) {
    if (handle_ != nullptr) winhttp().CloseHandle(handle_);
    handle_ = handle;
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_ = nullptr;
};

// A string that WinHTTP allocated with GlobalAlloc.
struct globalText {
  LPWSTR text = nullptr;
  ~globalText() {
    if (text != nullptr) GlobalFree(text);
  }
};

DWORD milliseconds(std::chrono::milliseconds limit) {
  const auto count = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 0x7fffffff);
  return static_cast<DWORD>(count);
}

// --- Proxies ---------------------------------------------------------------

// A proxy named by a variable, as WinHTTP takes it: "host:port" and the user
// and password it may carry, and these as the Proxy-Authorization value of
// Basic authentication ("" without a user).
struct namedProxy {
  std::wstring server;
  std::wstring user;
  std::wstring password;
  std::string authorization;
};

namedProxy proxyFrom(const proxyAddress& named) {
  namedProxy proxy{wideFrom(named.server), wideFrom(named.user), wideFrom(named.password), ""};
  if (!named.user.empty())
    proxy.authorization = "Basic " + base64(named.user + ":" + named.password);
  return proxy;
}

// A proxy that would not open a tunnel to the server, in libcurl's words.
transportResult tunnelRefused(int status) {
  return {transportResult::ending::failed, transportFailure::connect,
          "CONNECT tunnel failed, response " + std::to_string(status)};
}

// The system's proxy settings (Internet Options), read once per session.
struct systemProxy {
  bool autoDetect = false;
  std::wstring autoConfigURL;
  std::wstring proxy;   // "host:port" or "http=...;https=..."
  std::wstring bypass;  // "<local>;*.example.nl"
};

systemProxy readSystemProxy() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  systemProxy found;
  if (!winhttp().GetIEProxyConfigForCurrentUser(&config)) return found;
  const globalText autoConfig{config.lpszAutoConfigUrl};
  const globalText proxy{config.lpszProxy};
  const globalText bypass{config.lpszProxyBypass};
  found.autoDetect = config.fAutoDetect != FALSE;
  if (autoConfig.text != nullptr) found.autoConfigURL = autoConfig.text;
  if (proxy.text != nullptr) found.proxy = proxy.text;
  if (bypass.text != nullptr) found.bypass = bypass.text;
  return found;
}

// --- Failures --------------------------------------------------------------

struct failureText {
  transportFailure kind;
  std::string message;
};

// What the last call's error `code` means, in one line of English.
failureText describe(DWORD code, DWORD secureFlags, std::string_view host, int port,
                     std::string_view proxy) {
  const bool viaProxy = !proxy.empty();
  const std::string where = std::string(host) + " port " + std::to_string(port);
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return {transportFailure::resolve, viaProxy ? "Could not resolve proxy: " + std::string(proxy)
                                                  : "Could not resolve host: " + std::string(host)};
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return {transportFailure::connect,
              viaProxy ? "Failed to connect to proxy " + std::string(proxy)
                       : "Failed to connect to " + where + ": Could not connect to server"};
    case ERROR_WINHTTP_TIMEOUT:
    case kSocketTimedOut:
      return {transportFailure::timeout, "Operation timed out"};
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return {transportFailure::cutOff, "Connection to " + where + " was closed unexpectedly"};
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return {transportFailure::cutOff, "Empty or invalid reply from server"};
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
      break;
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
      break;
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
      break;
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
      break;
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED;
      break;
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE_PROXY:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      secureFlags |= WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR;
      break;
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return {transportFailure::other, "The request was cancelled"};
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return {transportFailure::other, "Out of memory"};
    default:
      return {transportFailure::other,
              "HTTP request to " + where + " failed (WinHTTP error " + std::to_string(code) + ")"};
  }
  // A certificate or TLS failure: the most telling reason first.
  if (secureFlags & kNoTLSAnswer) {
    return {transportFailure::tls,
            "TLS connect error: " + where + " does not answer in TLS (is it a plain http port?)"};
  }
  const std::string prefix = "SSL certificate problem: ";
  if (secureFlags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    return {transportFailure::tls,
            "SSL: the certificate of " + std::string(host) + " does not name that host"};
  }
  if (secureFlags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) {
    return {transportFailure::tls,
            prefix + "the certificate of " + std::string(host) +
                " is not signed by an authority in the Windows certificate store"};
  }
  if (secureFlags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) {
    return {transportFailure::tls, prefix + "certificate has expired or is not yet valid"};
  }
  if (secureFlags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) {
    return {transportFailure::tls, prefix + "certificate has been revoked"};
  }
  if (secureFlags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED) {
    return {transportFailure::tls,
            prefix + "the revocation of the certificate could not be checked"};
  }
  if (secureFlags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT) {
    return {transportFailure::tls, prefix + "invalid certificate"};
  }
  return {transportFailure::tls, "TLS connect error: the secure connection to " + where +
                                     " could not be made (or its certificate is not trusted)"};
}

// Whether `code` says that the secure connection could not be made.
bool isSecureFailure(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
      return true;
    default:
      return false;
  }
}

// Collects the reasons of a failed certificate check; WinHTTP reports them
// only through its status callback (called on this thread, as the handles
// are synchronous).
void CALLBACK noteStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && info != nullptr &&
      length >= sizeof(DWORD)) {
    *reinterpret_cast<DWORD*>(context) |= *static_cast<const DWORD*>(info);
  }
}

// The head of an answer as lines: WinHTTP gives it as UTF-16 text.
std::string rawHead(HINTERNET request) {
  DWORD size = 0;
  winhttp().QueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                         WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!winhttp().QueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                              text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(size / sizeof(wchar_t));
  return utf8From(text);
}

}  // namespace

struct httpTransport::state {
  // A session for each way out: direct (the key "") and each proxy (its
  // "server" and "bypass" list as the key). A session's proxy is fixed when
  // it is opened, as Wine's WinHTTP takes a proxy from nowhere else.
  std::map<std::pair<std::wstring, std::wstring>, internetHandle> sessions;
  std::optional<systemProxy> system;  // read at the first request that needs it
  std::string lastURL;
  int status = 0;
  std::int64_t announced = -1;

  // The session for `proxy` (none when empty), opened when first needed: no
  // user agent of its own (the program sends its own header), redirects never
  // followed.
  HINTERNET open(const std::wstring& proxy = {}, const std::wstring& bypass = {}) {
    internetHandle& session = sessions[{proxy, bypass}];
    if (session) return session.get();
    if (proxy.empty()) {
      session.reset(winhttp().Open(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    } else {
      session.reset(winhttp().Open(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                   bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0));
    }
    if (!session) {
      throw Error("WinHTTP could not be opened (error " + std::to_string(GetLastError()) + ")");
    }
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    winhttp().SetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    // TLS 1.2 and, where the system has it, 1.3.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    if (!winhttp().SetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                             sizeof protocols)) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      winhttp().SetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof protocols);
    }
    return session.get();
  }

  const systemProxy& systemSettings() {
    if (!system) system = readSystemProxy();
    return *system;
  }
};

namespace {

// One request on its way: the handles, the clock and the counts.
struct exchange {
  HINTERNET request = nullptr;
  transportEvents* events = nullptr;
  const transportRequest* asked = nullptr;  // the request as the session gave it
  steadyClock::time_point started = steadyClock::now();
  std::optional<steadyClock::time_point> deadline;  // of a total limit
  DWORD secureFlags = 0;
  std::string host;
  int port = 0;
  std::string proxy;          // "host:port" of the proxy in between; empty: none
  bool tunnel = false;        // https through the proxy: a CONNECT comes first
  std::string authorization;  // what the proxy is offered, as for namedProxy
  std::int64_t upTotal = 0;
  std::int64_t upNow = 0;
  std::int64_t downTotal = 0;
  std::int64_t downNow = 0;

  // Before each blocking call: what is left of a total limit goes to `option`.
  // False when nothing is left.
  bool limitNext(DWORD option) const {
    if (!deadline) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - steadyClock::now());
    if (left.count() <= 0) return false;
    DWORD value = milliseconds(left);
    winhttp().SetOption(request, option, &value, sizeof value);
    return true;
  }

  transportResult failed(DWORD code) const {
    DWORD reasons = secureFlags;
    // A secure connection that failed without a reason (Wine's WinHTTP gives
    // none): a handshake of our own finds it, where no proxy stands between.
    if (reasons == 0 && proxy.empty() && isSecureFailure(code)) {
      reasons = diagnoseTLS(host, port, asked->connectLimit);
    }
    const failureText text = describe(code, reasons, host, port, proxy);
    transportResult result{transportResult::ending::failed, text.kind, text.message};
    if (text.kind == transportFailure::timeout) {
      if (!deadline && asked->stallLimit.count() > 0)
        return endedAs(transportResult::ending::stalled);
      result.message = "Operation timed out after " +
                       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          steadyClock::now() - started)
                                          .count()) +
                       " milliseconds with " + std::to_string(downNow) + " bytes received";
    }
    return result;
  }

  transportResult timedOut() const { return failed(ERROR_WINHTTP_TIMEOUT); }

  // Why sending failed, when a tunnel was to come first. WinHTTP under Wine
  // goes on with TLS whatever the proxy answered to CONNECT, and so reports
  // a proxy that wants credentials as a failed handshake: unless the proxy
  // could not be reached at all, the proxy is asked for the tunnel directly,
  // and a refusal is told as the proxy's.
  transportResult sendFailed(DWORD code) const {
    const bool proxyUnreached = code == ERROR_WINHTTP_NAME_NOT_RESOLVED ||
                                code == ERROR_WINHTTP_CANNOT_CONNECT ||
                                code == ERROR_WINHTTP_OPERATION_CANCELLED;
    if (tunnel && !proxyUnreached) {
      const std::string target = (host.find(':') == std::string::npos ? host : "[" + host + "]") +
                                 ":" + std::to_string(port);
      const std::optional<int> answer =
          askProxyForTunnel(proxy, target, authorization, asked->connectLimit);
      if (answer && *answer != 200) return tunnelRefused(*answer);
    }
    return failed(code);
  }

  bool progress() { return events->progress(downTotal, downNow, upTotal, upNow); }
};

// The header block WinHTTP sends along: the request's lines, without those
// that only remove a header (WinHTTP adds no Accept or content type of its
// own), and a Content-Length where WinHTTP does not write one.
std::wstring headerBlock(const transportRequest& request, std::optional<std::uint64_t> length) {
  std::string block;
  for (const std::string& line : *request.headers) {
    const auto colon = line.find(':');
    if (colon == std::string::npos ||
        trimmedBlanks(std::string_view(line).substr(colon + 1)).empty())
      continue;
    if (isHeader(line, "Content-Length")) continue;
    block += line;
    block += "\r\n";
  }
  if (length) block += "Content-Length: " + std::to_string(*length) + "\r\n";
  return wideFrom(block);
}

// Sends the request body through WinHttpWriteData, in pieces.
std::optional<transportResult> writeBody(exchange& x, const bodySource& body) {
  const std::optional<std::string_view> text = body.inMemory();
  std::unique_ptr<char[]> buffer;
  if (!text) buffer = std::make_unique<char[]>(kPieceBytes);
  std::uint64_t done = 0;
  while (done < body.size()) {
    const char* data = nullptr;
    std::size_t count = 0;
    if (text) {
      data = text->data() + done;
      count = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, body.size() - done));
    } else {
      const std::optional<std::size_t> produced = x.events->readBody(buffer.get(), kPieceBytes);
      if (!produced) return endedAs(transportResult::ending::stopped);
      if (*produced == 0) {
        return transportResult{transportResult::ending::failed, transportFailure::other,
                               "the request body ended before its announced length"};
      }
      data = buffer.get();
      count = *produced;
    }
    if (!x.limitNext(WINHTTP_OPTION_SEND_TIMEOUT)) return x.timedOut();
    DWORD written = 0;
    if (!winhttp().WriteData(x.request, data, static_cast<DWORD>(count), &written)) {
      return x.failed(GetLastError());
    }
    done += count;
    x.upNow = static_cast<std::int64_t>(done);
    if (!x.progress()) return endedAs(transportResult::ending::stopped);
  }
  return std::nullopt;
}

}  // namespace

httpTransport::httpTransport() : state_(std::make_unique<state>()) {}

httpTransport::~httpTransport() = default;

transportResult httpTransport::send(const transportRequest& request, transportEvents& events) {
  state& s = *state_;
  s.status = 0;
  s.announced = -1;
  s.lastURL = request.url;

  exchange x;
  x.events = &events;
  x.asked = &request;
  if (request.timeLimit.count() > 0) x.deadline = x.started + request.timeLimit;

  // The parts of the address. A fragment is never sent.
  const std::string_view sentURL = request.url.substr(0, request.url.find('#'));
  const std::wstring url = wideFrom(sentURL);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!winhttp().CrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
    return {transportResult::ending::failed, transportFailure::other,
            "URL using bad/illegal format or missing URL"};
  }
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if (request.httpsOnly && !https) {
    return {transportResult::ending::failed, transportFailure::other,
            "Protocol \"http\" not supported: this request may only use https"};
  }
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  if (host.size() >= 2 && host.front() == L'[' && host.back() == L']') {
    host = host.substr(1, host.size() - 2);
  }
  std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
  object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (object.empty() || object.front() != L'/') object.insert(0, L"/");
  x.host = std::string(hostOf(sentURL));
  x.port = parts.nPort;

  // The proxy: the environment's, else the system's; always set explicitly,
  // so that nothing else decides it.
  WINHTTP_PROXY_INFO proxy{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
  std::optional<namedProxy> fromEnvironment;
  WINHTTP_PROXY_INFO automatic{};
  struct freeAutomatic {
    WINHTTP_PROXY_INFO& info;
    ~freeAutomatic() {
      if (info.lpszProxy != nullptr) GlobalFree(info.lpszProxy);
      if (info.lpszProxyBypass != nullptr) GlobalFree(info.lpszProxyBypass);
    }
  } automaticOwner{automatic};
  const std::string variable = proxyVariable(https, environmentValue);
  if (!variable.empty()) {
    if (!bypassesProxy(x.host, noProxyVariable(environmentValue))) {
      const proxyAddress named = readProxyURL(variable);
      if (!named.problem.empty()) {
        return {transportResult::ending::failed, transportFailure::other, named.problem};
      }
      fromEnvironment = proxyFrom(named);
      proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      proxy.lpszProxy = fromEnvironment->server.data();
    }
  } else {
    const systemProxy& system = s.systemSettings();
    bool decided = false;
    if (system.autoDetect || !system.autoConfigURL.empty()) {
      WINHTTP_AUTOPROXY_OPTIONS options{};
      if (!system.autoConfigURL.empty()) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = system.autoConfigURL.c_str();
      }
      if (system.autoDetect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
      }
      options.fAutoLogonIfChallenged = TRUE;
      // Without an answer from the automatic setup the request goes directly
      // (or through the named proxy below), as browsers do.
      if (winhttp().GetProxyForUrl(s.open(), url.c_str(), &options, &automatic)) {
        proxy = automatic;
        decided = true;
      }
    }
    if (!decided && !system.proxy.empty()) {
      proxy.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
      proxy.lpszProxy = const_cast<LPWSTR>(system.proxy.c_str());
      proxy.lpszProxyBypass =
          system.bypass.empty() ? nullptr : const_cast<LPWSTR>(system.bypass.c_str());
    }
  }
  if (proxy.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxy.lpszProxy != nullptr) {
    x.proxy = utf8From(proxy.lpszProxy);
    x.tunnel = https;
    if (fromEnvironment) x.authorization = fromEnvironment->authorization;
  }

  // The session of the proxy chosen (or of none): the choice is always
  // explicit, so that nothing else decides it.
  const auto text = [](LPCWSTR value) { return value == nullptr ? std::wstring() : value; };
  const HINTERNET session =
      !x.proxy.empty() ? s.open(text(proxy.lpszProxy), text(proxy.lpszProxyBypass)) : s.open();
  const internetHandle connection(winhttp().Connect(session, host.c_str(), parts.nPort, 0));
  if (!connection) return x.failed(GetLastError());
  const std::wstring method = wideFrom(request.method);
  // The path and query go out as they were built: WinHTTP escapes nothing.
  const internetHandle handle(
      winhttp().OpenRequest(connection.get(), method.c_str(), object.c_str(), nullptr,
                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                            WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                                (https ? WINHTTP_FLAG_SECURE : 0)));
  if (!handle) return x.failed(GetLastError());
  x.request = handle.get();

  DWORD features = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
  winhttp().SetOption(x.request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);
  // The proxy's credentials, for Basic authentication as libcurl offers
  // them: given before the first request, and again when a 407 asks for them.
  const bool proxyCredentials = fromEnvironment && !fromEnvironment->user.empty();
  const auto offerCredentials = [&] {
    winhttp().SetCredentials(x.request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC,
                             fromEnvironment->user.c_str(), fromEnvironment->password.c_str(),
                             nullptr);
  };
  if (proxyCredentials) offerCredentials();
  DWORD_PTR flagsAddress = reinterpret_cast<DWORD_PTR>(&x.secureFlags);
  winhttp().SetOption(x.request, WINHTTP_OPTION_CONTEXT_VALUE, &flagsAddress, sizeof flagsAddress);
  winhttp().SetStatusCallback(x.request, noteStatus, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

  // Time limits: a total limit bounds every step by what is left of it (the
  // steps are limited again as they come); a stall limit bounds every wait
  // for the network.
  const DWORD connect = milliseconds(request.connectLimit);
  const DWORD wait = x.deadline
                         ? milliseconds(std::min(request.timeLimit, request.connectLimit))
                         : milliseconds(request.stallLimit.count() > 0 ? request.stallLimit
                                                                       : request.connectLimit);
  const DWORD each = x.deadline ? milliseconds(request.timeLimit) : wait;
  winhttp().SetTimeouts(x.request, static_cast<int>(std::min(connect, each)),
                        static_cast<int>(std::min(connect, each)), static_cast<int>(each),
                        static_cast<int>(each));
  DWORD responseWait = each;
  winhttp().SetOption(x.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseWait,
                      sizeof responseWait);

  // The body's length goes out first: WinHTTP writes it for a body of up to
  // 4 GiB - 1 bytes, the header list carries it otherwise, and methods that
  // declare an empty body (POST, PUT, PATCH without one) say 0.
  const std::string_view verb = request.method;
  std::optional<std::uint64_t> announcedLength;
  DWORD total = WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH;
  if (request.body) {
    x.upTotal = static_cast<std::int64_t>(request.body->size());
    if (request.body->size() > 0 && request.body->size() <= 0xffffffffu) {
      total = static_cast<DWORD>(request.body->size());
    } else {
      announcedLength = request.body->size();
    }
  } else if (verb == "POST" || verb == "PUT" || verb == "PATCH") {
    announcedLength = 0;
  }
  const std::wstring headers = headerBlock(request, announcedLength);

  DWORD status = 0;
  bool credentialsAnswered = false;  // offered again after a 407
  for (int attempt = 0;; ++attempt) {
    if (!x.limitNext(WINHTTP_OPTION_SEND_TIMEOUT)) return x.timedOut();
    if (!winhttp().SendRequest(
            x.request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA, 0, total, 0)) {
      const DWORD code = GetLastError();
      if (code == ERROR_WINHTTP_RESEND_REQUEST && attempt < kMaxResends) continue;
      return x.sendFailed(code);
    }
    if (request.body) {
      if (std::optional<transportResult> ended = writeBody(x, *request.body)) return *ended;
    }
    if (!x.limitNext(WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT)) return x.timedOut();
    if (winhttp().ReceiveResponse(x.request, nullptr)) {
      DWORD size = sizeof status;
      winhttp().QueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
      // A proxy that asks for the credentials it has not had yet gets them.
      if (status != kProxyAuthenticationRequired || !proxyCredentials || credentialsAnswered ||
          attempt >= kMaxResends) {
        break;
      }
      credentialsAnswered = true;
      offerCredentials();
    } else {
      const DWORD code = GetLastError();
      if (code != ERROR_WINHTTP_RESEND_REQUEST || attempt >= kMaxResends) return x.failed(code);
    }
    // The body goes again, from its start.
    if (request.body && !request.body->inMemory()) events.rewindBody();
    x.upNow = 0;
  }
  // A 407 to CONNECT: the server was never reached.
  if (status == kProxyAuthenticationRequired && x.tunnel)
    return tunnelRefused(static_cast<int>(kProxyAuthenticationRequired));

  // The answer's head.
  s.status = static_cast<int>(status);
  const std::string head = rawHead(x.request);
  std::string_view lines = head;
  while (!lines.empty()) {
    const auto end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    if (!line.empty()) {
      events.header(line);
      if (isHeader(line, "Content-Length")) {
        const std::string_view value = trimmedBlanks(line.substr(15));
        std::int64_t length = -1;
        if (std::from_chars(value.data(), value.data() + value.size(), length).ptr ==
            value.data() + value.size()) {
          s.announced = length;
        }
      }
    }
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
  }
  x.downTotal = std::max<std::int64_t>(s.announced, 0);
  if (!x.progress()) return endedAs(transportResult::ending::stopped);

  // The body, in large pieces: reads fill the buffer before the sink gets it.
  const auto buffer = std::make_unique<char[]>(kPieceBytes);
  std::size_t filled = 0;
  const bool noBody = verb == "HEAD" || status == 204 || status == 304;
  while (true) {
    if (!x.limitNext(WINHTTP_OPTION_RECEIVE_TIMEOUT)) return x.timedOut();
    // Wait only until some bytes are there, and read those: a read of a whole
    // piece may wait for all of it, and a total limit is to be checked as
    // often as bytes arrive, not only when a piece is full.
    DWORD available = 0;
    if (!winhttp().QueryDataAvailable(x.request, &available)) return x.failed(GetLastError());
    DWORD read = 0;
    if (available > 0) {
      const auto wanted =
          static_cast<DWORD>(std::min<std::size_t>(available, kPieceBytes - filled));
      if (!winhttp().ReadData(x.request, buffer.get() + filled, wanted, &read)) {
        return x.failed(GetLastError());
      }
    }
    filled += read;
    x.downNow += read;
    if (read > 0 && !x.progress()) return endedAs(transportResult::ending::stopped);
    if ((read == 0 || filled == kPieceBytes) && filled > 0) {
      if (!events.body(s.status, std::string_view(buffer.get(), filled))) {
        return endedAs(transportResult::ending::stopped);
      }
      filled = 0;
    }
    if (read == 0) break;
  }
  if (!noBody && s.announced > x.downNow) {
    return {transportResult::ending::failed, transportFailure::cutOff,
            "transfer closed with " + std::to_string(s.announced - x.downNow) +
                " bytes remaining to read"};
  }
  return {};
}

int httpTransport::status() const { return state_->status; }

std::int64_t httpTransport::announcedLength() const { return state_->announced; }

std::optional<std::string> httpTransport::redirectTarget(std::string_view location) const {
  return resolveURL(state_->lastURL, location);
}

urlScheme readURLScheme(const std::string& url) {
  urlCheck checked = checkURL(url);
  return {std::move(checked.scheme), std::move(checked.problem)};
}

}  // namespace marvolin
