#pragma once

#include <filesystem>
#include <string>

namespace marvolin::test {

// A certificate and its private key, as PEM files.
struct CertificateFiles {
  std::filesystem::path cert;
  std::filesystem::path key;
};

// What a certificate made for a test says.
struct CertificateRequest {
  std::string commonName;
  std::string altNames;    // the subjectAltName value, "DNS:localhost,IP:127.0.0.1"
  long validFrom = -3600;  // seconds from now
  long validUntil = 86400;
  bool authority = false;  // may sign others
};

// Makes the certificate `request` describes into `stem`.crt and `stem`.key
// in `folder`: self-signed when `issuer` is null, else signed by it.
CertificateFiles makeCertificate(const std::filesystem::path& folder, const std::string& stem,
                                 const CertificateRequest& request,
                                 const CertificateFiles* issuer = nullptr);

// The test suite's certificate authority, which the program trusts: the one
// named by MARVOLIN_TEST_CA_DIR (ca.crt and ca.key, made and trusted by
// tools/wine-e2e.sh for the Windows build), else a new one in `folder`,
// which a Linux build trusts through SSL_CERT_FILE.
CertificateFiles suiteAuthority(const std::filesystem::path& folder);

}  // namespace marvolin::test
