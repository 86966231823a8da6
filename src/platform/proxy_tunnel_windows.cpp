#include "platform/proxy_tunnel.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace marvolin {
namespace {

// The most of the answer read to find its status line.
constexpr std::size_t kStatusLineBytes = 1024;

struct winsockUse {
  bool ready = false;
  winsockUse() {
    WSADATA data;
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~winsockUse() {
    if (ready) WSACleanup();
  }
  winsockUse(const winsockUse&) = delete;
  winsockUse& operator=(const winsockUse&) = delete;
};

struct socketHandle {
  SOCKET socket = INVALID_SOCKET;
  ~socketHandle() {
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
};

struct addressList {
  addrinfo* first = nullptr;
  ~addressList() {
    if (first != nullptr) freeaddrinfo(first);
  }
};

bool sendAll(SOCKET socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = send(socket, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The status code of "HTTP/1.x NNN ...".
std::optional<int> statusOf(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  const auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
  int status = 0;
  const char* digits = line.data() + space + 1;
  if (std::from_chars(digits, digits + 3, status).ptr != digits + 3) return std::nullopt;
  return status;
}

// The status line the proxy answers on `socket`, once the request is sent.
std::optional<int> answerTo(SOCKET socket, const std::string& request) {
  if (!sendAll(socket, request)) return std::nullopt;
  std::string received;
  char buffer[256];
  while (received.find("\r\n") == std::string::npos && received.size() < kStatusLineBytes) {
    const int got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return statusOf(std::string_view(received).substr(0, received.find("\r\n")));
}

}  // namespace

std::optional<int> askProxyForTunnel(const std::string& proxy, const std::string& target,
                                     const std::string& authorization,
                                     std::chrono::milliseconds limit) {
  const auto colon = proxy.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = proxy.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = proxy.substr(colon + 1);
  const winsockUse winsock;
  if (!winsock.ready) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addressList found;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found.first) != 0) return std::nullopt;

  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!authorization.empty()) request += "Proxy-Authorization: " + authorization + "\r\n";
  request += "\r\n";
  const auto wait =
      static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 0x7fffffff));
  for (const addrinfo* address = found.first; address != nullptr; address = address->ai_next) {
    socketHandle connection;
    connection.socket = socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (connection.socket == INVALID_SOCKET) continue;
    setsockopt(connection.socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait),
               sizeof wait);
    setsockopt(connection.socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait),
               sizeof wait);
    if (connect(connection.socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0) {
      continue;
    }
    return answerTo(connection.socket, request);
  }
  return std::nullopt;
}

}  // namespace marvolin
