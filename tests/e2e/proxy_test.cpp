// Requests through an HTTP proxy named by the environment: plain http goes to
// the proxy in absolute form, https through a CONNECT tunnel that carries
// nothing of the request itself, and credentials in the proxy's address are
// given to a proxy that asks for them, and never shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/process.h"
#include "harness/service_test.h"
#include "harness/test_proxy.h"
#include "harness/tls_site.h"

namespace marvolin::test {
namespace {

// An API key that would be noticed wherever it went.
const std::string kKey = "sleutel-alleen-voor-de-dienst";
// The proxy's user and password as its address carries them ("%21" is "!"),
// and the header a proxy wants for them: "Basic " and base64("marie:geheim!").
const std::string kCredentials = "marie:geheim%21";
const std::string kProxyAuthorization = "Basic bWFyaWU6Z2VoZWltIQ==";

class Proxy : public ServiceTest {
 protected:
  Proxy() {
    world.setEnv("MARVOLIN_API_KEY", kKey);
    service.json("GET", "/api/v2/mailboxes", "[]");
    site.on("/api/v2/mailboxes", "[]");
  }

  // The service's address on `host` (its port), for requests over http.
  std::string serviceOn(const std::string& host) const {
    return "http://" + host + ":" + std::to_string(service.port());
  }

  // "<host>:<port>" of the HTTPS site.
  std::string siteOn(const std::string& host) const {
    return host + ":" + std::to_string(site.port());
  }

  // Later runs reach the service at `host` over http through `proxyURL`.
  void viaHttp(const std::string& proxyURL, const std::string& host = "localhost") {
    world.setEnv("MARVOLIN_BASE_URL", serviceOn(host) + "/api/v2");
    world.setEnv("http_proxy", proxyURL);
  }

  // Later runs reach the HTTPS site at `host` as the service through `proxyURL`.
  void viaHttps(const std::string& proxyURL, const std::string& host = "localhost") {
    world.setEnv("MARVOLIN_BASE_URL", "https://" + siteOn(host) + "/api/v2");
    world.setEnv("SSL_CERT_FILE", site.certFile().string());
    world.setEnv("https_proxy", proxyURL);
  }

  // The http request went through the proxy in absolute form and reached
  // the service with the API key.
  void expectForwarded(const std::string& host) const {
    const std::vector<RecordedRequest> seen = proxy.requests();
    ASSERT_FALSE(seen.empty());
    for (const RecordedRequest& request : seen) {
      EXPECT_EQ(request.method + " " + request.target + " " + request.version,
                "GET " + serviceOn(host) + "/api/v2/mailboxes HTTP/1.1");
    }
    EXPECT_EQ(service.expectOnlyRequest("GET", "/api/v2/mailboxes").header("Authorization"),
              "Bearer " + kKey);
  }

  // The tunnel to the HTTPS site at `host` was asked for with CONNECT, every
  // time, and one was used; that one comes back.
  RecordedRequest expectTunnel(const std::string& host = "localhost") const {
    for (const RecordedRequest& request : proxy.requests()) {
      EXPECT_EQ(request.method + " " + request.target + " " + request.version,
                "CONNECT " + siteOn(host) + " HTTP/1.1");
    }
    const std::vector<RecordedRequest> used = proxy.usedTunnels();
    EXPECT_EQ(used.size(), 1u);
    return used.empty() ? RecordedRequest{} : used.back();
  }

  // The HTTPS site answered the request through the tunnel. Under Wine the
  // site's certificate is not trusted (it would have to be in the emulator's
  // own certificate store), so there only the tunnel is asked for.
  void expectAnsweredThroughTunnel(const RunResult& r) const {
    if (underLauncher()) return;
    EXPECT_EQ(r.out, "[]\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(site.paths(), std::vector<std::string>{"/api/v2/mailboxes"});
  }

  TestProxy proxy;
  TlsSite site{world.root()};
};

// The services are reached by the name localhost through the proxy at
// 127.0.0.1, except in the one test of a proxy on the service's own host:
// Wine's WinHTTP takes a server of the proxy's host name for the proxy
// itself, whatever the ports.

TEST_F(Proxy, HttpGoesOutInAbsoluteForm) {
  viaHttp(proxy.url());
  expectRun({"api", "GET", "/mailboxes"}, "[]\n");
  expectForwarded("localhost");
}

// The proxy on the same host as the service, at another port, is still the
// way there.
TEST_F(Proxy, ServiceOnTheProxysOwnHostIsReachedThroughIt) {
  viaHttp(proxy.url(), "127.0.0.1");
  expectRun({"api", "GET", "/mailboxes"}, "[]\n");
  expectForwarded("127.0.0.1");

  viaHttps(proxy.url(), "127.0.0.1");
  const RunResult r = world.run({"api", "GET", "/mailboxes"});
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<RecordedRequest> used = proxy.usedTunnels();
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].target, siteOn("127.0.0.1"));
}

TEST_F(Proxy, HttpsGoesThroughATunnel) {
  viaHttps(proxy.url());
  expectAnsweredThroughTunnel(world.run({"api", "GET", "/mailboxes"}));
  expectTunnel();
}

// The proxy learns where the tunnel goes, and nothing of what goes through
// it: not the API key, nor any other header of the request.
TEST_F(Proxy, HttpsTunnelCarriesNothingOfTheRequest) {
  viaHttps(proxy.url());
  world.run({"api", "GET", "/mailboxes"});
  const std::vector<RecordedRequest> seen = proxy.requests();
  ASSERT_FALSE(seen.empty());
  for (const RecordedRequest& request : seen) {
    for (const auto& [name, value] : request.headers) {
      const bool forTheProxy = name == "Host" || name == "Proxy-Connection" || name == "Connection";
      EXPECT_TRUE(forTheProxy) << "CONNECT carried " << name << ": " << value;
    }
  }
}

TEST_F(Proxy, CredentialsAskedForAndNotGivenOrWrong) {
  proxy.demandCredentials(kProxyAuthorization);
  struct Case {
    bool https;
    std::string credentials;  // in the proxy's address; "" for none
    std::string message;
  };
  const Case cases[] = {
      {false, "", "HTTP 407: Proxy Authentication Required"},
      {false, "marie:fout", "HTTP 407: Proxy Authentication Required"},
      {true, "", "CONNECT tunnel failed, response 407"},
      {true, "marie:fout", "CONNECT tunnel failed, response 407"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.https ? "https " : "http ") + c.credentials);
    const std::string address = c.credentials.empty() ? proxy.url() : proxy.url(c.credentials);
    c.https ? viaHttps(address) : viaHttp(address);
    expectRun({"api", "GET", "/mailboxes"}, "", "fout: " + c.message + "\n", 1);
  }
  EXPECT_TRUE(service.requests().empty());
  EXPECT_TRUE(site.paths().empty());
}

TEST_F(Proxy, HttpCredentialsInTheAddressAreGivenAndNeverShown) {
  proxy.demandCredentials(kProxyAuthorization);
  viaHttp(proxy.url(kCredentials));
  const RunResult r = world.run({"api", "GET", "/mailboxes", "--verbose"});
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(r.err, "> GET " + serviceOn("localhost") + "/api/v2/mailboxes\n< HTTP 200 (2 bytes)\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(proxy.requests().back().header("Proxy-Authorization"), kProxyAuthorization);
  expectForwarded("localhost");
}

TEST_F(Proxy, HttpsCredentialsInTheAddressAreGivenAndNeverShown) {
  proxy.demandCredentials(kProxyAuthorization);
  viaHttps(proxy.url(kCredentials));
  const RunResult r = world.run({"api", "GET", "/mailboxes", "--verbose"});
  EXPECT_EQ(r.err.find("geheim"), std::string::npos) << r.err;
  expectAnsweredThroughTunnel(r);
  EXPECT_EQ(expectTunnel().header("Proxy-Authorization"), kProxyAuthorization);
}

}  // namespace
}  // namespace marvolin::test
