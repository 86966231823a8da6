#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness/fake_service.h"

namespace marvolin::test {

// An HTTP proxy on 127.0.0.1 at a free port, as the program meets one on a
// network: CONNECT opens a tunnel to its target (for https), a request in
// absolute form ("GET http://host:port/path HTTP/1.1") is sent on to its
// target and the answer relayed back (for http), and anything else gets 400,
// as proxies answer a request in origin form. It records the head of every
// request it receives (the body stays out of the record).
class TestProxy {
 public:
  TestProxy();
  ~TestProxy();
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  // "http://<credentials>@127.0.0.1:<port>": credentials as they stand in a URL.
  std::string url(const std::string& credentials) const;
  // "127.0.0.1:<port>"
  std::string hostAndPort() const;

  // From now on a request passes only with exactly this Proxy-Authorization
  // value ("Basic " and the base64 of "user:password"); others get 407 with
  // a Basic challenge, and the connection stays open for the next try.
  void demandCredentials(std::string authorization);

  // The heads of the requests received so far, in order: the method, the
  // target as sent (an absolute URL, "host:port" for CONNECT), the protocol
  // and the headers.
  std::vector<RecordedRequest> requests() const;
  // Of these, the CONNECT requests whose tunnel the client then sent bytes
  // through.
  std::vector<RecordedRequest> usedTunnels() const;

 private:
  void acceptLoop();
  void serve(int client);
  // Relays bytes both ways until the target has closed; `early` goes to the
  // target first. `firstFromClient` runs when the client's first bytes come,
  // before they go on.
  void relay(int client, int target, const std::string& early,
             const std::function<void()>& firstFromClient);
  // A connection to "host:port"; -1 when none can be made.
  int connectTo(const std::string& hostPort);
  void track(int socket);
  void closeTracked(int socket);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::set<int> open_;  // sockets of connections in progress
  std::optional<std::string> authorization_;
  std::vector<RecordedRequest> requests_;
  std::vector<RecordedRequest> usedTunnels_;
};

}  // namespace marvolin::test
