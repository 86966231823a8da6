#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "harness/test_certificates.h"

namespace httplib {
class SSLServer;
}  // namespace httplib

namespace marvolin::test {

// An HTTPS download site on 127.0.0.1.
class TlsSite {
 public:
  // With a self-signed certificate for 127.0.0.1 and the name localhost made
  // for the test, written into `folder`, which a Linux build trusts through
  // SSL_CERT_FILE.
  explicit TlsSite(const std::filesystem::path& folder);
  // With the certificate given.
  explicit TlsSite(const CertificateFiles& certificate);
  ~TlsSite();
  TlsSite(const TlsSite&) = delete;
  TlsSite& operator=(const TlsSite&) = delete;

  // "https://127.0.0.1:<port>"
  std::string url() const;
  int port() const { return port_; }
  const std::filesystem::path& certFile() const { return certificate_.cert; }
  // Answers GET `path` with `body`; other paths get 404.
  void on(const std::string& path, std::string body);
  // Answers GET `path` with a 302 to `location`.
  void redirect(const std::string& path, std::string location);
  // The paths asked for so far, in order.
  std::vector<std::string> paths() const;

 private:
  CertificateFiles certificate_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  std::map<std::string, std::string> redirects_;
  std::vector<std::string> paths_;
};

}  // namespace marvolin::test
