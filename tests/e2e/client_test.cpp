// The API client in-process against the fake service: the exact requests,
// the trace, the status rule, redirects and downloads into files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/api_error.h"
#include "api/client.h"
#include "build_info.h"
#include "commands/helpers/service_client.h"
#include "error.h"
#include "harness/fake_service.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// The key every test client sends, expected back as "Bearer test-key-123".
const std::string kKey = "test-key-123";
// The ellipsis that the client adds where it cuts a body or a quoted word.
const std::string kEllipsis = "\u2026";

// What one call left behind: its result or error, and the two streams.
struct Outcome {
  std::string result;
  // Set only when the call throws an Error; then result stays empty.
  std::optional<std::string> error;
  std::string out;
  std::string err;
};

// Both streams are captured around the call and read back after it, whether it returned or threw
// an Error, so the trace on stderr can be compared exactly.
Outcome capture(const std::function<std::string()>& call) {
  Outcome o;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    o.result = call();
  } catch (const Error& e) {
    o.error = e.message();
  }
  o.out = testing::internal::GetCapturedStdout();
  o.err = testing::internal::GetCapturedStderr();
  return o;
}

std::string readFile(const fs::path& path) {
  // Binary mode keeps the bytes as they are, NUL bytes included; on a pipe this reads until the
  // writer closes.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void writeFile(const fs::path& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  // The mode is set after writing so the file's permissions do not depend on the file-creation
  // mask.
  fs::permissions(path, static_cast<fs::perms>(mode));
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits, so
  // a regular file with rw-r----- gives 0640.
  return info.st_mode & 07777;
}

// The header names of a request, lower case and sorted.
std::vector<std::string> headerNames(const RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& [name, value] : request.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Names are compared in lower case because header names are case-insensitive; a repeated
    // header appears more than once.
    names.push_back(lower);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A binary body of `size` bytes, NUL bytes included.
std::string binaryBody(std::size_t size) {
  std::string body(size, '\0');
  // Because 7 and 256 share no factor, the first 256 bytes take every byte value once, starting
  // with NUL at i = 0.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7) % 256);
  return body;
}

// A URL where nothing listens.
std::string closedURL() {
  // The service stops when `gone` leaves this scope, so the returned URL names a port where
  // nothing answers.
  FakeService gone;
  return gone.baseURL();
}

// Sets (or, with nothing, removes) an environment variable that the transport
// reads, and puts the old value back at the end of the scope.
class scopedEnv {
 public:
  scopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // When the variable was unset, old_ stays empty and the destructor removes it again.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~scopedEnv() { set(old_); }
  // Copying is deleted so that the old value is put back only once.
  scopedEnv(const scopedEnv&) = delete;
  scopedEnv& operator=(const scopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) const {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

class ClientTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place and creates the directory, which TearDown removes with
    // everything in it.
    char pattern[] = "/tmp/marvolin-client-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "out");
    // New files get their mode from the file-creation mask.
    oldMask_ = ::umask(022);
  }

  void TearDown() override {
    ::umask(oldMask_);
    fs::remove_all(root_);
  }

  // The base URL defaults to the fixture's service; tests pass another one for a closed port, a
  // bad URL or the TLS server.
  client makeClient(bool verbose = false, std::optional<std::string> baseURL = std::nullopt) {
    return client(clientOptions{
        .baseURL = baseURL ? *baseURL : service_.baseURL(), .key = kKey, .verbose = verbose});
  }

  // The names in the output folder.
  std::set<std::string> outFolder() const {
    // Lets tests check that no partial or temporary file is left next to the target.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "out")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Runs downloadInto, which writes the file and prints the "geschreven:" line on stdout.
  Outcome download(const std::string& path, const fs::path& out, bool verbose = false,
                   std::optional<std::string> baseURL = std::nullopt) {
    client c = makeClient(verbose, baseURL);
    return capture([&] {
      // As the commands download: the client writes, the command confirms.
      downloadInto(c, path, out.string());
      return std::string();
    });
  }

  FakeService service_;
  fs::path root_;
  mode_t oldMask_ = 0;
};

// Requests

TEST_F(ClientTest, SendsExactlyTheRequestItWasGiven) {
  // A request without body carries no Content-Type or Content-Length; one with a body (even an
  // empty one) carries both; a POST without body still sends Content-Length.
  const std::vector<std::string> plain = {"accept", "authorization", "host", "user-agent"};
  const std::vector<std::string> withBody = {"accept",       "authorization", "content-length",
                                             "content-type", "host",          "user-agent"};
  const std::vector<std::string> lengthOnly = {"accept", "authorization", "content-length", "host",
                                               "user-agent"};
  struct Case {
    std::string name;
    std::function<std::string(client&)> call;
    std::string method, target;
    std::optional<std::string> body;  // nullopt: no content type expected
    std::vector<std::string> headers;
  };
  const std::string big = binaryBody(1100000);  // large enough for "Expect: 100-continue"
  const Case cases[] = {
      {"escaped segment, dots and a sorted query",
       [](client& c) {
         // escapePathSegment turns "/" into %2F and the space into %20, the "/../x" is sent as
         // written, and the query comes out sorted by key, keeping the value order, with spaces as
         // "+".
         return c.get("/mailbox/" + escapePathSegment("a/b c") + "/../x",
                      {{"status", {"100"}}, {"limit", {"10"}}, {"type", {"a b", "c"}}});
       },
       "GET", "/api/v2/mailbox/a%2Fb%20c/../x?limit=10&status=100&type=a+b&type=c", std::nullopt,
       plain},
      {"empty query adds no question mark", [](client& c) { return c.get("/papers", {}); }, "GET",
       "/api/v2/papers", std::nullopt, plain},
      {"delete without body", [](client& c) { return c.delete_("/envelope/e1"); }, "DELETE",
       "/api/v2/envelope/e1", std::nullopt, plain},
      {"delete with body", [](client& c) { return c.do_("DELETE", "/tag/t1", {}, "{\"x\":1}"); },
       "DELETE", "/api/v2/tag/t1", "{\"x\":1}", withBody},
      {"post encodes compactly",
       [](client& c) {
         return c.post("/tag", {{"name", "<b&>"}, {"color", "rood"}});
       },
       "POST", "/api/v2/tag", R"({"color":"rood","name":"\u003cb\u0026\u003e"})", withBody},
      {"post with a present empty body", [](client& c) { return c.do_("POST", "/x", {}, ""); },
       "POST", "/api/v2/x", "", withBody},
      {"post without body", [](client& c) { return c.do_("POST", "/x"); }, "POST", "/api/v2/x",
       std::nullopt, lengthOnly},
      {"put with a large binary body", [&big](client& c) { return c.do_("PUT", "/x", {}, big); },
       "PUT", "/api/v2/x", big, withBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service for each case, so expectOnlyRequest sees exactly the one request of that case.
    FakeService service;
    // The route is registered without the query, which is part of the recorded target only.
    const std::string path = c.target.substr(0, c.target.find('?'));
    service.on(c.method, path, Reply{200, "ok"});
    client api = makeClient(false, service.baseURL());
    const Outcome o = capture([&] { return c.call(api); });
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.result, "ok");
    EXPECT_EQ(o.err, "");
    const RecordedRequest r = service.expectOnlyRequest(c.method, c.target);
    EXPECT_EQ(headerNames(r), c.headers);
    EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey);
    EXPECT_EQ(r.header("User-Agent"), "marvolin-cli/" + std::string(version));
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("Content-Type"), c.body ? "application/json" : "");
    if (c.body) {
      EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body->size()));
      // EXPECT_TRUE rather than EXPECT_EQ so that a mismatch does not print the 1.1 MB body.
      EXPECT_TRUE(r.body == *c.body) << "the body arrived changed";
    } else {
      EXPECT_EQ(r.body, "");
    }
  }
}

TEST_F(ClientTest, TracesRequestAndAnswerWhenVerbose) {
  // The last byte differs, so a body cut one byte short would show in the trace.
  const std::string b2000 = std::string(1999, 'a') + "z";
  const std::string b2001 = b2000 + "!";
  struct Case {
    std::string name;
    std::optional<std::string> body;
    std::string bodyLine;  // "" for none
  };
  const Case cases[] = {
      {"no body", std::nullopt, ""},
      {"empty body", "", "> body: \n"},
      {"2000 bytes stay whole", b2000, "> body: " + b2000 + "\n"},
      {"2001 bytes are cut", b2001, "> body: " + b2000 + kEllipsis + "\n"},
  };
  // A 201 with the 8-byte body "antwoord" gives the answer line "< HTTP 201 (8 bytes)".
  service_.on("PATCH", "/api/v2/postal/p", Reply{201, "antwoord"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client api = makeClient(true);
    const Outcome o = capture([&] {
      return c.body ? api.do_("PATCH", "/postal/p", {{"k", {"v"}}}, *c.body)
                    : api.do_("PATCH", "/postal/p", {{"k", {"v"}}});
    });
    ASSERT_FALSE(o.error) << *o.error;
    // The trace shows the full URL with the query, the body only when there is one, and a body
    // over 2000 bytes is cut to 2000 and ends with the ellipsis.
    EXPECT_EQ(o.err, "> PATCH " + service_.baseURL() + "/postal/p?k=v\n" + c.bodyLine +
                         "< HTTP 201 (8 bytes)\n");
    // The trace cut only affects what is printed; the service still gets the whole body.
    EXPECT_TRUE(service_.requests().back().body == c.body.value_or("")) << "body changed";
  }

  client quiet = makeClient(false);
  // Without verbose nothing is written to stderr.
  EXPECT_EQ(capture([&] { return quiet.do_("PATCH", "/postal/p", {}, b2001); }).err, "");
}

TEST_F(ClientTest, StatusFourHundredAndUpIsAnError) {
  struct Case {
    int status;
    std::string body;
    std::optional<std::string> error;
  };
  // 399 still counts as success; from 400 on the call fails with "HTTP <status>: " and the
  // message, field errors in parentheses, or the plain body with its whitespace trimmed.
  const Case cases[] = {
      {200, "", std::nullopt},
      {204, "", std::nullopt},
      {399, "bijna", std::nullopt},
      {400, R"({"message":"Fout","errors":{"a":["b"]}})", "HTTP 400: Fout (a: b)"},
      {503, "  onderhoud\n", "HTTP 503: onderhoud"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    service_.on("GET", "/api/v2/s", Reply{c.status, c.body, "text/plain"});
    client api = makeClient(true);
    const Outcome o = capture([&] { return api.get("/s"); });
    EXPECT_EQ(o.error, c.error);
    if (!c.error) {
      EXPECT_EQ(o.result, c.body);
    }
    // The answer line is traced for error statuses too, with the size of the received body.
    EXPECT_EQ(o.err, "> GET " + service_.baseURL() + "/s\n< HTTP " + std::to_string(c.status) +
                         " (" + std::to_string(c.body.size()) + " bytes)\n");
  }
}

TEST_F(ClientTest, TransportFailureWritesNoAnswerLine) {
  // This answer breaks off after part of the body, so the client never gets a complete reply.
  service_.on("POST", "/api/v2/half", Reply::broken("{\"a\":", 1000));
  struct Case {
    std::string name, baseURL;
  };
  const Case cases[] = {
      {"nothing listens", closedURL()},
      {"answer breaks off", service_.baseURL()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client api = makeClient(true, c.baseURL);
    const Outcome o = capture([&] { return api.do_("POST", "/half", {}, "{}"); });
    ASSERT_TRUE(o.error);
    EXPECT_FALSE(o.error->empty());
    EXPECT_EQ(o.error->find('\n'), std::string::npos) << *o.error;
    // The request line and body are traced, but no "<" answer line, since no complete answer
    // arrived.
    EXPECT_EQ(o.err, "> POST " + c.baseURL + "/half\n> body: {}\n");
  }
}

TEST_F(ClientTest, FailuresCarryWhatWentWrong) {
  service_.on("GET", "/api/v2/half", Reply::broken("{\"a\":", 1000));
  // The handler sleeps 2 seconds while the clients below allow 300 ms, so the client gives up with
  // a timeout.
  service_.on(
      "GET", "/api/v2/slow",
      Reply{200, "", "application/json", {}, [](const httplib::Request&, httplib::Response& res) {
              std::this_thread::sleep_for(std::chrono::seconds(2));
              res.set_content("laat", "text/plain");
            }});
  service_.json("GET", "/api/v2/missing", R"({"message":"Niet gevonden"})", 404);

  struct Case {
    std::string name, baseURL, path;
    transportFailure kind;
  };
  const Case failures[] = {
      {"nothing listens", closedURL(), "/x", transportFailure::connect},
      {"answer breaks off", service_.baseURL(), "/half", transportFailure::cutOff},
      {"too slow", service_.baseURL(), "/slow", transportFailure::timeout},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    client api(clientOptions{
        .baseURL = c.baseURL, .key = kKey, .timeLimit = std::chrono::milliseconds(300)});
    try {
      api.get(c.path);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // Wrapping as context keeps the kind reachable.
      const Error wrapped("verbinding mislukt", e);
      const auto* transport = wrapped.find<transportError>();
      ASSERT_NE(transport, nullptr) << e.message();
      EXPECT_EQ(transport->kind(), c.kind) << e.message();
      EXPECT_EQ(wrapped.find<apiError>(), nullptr);
    }
  }

  client api = makeClient();
  try {
    api.get("/missing");
    ADD_FAILURE() << "no error";
  } catch (const apiError& e) {
    // An error status gives an apiError that holds the status, the raw body and the message taken
    // from it.
    EXPECT_EQ(e.status(), 404);
    EXPECT_EQ(e.body(), R"({"message":"Niet gevonden"})");
    EXPECT_EQ(e.message(), "HTTP 404: Niet gevonden");
  }
}

TEST_F(ClientTest, RefusesBadRequestsBeforeSendingOrTracing) {
  struct Case {
    std::string name, method, baseURL, error;
  };
  const std::string url = service_.baseURL();
  // Each of these fails before anything is sent or traced; only the start of the error is
  // compared, since a bad URL's message goes on after the colon.
  const Case cases[] = {
      {"space in method", "GE T", url, R"(invalid method "GE T")"},
      {"empty method", "", url, R"(invalid method "")"},
      {"line break in method", "GET\r\nX: y", url, R"(invalid method "GET\r\nX: y")"},
      {"other scheme", "GET", "ftp://127.0.0.1/api", R"(unsupported protocol scheme "ftp")"},
      {"no scheme", "GET", "127.0.0.1/api", "invalid URL \"127.0.0.1/api/x\": "},
      {"space in URL", "GET", url + "/a b", "invalid URL \"" + url + "/a b/x\": "},
      // Long words are quoted up to 80 bytes.
      {"long method", std::string(100, 'M') + " ", url,
       "invalid method \"" + std::string(80, 'M') + "\u2026\""},
      {"long URL", "GET", url + "/ " + std::string(100, 'p'),
       "invalid URL \"" + (url + "/ " + std::string(100, 'p')).substr(0, 80) + "\u2026\": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    client api = makeClient(true, c.baseURL);
    const Outcome o = capture([&] { return api.do_(c.method, "/x"); });
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->substr(0, c.error.size()), c.error);
    EXPECT_EQ(o.err, "");
    // Only cases with the valid method GET are also tried as downloads.
    if (c.method != "GET") continue;
    // A download refuses the same URLs the same way.
    const Outcome d = capture([&] {
      api.download("/x", (root_ / "out" / "f").string());
      return "";
    });
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.error->substr(0, c.error.size()), c.error);
    EXPECT_EQ(d.err, "");
  }
  // None of the refused calls reached the service or created a file.
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_TRUE(outFolder().empty());
}

// Redirects

TEST_F(ClientTest, FollowsRedirectsButKeepsTheKeyAtHome) {
  FakeService elsewhere;
  // A same-host redirect keeps the Authorization header; the one to another service drops it but
  // keeps the User-Agent.
  service_.on("GET", "/api/v2/old", Reply::redirect("/api/v2/new"));
  service_.on("GET", "/api/v2/new", Reply{200, "nieuw"});
  service_.on("GET", "/api/v2/away", Reply::redirect(elsewhere.url() + "/landing", 307));
  elsewhere.on("GET", "/landing", Reply{200, "ver weg"});

  client api = makeClient();
  EXPECT_EQ(api.get("/old"), "nieuw");
  auto seen = service_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/api/v2/new");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer " + kKey);

  EXPECT_EQ(api.get("/away"), "ver weg");
  const RecordedRequest landed = elsewhere.onlyRequest();
  EXPECT_FALSE(landed.hasHeader("Authorization"));
  EXPECT_EQ(landed.header("User-Agent"), "marvolin-cli/" + std::string(version));

  // Downloads follow the redirect elsewhere the same way, without the key, and write the landing
  // body.
  const Outcome o = download("/away", root_ / "out" / "f");
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_FALSE(elsewhere.requests().back().hasHeader("Authorization"));
  EXPECT_EQ(readFile(root_ / "out" / "f"), "ver weg");
}

TEST_F(ClientTest, RedirectLimits) {
  service_.on("GET", "/api/v2/loop", Reply::redirect("/api/v2/loop"));
  service_.on("GET", "/api/v2/ftp", Reply::redirect("ftp://127.0.0.1/file"));
  client api = makeClient();
  EXPECT_THROW(api.get("/loop"), Error);
  // The loop ends with an error after ten redirects, having sent eleven requests in total.
  EXPECT_EQ(service_.requests().size(), 11u) << "the first request and 10 redirects";
  // A redirect to an ftp URL is refused.
  EXPECT_THROW(api.get("/ftp"), Error);
}

// Certificates

// An HTTPS server on 127.0.0.1 with a self-signed certificate for that
// address, made with the openssl tool in `dir`; `ok()` is false when the
// tool is missing. The certificate also lies alone, hashed, in dir/ca. It
// answers every path with "veilig", except that /api/v2/away redirects to
// `away` when one is given.
class TLSService {
 public:
  explicit TLSService(const fs::path& dir, std::string away = "") : dir_(dir) {
    const std::string make =
        "cd '" + dir.string() +
        "' && mkdir -p ca && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
        " -nodes -keyout key.pem -out ca/cert.pem -days 2 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1 && openssl rehash ca >/dev/null 2>&1";
    // If the tool fails, no thread is started and ok() stays false.
    if (std::system(make.c_str()) != 0) return;
    server_ = std::make_unique<httplib::SSLServer>((dir / "ca" / "cert.pem").c_str(),
                                                   (dir / "key.pem").c_str());
    if (!server_->is_valid()) return;
    server_->Get(".*", [away](const httplib::Request& request, httplib::Response& response) {
      // Only /api/v2/away redirects, and only when a target was given; every other GET path gets
      // "veilig".
      if (!away.empty() && request.path == "/api/v2/away") return response.set_redirect(away, 302);
      response.set_content("veilig", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return;
    // ended_ is set once the listening loop returns, even if it stopped at once.
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      ended_ = true;
    });
  }
  ~TLSService() {
    // Waits until the loop is running or has already ended before stopping it and joining the
    // thread.
    if (!thread_.joinable()) return;
    while (!server_->is_running() && !ended_) std::this_thread::yield();
    server_->stop();
    thread_.join();
  }

  // True only after the certificate, server, port and thread were all set up.
  bool ok() const { return thread_.joinable(); }
  int port() const { return port_; }
  fs::path certFile() const { return dir_ / "ca" / "cert.pem"; }
  fs::path certDir() const { return dir_ / "ca"; }

 private:
  fs::path dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  // Atomic because the server thread writes it while the destructor reads it.
  std::atomic<bool> ended_ = false;
};

TEST_F(ClientTest, VerifiesCertificatesAgainstTheTrustedOnes) {
  fs::create_directory(root_ / "tls");
  TLSService tls(root_ / "tls");
  if (!tls.ok()) GTEST_SKIP() << "no openssl tool to make a certificate";
  const std::string ip = "https://127.0.0.1:" + std::to_string(tls.port());
  const std::string name = "https://localhost:" + std::to_string(tls.port());
  struct Case {
    std::string name, baseURL;
    std::optional<std::string> certFile, certDir;
    bool trusted;
  };
  // A self-signed certificate fails with the system trust alone; naming it through SSL_CERT_FILE
  // or the hashed folder in SSL_CERT_DIR trusts it; "localhost" still fails because the
  // certificate lists only 127.0.0.1.
  const Case cases[] = {
      {"system trust only", ip, std::nullopt, std::nullopt, false},
      {"SSL_CERT_FILE", ip, tls.certFile().string(), std::nullopt, true},
      {"SSL_CERT_DIR", ip, std::nullopt, tls.certDir().string(), true},
      {"name not in the certificate", name, tls.certFile().string(), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are set or removed per case and put back at the end of each loop pass.
    const scopedEnv certFile("SSL_CERT_FILE", c.certFile);
    const scopedEnv certDir("SSL_CERT_DIR", c.certDir);
    client api = makeClient(false, c.baseURL);
    const Outcome o = capture([&] { return api.get("/x"); });
    if (c.trusted) {
      EXPECT_FALSE(o.error) << *o.error;
      EXPECT_EQ(o.result, "veilig");
    } else {
      ASSERT_TRUE(o.error);
      EXPECT_NE(o.error->find("SSL"), std::string::npos) << *o.error;
    }
  }
}

TEST_F(ClientTest, NeverFollowsARedirectFromHTTPSToHTTP) {
  fs::create_directory(root_ / "tls");
  service_.on("GET", "/plain", Reply{200, "onversleuteld"});
  TLSService tls(root_ / "tls", service_.url() + "/plain");
  if (!tls.ok()) GTEST_SKIP() << "no openssl tool to make a certificate";
  const scopedEnv certFile("SSL_CERT_FILE", tls.certFile().string());
  client api = makeClient(false, "https://127.0.0.1:" + std::to_string(tls.port()) + "/api/v2");
  EXPECT_EQ(api.get("/x"), "veilig");
  const Outcome o = capture([&] { return api.get("/away"); });
  ASSERT_TRUE(o.error);
  // The redirect to plain HTTP is refused by name, and the plain service gets no request at all.
  EXPECT_EQ(*o.error, "redirect from https to http refused: \"" + service_.url() + "/plain\"");
  EXPECT_TRUE(service_.requests().empty());
}

// Downloads

TEST_F(ClientTest, DownloadStreamsIntoANewFile) {
  const std::string body = binaryBody(300000);
  service_.on("GET", "/api/v2/postal/p1/proof", Reply{200, body, "application/pdf"});
  ::umask(027);
  const fs::path out = root_ / "out" / "bewijs.pdf";
  const Outcome o = download("/postal/p1/proof", out, true);
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_EQ(o.out, "geschreven: " + out.string() + " (300000 bytes)\n");
  // A download traces only the request line with its target file; there is no answer line.
  EXPECT_EQ(o.err, "> GET " + service_.baseURL() + "/postal/p1/proof -> " + out.string() + "\n");
  EXPECT_TRUE(readFile(out) == body) << "the file differs from the body";
  EXPECT_EQ(modeOf(out), 0640u);
  // Only the target exists afterwards, so no temporary file is left in the folder.
  EXPECT_EQ(outFolder(), std::set<std::string>{"bewijs.pdf"});

  const RecordedRequest r = service_.onlyRequest();
  // A download sends no Accept header, unlike the API calls.
  EXPECT_EQ(headerNames(r), (std::vector<std::string>{"authorization", "host", "user-agent"}));
  EXPECT_EQ(r.header("Authorization"), "Bearer " + kKey);
  EXPECT_EQ(r.header("User-Agent"), "marvolin-cli/" + std::string(version));
}

TEST_F(ClientTest, DownloadReplacesAnExistingFileWhole) {
  service_.on("GET", "/api/v2/d", Reply{200, "kort"});
  const fs::path out = root_ / "out" / "doc.pdf";
  writeFile(out, std::string(5000, 'o'), 0600);
  fs::create_symlink("doc.pdf", root_ / "out" / "link.pdf");

  Outcome o = download("/d", out);
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_EQ(readFile(out), "kort");
  // Replacing the content does not change the mode of an existing file.
  EXPECT_EQ(modeOf(out), 0600u) << "an existing file keeps its mode";

  // Through a symbolic link: the link stays, the file it names is replaced.
  service_.on("GET", "/api/v2/d", Reply{200, "via link"});
  o = download("/d", root_ / "out" / "link.pdf");
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_TRUE(fs::is_symlink(root_ / "out" / "link.pdf"));
  EXPECT_EQ(readFile(out), "via link");
  EXPECT_EQ(outFolder(), (std::set<std::string>{"doc.pdf", "link.pdf"}));
}

TEST_F(ClientTest, DownloadOfAnySuccessStatusWritesTheBody) {
  struct Case {
    int status;
    std::string body;
  };
  // Any status below 400 writes the body, even a 302 without a Location header and an empty 200.
  const Case cases[] = {{200, ""}, {302, "geen Location"}, {399, "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    service_.on("GET", "/api/v2/f", Reply{c.status, c.body, "text/plain"});
    const fs::path out = root_ / "out" / ("f" + std::to_string(c.status));
    const Outcome o = download("/f", out);
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.out,
              "geschreven: " + out.string() + " (" + std::to_string(c.body.size()) + " bytes)\n");
    EXPECT_TRUE(fs::is_regular_file(out));
    EXPECT_EQ(readFile(out), c.body);
  }
}

TEST_F(ClientTest, DownloadErrorAnswerTouchesNoFile) {
  // Valid JSON as a whole, but not once cut to its first 4096 bytes.
  const std::string body = R"({"message":"weg","pad":")" + std::string(10000, 'p') + "\"}";
  service_.on("GET", "/api/v2/gone", Reply{404, body});
  const fs::path existing = root_ / "out" / "oud.pdf";
  writeFile(existing, "oude inhoud", 0640);

  for (const fs::path& out : {existing, root_ / "out" / "nieuw.pdf"}) {
    SCOPED_TRACE(out);
    const Outcome o = download("/gone", out, true);
    // The body is too long to parse as JSON, so the error quotes its first 500 bytes and the
    // ellipsis.
    EXPECT_EQ(o.error, "HTTP 404: " + body.substr(0, 500) + kEllipsis);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "> GET " + service_.baseURL() + "/gone -> " + out.string() + "\n");
  }
  EXPECT_EQ(readFile(existing), "oude inhoud");
  EXPECT_EQ(modeOf(existing), 0640u);
  // Neither the existing file nor the new name was touched or created.
  EXPECT_EQ(outFolder(), std::set<std::string>{"oud.pdf"});
}

TEST_F(ClientTest, BrokenDownloadLeavesTheOldFile) {
  service_.on("GET", "/api/v2/half", Reply::broken("0123456789", 100000));
  const fs::path existing = root_ / "out" / "oud.pdf";
  writeFile(existing, "oude inhoud");
  const std::string dead = closedURL();

  struct Case {
    std::string name, baseURL;
    fs::path out;
  };
  // Failing midway, failing to connect and a missing folder all leave the old file as it was and
  // create nothing new.
  const Case cases[] = {
      {"broken into existing", service_.baseURL(), existing},
      {"broken into new", service_.baseURL(), root_ / "out" / "nieuw.pdf"},
      {"no connection", dead, existing},
      {"no folder", service_.baseURL(), root_ / "out" / "map" / "f.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = download("/half", c.out, false, c.baseURL);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->find('\n'), std::string::npos) << *o.error;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(readFile(existing), "oude inhoud");
    EXPECT_EQ(outFolder(), std::set<std::string>{"oud.pdf"});
  }
}

TEST_F(ClientTest, DownloadWritesDevicesAndPipesDirectly) {
  service_.on("GET", "/api/v2/f", Reply{200, "inhoud"});
  // A device is written directly, not replaced, and the byte count is still reported.
  Outcome o = download("/f", "/dev/null");
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_EQ(o.out, "geschreven: /dev/null (6 bytes)\n");

  const fs::path pipe = root_ / "out" / "pijp";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  // The reader thread opens the pipe and blocks until the download opens it for writing and closes
  // it.
  std::thread reader([&] { received = readFile(pipe); });
  o = download("/f", pipe);
  if (o.error) ::close(::open(pipe.c_str(), O_RDWR));  // lets the reader finish
  reader.join();
  ASSERT_FALSE(o.error) << *o.error;
  EXPECT_EQ(received, "inhoud");
  // The pipe is still a pipe, so it was written to directly rather than replaced by a regular
  // file.
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(outFolder(), std::set<std::string>{"pijp"});
}

}  // namespace
}  // namespace marvolin::test
