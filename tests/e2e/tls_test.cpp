// The program against HTTPS servers whose certificate is right, or wrong in
// one way each, and against a port that speaks no TLS: a request reaches only
// a server it can trust, and a failure names its cause. The same cases run
// against the Windows build under Wine (tools/wine-e2e.sh), where the suite's
// authority is trusted through the ROOT store of the test's Wine prefix.
#include <gtest/gtest.h>

#include <string>

#include "harness/fake_service.h"
#include "harness/process.h"
#include "harness/test_certificates.h"
#include "harness/test_world.h"
#include "harness/tls_site.h"

namespace marvolin::test {
namespace {

constexpr long kDay = 86400;

// A failure message as the Linux build (libcurl) and the Windows build
// (WinHTTP) word it.
struct Failure {
  std::string linux, windows;
};

class TLS : public ::testing::Test {
 protected:
  TLS() : authority_(suiteAuthority(world_.root())) {
    world_.setEnv("MARVOLIN_API_KEY", "k");
    // The Linux build trusts the suite's authority through SSL_CERT_FILE; the
    // Windows build ignores it.
    world_.setEnv("SSL_CERT_FILE", authority_.cert.string());
  }

  // The host name the certificates name: Wine's certificate check does not
  // match an IP address in a certificate, Windows' and OpenSSL's do.
  static constexpr const char* kHost = "localhost";

  RunResult get(int port) {
    world_.setEnv("MARVOLIN_BASE_URL",
                  "https://" + std::string(kHost) + ":" + std::to_string(port) + "/api/v2");
    return world_.run({"api", "GET", "/x"});
  }

  void expectFailure(const RunResult& r, const Failure& failure) const {
    const std::string& expected = underLauncher() ? failure.windows : failure.linux;
    EXPECT_EQ(r.err, "fout: " + expected + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }

  TestWorld world_;
  CertificateFiles authority_;
};

TEST_F(TLS, OnlyATrustedCertificateForTheHostIsAccepted) {
  const CertificateFiles other =
      makeCertificate(world_.root(), "other-ca", {"another authority", "", -3600, kDay, true});
  struct Case {
    std::string name;
    CertificateRequest site;
    const CertificateFiles* issuer;
    Failure failure;  // empty: the request succeeds
  };
  const Case cases[] = {
      {"trusted", {kHost, "DNS:localhost"}, &authority_, {}},
      {"for another host",
       {"elders.invalid", "DNS:elders.invalid"},
       &authority_,
       {"SSL: no alternative certificate subject name matches target host name 'localhost'",
        "SSL: the certificate of localhost does not name that host"}},
      {"expired",
       {kHost, "DNS:localhost", -2 * kDay, -kDay},
       &authority_,
       {"SSL certificate problem: certificate has expired",
        "SSL certificate problem: certificate has expired or is not yet valid"}},
      {"not yet valid",
       {kHost, "DNS:localhost", kDay, 2 * kDay},
       &authority_,
       {"SSL certificate problem: certificate is not yet valid",
        "SSL certificate problem: certificate has expired or is not yet valid"}},
      {"from an unknown authority",
       {kHost, "DNS:localhost"},
       &other,
       {"SSL certificate problem: unable to get local issuer certificate",
        "SSL certificate problem: the certificate of localhost is not signed by an authority "
        "in the Windows certificate store"}},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsSite site(makeCertificate(world_.root(), "site" + std::to_string(++made), c.site, c.issuer));
    site.on("/api/v2/x", R"({"veilig":true})");
    const RunResult r = get(site.port());
    if (c.failure.linux.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "{\n  \"veilig\": true\n}\n");
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(site.paths(), std::vector<std::string>{"/api/v2/x"});
    } else {
      expectFailure(r, c.failure);
      EXPECT_TRUE(site.paths().empty()) << "a request reached a server that is not trusted";
    }
  }
}

TEST_F(TLS, APortWithoutTLSIsNamedAsSuch) {
  FakeService plain;
  const int port = plain.port();
  const RunResult r = get(port);
  if (underLauncher()) {
    expectFailure(r, {"", "TLS connect error: localhost port " + std::to_string(port) +
                              " does not answer in TLS (is it a plain http port?)"});
  } else {
    // OpenSSL's own words, with its version in front.
    EXPECT_TRUE(r.err.starts_with("fout: OpenSSL/")) << r.err;
    EXPECT_TRUE(r.err.ends_with(": error:0A00010B:SSL routines::wrong version number\n")) << r.err;
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace marvolin::test
