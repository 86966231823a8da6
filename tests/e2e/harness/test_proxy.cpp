#include "harness/test_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "harness/loopback_listener.h"

namespace marvolin::test {
namespace {

// Sends all of `bytes`; false when the peer is gone.
bool sendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Receives what is there into `into`; false at the end of the stream or on
// an error.
bool receiveMore(int socket, std::string& into) {
  char buffer[16 * 1024];
  while (true) {
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
}

// The head of the next request on `socket` (without its empty line), taken
// from the front of `buffered`, which keeps what came after it; nullopt when
// the connection ends first.
std::optional<std::string> readHead(int socket, std::string& buffered) {
  while (true) {
    if (const auto end = buffered.find("\r\n\r\n"); end != std::string::npos) {
      std::string head = buffered.substr(0, end);
      buffered.erase(0, end + 4);
      return head;
    }
    if (!receiveMore(socket, buffered)) return std::nullopt;
  }
}

RecordedRequest parseHead(std::string_view head) {
  RecordedRequest request;
  const auto lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const auto first = line.find(' ');
  const auto last = line.rfind(' ');
  request.method = line.substr(0, first);
  if (first != std::string_view::npos && last > first) {
    request.target = line.substr(first + 1, last - first - 1);
    request.version = line.substr(last + 1);
  }
  std::string_view rest =
      lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view field = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    const auto colon = field.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = field.substr(colon + 1);
    while (value.starts_with(' ') || value.starts_with('\t')) value.remove_prefix(1);
    request.headers.emplace_back(field.substr(0, colon), value);
  }
  return request;
}

std::string answer(std::string_view status, std::string_view body,
                   std::string_view moreHeaders = "") {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(moreHeaders) +
         "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         std::string(body);
}

// Headers that are for the proxy alone and are not sent on; Connection is
// replaced by "close", so that the target ends the exchange.
bool hopByHop(std::string_view name) {
  for (const std::string_view own : {"Proxy-Authorization", "Proxy-Connection", "Connection"}) {
    if (sameHeaderName(name, own)) return true;
  }
  return false;
}

}  // namespace

TestProxy::TestProxy() {
  listener_ = listenOnLoopback(64, port_, "test proxy");
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TestProxy::~TestProxy() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);  // ends the wait in accept()
  acceptor_.join();
  ::close(listener_);
  std::vector<std::thread> running;
  {
    std::lock_guard lock(mutex_);
    for (const int socket : open_) ::shutdown(socket, SHUT_RDWR);
    running = std::move(connections_);
  }
  for (std::thread& connection : running) connection.join();
}

std::string TestProxy::url() const { return "http://" + hostAndPort(); }

std::string TestProxy::url(const std::string& credentials) const {
  return "http://" + credentials + "@" + hostAndPort();
}

std::string TestProxy::hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

void TestProxy::demandCredentials(std::string authorization) {
  std::lock_guard lock(mutex_);
  authorization_ = std::move(authorization);
}

std::vector<RecordedRequest> TestProxy::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> TestProxy::usedTunnels() const {
  std::lock_guard lock(mutex_);
  return usedTunnels_;
}

void TestProxy::acceptLoop() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    std::lock_guard lock(mutex_);
    open_.insert(client);
    connections_.emplace_back([this, client] { serve(client); });
  }
}

void TestProxy::serve(int client) {
  std::string buffered;
  while (const std::optional<std::string> head = readHead(client, buffered)) {
    const RecordedRequest request = parseHead(*head);
    std::optional<std::string> wanted;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      wanted = authorization_;
    }
    if (wanted && request.header("Proxy-Authorization") != *wanted) {
      // Asked again on the same connection; but a CONNECT, and a request
      // whose body would have to be read first, get the answer with the
      // connection closed: a client that took the 407 for an open tunnel
      // (Wine's WinHTTP does) would otherwise wait for ever.
      const bool keep = request.header("Content-Length").empty() && request.method != "CONNECT";
      sendAll(client, answer("407 Proxy Authentication Required", "Proxy Authentication Required",
                             std::string("Proxy-Authenticate: Basic realm=\"marvolin-test\"\r\n") +
                                 (keep ? "" : "Connection: close\r\n")));
      if (keep) continue;
      break;
    }
    const bool tunnel = request.method == "CONNECT";
    constexpr std::string_view kHTTP = "http://";
    if (!tunnel && !request.target.starts_with(kHTTP)) {
      sendAll(client, answer("400 Bad Request", "a proxy needs the absolute URL of the target",
                             "Connection: close\r\n"));
      break;
    }
    std::string hostPort = request.target;
    std::string forwarded;  // the head sent on to the target in origin form
    if (!tunnel) {
      const auto slash = request.target.find('/', kHTTP.size());
      hostPort = request.target.substr(kHTTP.size(), slash - kHTTP.size());
      if (hostPort.find(':') == std::string::npos) hostPort += ":80";
      const std::string path = slash == std::string::npos ? "/" : request.target.substr(slash);
      forwarded = request.method + " " + path + " " + request.version + "\r\n";
      for (const auto& [name, value] : request.headers) {
        if (!hopByHop(name)) forwarded += name + ": " + value + "\r\n";
      }
      forwarded += "Connection: close\r\n\r\n";
    }
    const int target = connectTo(hostPort);
    if (target < 0) {
      sendAll(client,
              answer("502 Bad Gateway", "cannot reach " + hostPort, "Connection: close\r\n"));
      break;
    }
    if (tunnel) sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
    // A tunnel counts as used at the first bytes the client sends through it,
    // before the target can answer: once the client has its answer, the
    // record is there.
    bool noted = false;
    const auto noteUsed = [&] {
      if (!tunnel || noted) return;
      noted = true;
      std::lock_guard lock(mutex_);
      usedTunnels_.push_back(request);
    };
    if (!buffered.empty()) noteUsed();
    relay(client, target, forwarded + buffered, noteUsed);
    closeTracked(target);
    break;
  }
  closeTracked(client);
}

void TestProxy::relay(int client, int target, const std::string& early,
                      const std::function<void()>& firstFromClient) {
  bool clientSent = false;
  if (!sendAll(target, early)) return;
  pollfd ends[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
  char buffer[64 * 1024];
  while (true) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      const int other = i == 0 ? target : client;
      const ssize_t got = ::recv(ends[i].fd, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got > 0 && i == 0 && !clientSent) {
        clientSent = true;
        firstFromClient();
      }
      if (got > 0 && sendAll(other, std::string_view(buffer, static_cast<std::size_t>(got)))) {
        continue;
      }
      // The target is done: so is the exchange. The client is done sending:
      // the target hears so and may still answer.
      if (i == 1) return;
      ::shutdown(target, SHUT_WR);
      ends[0].fd = -1;
    }
  }
}

int TestProxy::connectTo(const std::string& hostPort) {
  const auto colon = hostPort.rfind(':');
  if (colon == std::string::npos) return -1;
  std::string host = hostPort.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = hostPort.substr(colon + 1);
  addrinfo hints{};
  hints.ai_family = AF_INET;  // the test services listen on 127.0.0.1
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket >= 0 && ::connect(socket, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(socket);
    socket = -1;
  }
  ::freeaddrinfo(found);
  if (socket >= 0) track(socket);
  return socket;
}

void TestProxy::track(int socket) {
  std::lock_guard lock(mutex_);
  open_.insert(socket);
}

void TestProxy::closeTracked(int socket) {
  std::lock_guard lock(mutex_);
  open_.erase(socket);
  ::close(socket);
}

}  // namespace marvolin::test
