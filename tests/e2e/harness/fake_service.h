#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace marvolin::test {

// Whether two header names are the same (HTTP compares them without regard
// to case).
bool sameHeaderName(std::string_view a, std::string_view b);

// A request as the fake service received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // the request target exactly as sent: path and query, still escaped
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string version;  // the protocol of the request line, "HTTP/1.1"

  // The path part of the target (before any "?").
  std::string path() const;
  // The values of a header (names compared without regard to case).
  std::vector<std::string> headerValues(std::string_view name) const;
  // The only value of a header; "" when it is absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const { return !headerValues(name).empty(); }
};

// What the fake service answers to one route.
struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers = {};
  // When set, builds the answer itself (streams, broken transfers, redirects).
  std::function<void(const httplib::Request&, httplib::Response&)> handler = {};
  // When set (for POST), runs as soon as the request's head has arrived,
  // before its body is read: what it changes happens while the program is
  // still sending. A request whose body then breaks off is not recorded.
  std::function<void()> onHead = {};

  // A redirect to `location` (a path on the same service or a full URL).
  static Reply redirect(std::string location, int status = 302);
  // An answer that announces a body of `announced` bytes, sends only `sent`
  // and then drops the connection.
  static Reply broken(std::string sent, std::size_t announced);
  // A 200 chunked answer that sends `pieces` as chunks and then drops the
  // connection without the last, empty chunk that would end it.
  static Reply brokenChunked(std::vector<std::string> pieces);
  // A 200 answer that never ends: chunks of `piece` again and again until
  // the program closes the connection.
  static Reply endless(std::string piece, std::string contentType = "application/json");
  // A 200 answer of `pieces`, sent one by one with `pause` milliseconds
  // before each; with its length announced, or chunked.
  static Reply trickle(std::vector<std::string> pieces, int pause, bool announced = true,
                       std::string contentType = "application/json");
};

// A real HTTP server on 127.0.0.1 at a free port, answering from routes set
// by the test and recording every request. Unknown routes get 404 with
// {"message":"geen route"}.
class FakeService {
 public:
  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:<port>"
  std::string url() const;
  int port() const { return port_; }
  // The API base URL the program should use: url() + "/api/v2".
  std::string baseURL() const { return url() + "/api/v2"; }

  // Answers `method` requests whose path (the target before "?", still
  // escaped) equals `path` with `reply`; a later route for the same method
  // and path replaces an earlier one.
  void on(const std::string& method, const std::string& path, Reply reply);
  // Shorthand for a JSON answer.
  void json(const std::string& method, const std::string& path, std::string body,
            int status = 200) {
    on(method, path, Reply{status, std::move(body)});
  }

  // Every request received so far, in order.
  std::vector<RecordedRequest> requests() const;
  // The only request received; fails the test when there was not exactly one.
  RecordedRequest onlyRequest() const;
  // The same, and fails the test at the caller's line, naming what arrived,
  // unless that one request was `method` to `target`. The request comes back
  // for checks of its body and headers.
  RecordedRequest expectOnlyRequest(
      std::string_view method, std::string_view target,
      std::source_location caller = std::source_location::current()) const;

 private:
  void handle(const httplib::Request& request, const std::string& body,
              httplib::Response& response);
  // The route's onHead hook for this request, if it has one.
  std::function<void()> headHook(const httplib::Request& request) const;

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> loopEnded_ = false;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, Reply> routes_;
  bool readsPostBodies_ = false;  // POST bodies are read here, after onHead hooks
  std::vector<RecordedRequest> requests_;
};

}  // namespace marvolin::test
