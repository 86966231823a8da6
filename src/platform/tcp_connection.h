#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvolin {

// A TCP connection of the program's own, for the few exchanges it makes
// beside the system's HTTP library on Windows (asking a proxy for a tunnel,
// a TLS handshake that finds out why one failed). Windows only.
class tcpConnection {
 public:
  // Connects to `host` port `port`, trying each address the name resolves to,
  // waiting at most `limit` for the connection and for each later send and
  // receive. Test with operator bool whether it succeeded.
  tcpConnection(const std::string& host, int port, std::chrono::milliseconds limit);
  ~tcpConnection();
  tcpConnection(const tcpConnection&) = delete;
  tcpConnection& operator=(const tcpConnection&) = delete;

  explicit operator bool() const;

  // Sends all of `bytes`; false when the connection failed.
  bool sendAll(std::string_view bytes) const;
  // Appends what arrives next to `to`; false when the connection ended or
  // failed.
  bool receive(std::string& to) const;

 private:
  bool started_ = false;
  std::uintptr_t socket_;
};

}  // namespace marvolin
