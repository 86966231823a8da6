#include "harness/fake_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace marvolin::test {

bool sameHeaderName(std::string_view a, std::string_view b) {
  // Sizes are compared first, so std::equal never reads past b. Each char goes through unsigned
  // char because tolower of a negative char is undefined.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

Reply Reply::redirect(std::string location, int status) {
  return Reply{status, "", "text/plain", {{"Location", std::move(location)}}};
}

Reply Reply::broken(std::string sent, std::size_t announced) {
  Reply reply;
  reply.handler = [sent = std::move(sent), announced](const httplib::Request&,
                                                      httplib::Response& response) {
    response.status = 200;
    // The length header announces `announced` bytes while the provider writes only `sent`. For
    // example, sent "abc" with announced 10 leaves the client 7 bytes short.
    response.set_content_provider(
        announced, "application/octet-stream",
        [sent](std::size_t, std::size_t, httplib::DataSink& sink) {
          sink.write(sent.data(), sent.size());
          return false;  // ends the answer early: the server closes the connection
        });
  };
  return reply;
}

Reply Reply::brokenChunked(std::vector<std::string> pieces) {
  Reply reply;
  reply.handler = [pieces = std::move(pieces)](const httplib::Request&,
                                               httplib::Response& response) {
    response.status = 200;
    response.set_chunked_content_provider(
        "application/json", [pieces](std::size_t, httplib::DataSink& sink) {
          for (const std::string& piece : pieces) {
            // A failed write means the client is gone, so the remaining pieces are skipped.
            if (!sink.write(piece.data(), piece.size())) return false;
          }
          return false;  // ends the answer without its last chunk: the server closes the connection
        });
  };
  return reply;
}

Reply Reply::endless(std::string piece, std::string contentType) {
  Reply reply;
  reply.handler = [piece = std::move(piece), contentType = std::move(contentType)](
                      const httplib::Request&, httplib::Response& response) {
    response.status = 200;
    response.set_chunked_content_provider(contentType,
                                          [piece](std::size_t, httplib::DataSink& sink) {
                                            // False once the program is gone: the server then
                                            // stops.
                                            return sink.write(piece.data(), piece.size());
                                          });
  };
  return reply;
}

Reply Reply::trickle(std::vector<std::string> pieces, int pause, bool announced,
                     std::string contentType) {
  Reply reply;
  reply.handler = [pieces = std::move(pieces), pause, announced,
                   contentType = std::move(contentType)](const httplib::Request&,
                                                         httplib::Response& response) {
    response.status = 200;
    // The index of the next piece sits behind a shared_ptr, so every copy of send made below
    // advances one counter.
    auto next = std::make_shared<std::size_t>(0);
    auto send = [pieces, pause, next](httplib::DataSink& sink) {
      // Once every piece has gone out, done() ends the body.
      if (*next == pieces.size()) {
        sink.done();
        return true;
      }
      // The pause comes before each piece, the first one included: three pieces with pause 100
      // take about 300 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      const std::string& piece = pieces[(*next)++];
      return sink.write(piece.data(), piece.size());
    };
    if (!announced) {
      response.set_chunked_content_provider(
          contentType, [send](std::size_t, httplib::DataSink& sink) { return send(sink); });
      return;
    }
    // The announced length is the sum of the pieces, so the body matches it exactly: "ab" and
    // "cde" announce 5 bytes.
    std::size_t length = 0;
    for (const auto& piece : pieces) length += piece.size();
    response.set_content_provider(
        length, contentType,
        [send](std::size_t, std::size_t, httplib::DataSink& sink) { return send(sink); });
  };
  return reply;
}

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::vector<std::string> RecordedRequest::headerValues(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (sameHeaderName(key, name)) values.push_back(value);
  }
  return values;
}

std::string RecordedRequest::header(std::string_view name) const {
  const auto values = headerValues(name);
  // A repeated header fails the check, but the first value is still returned, because EXPECT does
  // not stop the test.
  EXPECT_LE(values.size(), 1u) << "header " << name << " sent more than once";
  return values.empty() ? "" : values.front();
}

FakeService::FakeService() : server_(std::make_unique<httplib::Server>()) {
  // Every method on any path (".*") reaches handle with httplib's read body, so routing is decided
  // by routes_ and not by httplib.
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, request.body, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // Binding here makes port_ known before the thread starts. A result of zero or less means no
  // port was free.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake service: no free port on 127.0.0.1");
  // The socket already listens: connections wait in its backlog until the loop runs.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    // Set however the loop returns, so the destructor's wait for a running loop cannot spin
    // forever.
    loopEnded_ = true;
  });
}

FakeService::~FakeService() {
  // stop() ends only a loop that already runs: a service dropped right after
  // it was made must wait for its loop to start.
  while (!server_->is_running() && !loopEnded_) std::this_thread::yield();
  // stop makes listen_after_bind return, which lets join end.
  server_->stop();
  thread_.join();
}

std::string FakeService::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::on(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  // From the first hook on, POST bodies are read by a handler that runs
  // hooks first. Routes are set while no request is on its way.
  if (reply.onHead && method == "POST" && !readsPostBodies_) {
    readsPostBodies_ = true;
    // The ContentReader form of a handler gets the request before its body, so the hook can run
    // first. This handler replaces the buffered POST route set in the constructor.
    server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                               const httplib::ContentReader& read) {
      // The hook is looked up for each request, so a later on() for the same route changes which
      // hook runs.
      if (const std::function<void()> hook = headHook(request)) hook();
      std::string body;
      const bool whole = read([&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
      });
      // When the body breaks off, read returns false and the request is neither recorded nor
      // answered.
      if (whole) handle(request, body, response);
    });
  }
  // Assigning through operator[] replaces any earlier reply for the same method and path.
  routes_[{method, path}] = std::move(reply);
}

std::function<void()> FakeService::headHook(const httplib::Request& request) const {
  // The path is cut at the first "?" as RecordedRequest::path does, so lookups here and in handle
  // agree.
  const std::string path = request.target.substr(0, request.target.find('?'));
  std::lock_guard lock(mutex_);
  const auto it = routes_.find({request.method, path});
  return it == routes_.end() ? nullptr : it->second.onHead;
}

std::vector<RecordedRequest> FakeService::requests() const {
  std::lock_guard lock(mutex_);
  // A copy is taken under the lock, so the server thread can keep appending while the test reads
  // it.
  return requests_;
}

RecordedRequest FakeService::onlyRequest() const {
  auto all = requests();
  EXPECT_EQ(all.size(), 1u) << "the fake service got " << all.size() << " requests";
  // When nothing arrived, an empty request comes back, so callers can still read its fields after
  // the failure.
  return all.empty() ? RecordedRequest{} : all.front();
}

RecordedRequest FakeService::expectOnlyRequest(std::string_view method, std::string_view target,
                                               std::source_location caller) const {
  const std::vector<RecordedRequest> all = requests();
  // The target is compared whole, query included, as it was sent.
  const bool expected =
      all.size() == 1 && all.front().method == method && all.front().target == target;
  if (!expected) {
    std::string got;
    // Each request received goes on a line of its own, so the failure shows what did arrive.
    for (const RecordedRequest& request : all) {
      got += "\n  " + request.method + " " + request.target;
    }
    // The default argument captured the call site, so the failure points at the test's own line.
    ADD_FAILURE_AT(caller.file_name(), caller.line())
        << "the fake service should have got only " << method << " " << target << "\nit got "
        << all.size() << " request(s)" << (all.empty() ? "" : ":") << got;
  }
  return all.empty() ? RecordedRequest{} : all.front();
}

void FakeService::handle(const httplib::Request& request, const std::string& body,
                         httplib::Response& response) {
  // The body is a parameter because the hook-running POST handler reads it itself rather than
  // through request.body.
  RecordedRequest recorded{request.method, request.target, {}, body, request.version};
  for (const auto& [name, value] : request.headers) {
    // httplib adds these itself; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    recorded.headers.emplace_back(name, value);
  }
  Reply reply{404, R"({"message":"geen route"})"};
  {
    std::lock_guard lock(mutex_);
    // The request is recorded before any answer is built, so one whose handler then stalls or
    // breaks still shows in requests().
    requests_.push_back(recorded);
    if (auto it = routes_.find({request.method, recorded.path()}); it != routes_.end()) {
      // The reply is copied under the lock and the answer is built after the lock is released. A
      // slow handler such as trickle therefore holds up neither other requests nor on().
      reply = it->second;
    }
  }
  // A handler builds the whole answer; status, headers, body and contentType are then unused.
  if (reply.handler) {
    reply.handler(request, response);
    return;
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);
  response.set_content(reply.body, reply.contentType);
}

}  // namespace marvolin::test
