/*
 * Splits the proxy address into host and port, opens a TCP connection to it, sends a bare CONNECT
 * request for the target, and reads until the first line end arrives or 1024 bytes have come.
 * statusOf then takes the three-digit code from that first line. A failure to split, connect, send
 * or parse gives nullopt, and the connection closes when it leaves scope.
 */
#include "platform/proxy_tunnel.h"

#include <charconv>
#include <string_view>

#include "platform/tcp_connection.h"

namespace marvolin {
namespace {

// The most of the answer read to find its status line.
constexpr std::size_t kStatusLineBytes = 1024;

// The status code of "HTTP/1.x NNN ...".
std::optional<int> statusOf(std::string_view line) {
  if (!line.starts_with("HTTP/")) return std::nullopt;
  const auto space = line.find(' ');
  // "HTTP/1.1 407 x" has its space at 8, so the line needs at least 12 characters for three digits
  // to follow the space.
  if (space == std::string_view::npos || line.size() < space + 4) return std::nullopt;
  int status = 0;
  const char* digits = line.data() + space + 1;
  // All three characters must parse as digits: "HTTP/1.1 40x" stops early and gives nullopt.
  if (std::from_chars(digits, digits + 3, status).ptr != digits + 3) return std::nullopt;
  return status;
}

}  // namespace

std::optional<int> askProxyForTunnel(const std::string& proxy, const std::string& target,
                                     const std::string& authorization,
                                     std::chrono::milliseconds limit) {
  // The last colon is taken, so "[::1]:8080" splits into "[::1]" and "8080", and the brackets are
  // stripped next.
  const auto colon = proxy.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = proxy.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  int port = 0;
  const std::string_view digits = std::string_view(proxy).substr(colon + 1);
  // Text after the digits, as in "8080x", leaves ptr short of the end and gives nullopt.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), port).ptr !=
      digits.data() + digits.size()) {
    return std::nullopt;
  }
  const tcpConnection connection(host, port, limit);
  if (!connection) return std::nullopt;

  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!authorization.empty()) request += "Proxy-Authorization: " + authorization + "\r\n";
  request += "\r\n";
  if (!connection.sendAll(request)) return std::nullopt;
  std::string received;
  // Stops at the first CRLF, at the 1024-byte cap, or when a receive ends or fails; a single
  // receive may carry the total past the cap.
  while (received.find("\r\n") == std::string::npos && received.size() < kStatusLineBytes) {
    if (!connection.receive(received)) break;
  }
  // With no CRLF, find gives npos and substr keeps everything received.
  return statusOf(std::string_view(received).substr(0, received.find("\r\n")));
}

}  // namespace marvolin
