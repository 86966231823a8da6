#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}  // namespace httplib

namespace marvolin::test {

// An HTTPS download site on 127.0.0.1 with a certificate made for the test
// (for 127.0.0.1 and the name localhost), trusted by the program through
// SSL_CERT_FILE.
class TlsSite {
 public:
  // Writes the certificate and its key into `folder` and starts serving.
  explicit TlsSite(const std::filesystem::path& folder);
  ~TlsSite();
  TlsSite(const TlsSite&) = delete;
  TlsSite& operator=(const TlsSite&) = delete;

  // "https://127.0.0.1:<port>"
  std::string url() const;
  const std::filesystem::path& certFile() const { return certFile_; }
  // Answers GET `path` with `body`; other paths get 404.
  void on(const std::string& path, std::string body);
  // Answers GET `path` with a 302 to `location`.
  void redirect(const std::string& path, std::string location);
  // The paths asked for so far, in order.
  std::vector<std::string> paths() const;

 private:
  void writeCertificate() const;

  std::filesystem::path certFile_, keyFile_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> routes_;
  std::map<std::string, std::string> redirects_;
  std::vector<std::string> paths_;
};

}  // namespace marvolin::test
