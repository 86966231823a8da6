/*
 * Opens a TCP socket within a time limit. Winsock is started, the host is resolved, and each
 * address is tried in turn with a non-blocking connect watched by select. The first address that
 * connects is switched back to blocking and given send and receive timeouts. On any failure
 * socket_ stays invalid, which operator bool reports. The destructor closes the socket, and it
 * calls WSACleanup only when WSAStartup succeeded.
 */
#include "platform/tcp_connection.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace marvolin {
namespace {

// Frees the getaddrinfo result on every return path of the constructor.
struct addressList {
  addrinfo* first = nullptr;
  ~addressList() {
    if (first != nullptr) freeaddrinfo(first);
  }
};

// Connects `socket` to `address` within `limit` milliseconds.
bool connectWithin(SOCKET socket, const addrinfo* address, DWORD limit) {
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  if (::connect(socket, address->ai_addr, static_cast<int>(address->ai_addrlen)) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    return false;
  }
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs.
  timeval wait{static_cast<long>(limit / 1000), static_cast<long>(limit % 1000) * 1000};
  // A refused connection shows up in the failed set; only a socket that becomes writable within
  // the wait counts as connected.
  if (select(0, nullptr, &writable, &failed, &wait) != 1 || !FD_ISSET(socket, &writable)) {
    return false;
  }
  // Back to blocking, so that later sends and receives are bounded by the socket timeouts instead.
  nonBlocking = 0;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  return true;
}

}  // namespace

tcpConnection::tcpConnection(const std::string& host, int port, std::chrono::milliseconds limit)
    : socket_(INVALID_SOCKET) {
  WSADATA data;
  started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!started_) return;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addressList found;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found.first) != 0) return;
  const auto wait =
      static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 1, 0x7fffffff));
  for (const addrinfo* address = found.first; address != nullptr; address = address->ai_next) {
    const SOCKET made = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (made == INVALID_SOCKET) continue;
    if (!connectWithin(made, address, wait)) {
      closesocket(made);
      continue;
    }
    // Winsock takes these timeouts as a DWORD of milliseconds, so the same wait bounds each later
    // send and receive.
    setsockopt(made, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    setsockopt(made, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    socket_ = made;
    return;
  }
}

tcpConnection::~tcpConnection() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  if (started_) WSACleanup();
}

tcpConnection::operator bool() const { return socket_ != INVALID_SOCKET; }

bool tcpConnection::sendAll(std::string_view bytes) const {
  while (!bytes.empty()) {
    // A result of zero or less counts as failure; a partial send loops again with the bytes that
    // are left.
    const int sent = ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool tcpConnection::receive(std::string& to) const {
  char buffer[16384];
  const int got = ::recv(socket_, buffer, sizeof buffer, 0);
  // Zero means the peer closed, and a negative result means an error or an expired timeout; both
  // give false.
  if (got <= 0) return false;
  to.append(buffer, static_cast<std::size_t>(got));
  return true;
}

}  // namespace marvolin
