#include "harness/tls_site.h"

#include <httplib.h>
#include <stdexcept>
#include <utility>

namespace marvolin::test {

namespace fs = std::filesystem;

TlsSite::TlsSite(const fs::path& folder)
    : TlsSite(makeCertificate(
          folder, "site",
          {"127.0.0.1", "IP:127.0.0.1,DNS:localhost", -3600, 86400, /*authority=*/true})) {}

TlsSite::TlsSite(const CertificateFiles& certificate) : certificate_(certificate) {
  server_ =
      std::make_unique<httplib::SSLServer>(certificate_.cert.c_str(), certificate_.key.c_str());
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not start");
  // Each asked-for path is recorded, even a 404. A redirect wins over a route registered for the
  // same path.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    paths_.push_back(request.path);
    if (const auto moved = redirects_.find(request.path); moved != redirects_.end()) {
      response.status = 302;
      response.set_header("Location", moved->second);
      return;
    }
    const auto it = routes_.find(request.path);
    if (it == routes_.end()) {
      response.status = 404;
      return;
    }
    response.set_content(it->second, "application/octet-stream");
  });
  // Binding here, before the thread starts, means `port_` and `url()` are valid as soon as the
  // constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("TLS server: no free port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TlsSite::~TlsSite() {
  // Without `stop`, `listen_after_bind` would never return and the join would hang.
  server_->stop();
  thread_.join();
}

std::string TlsSite::url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TlsSite::on(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(body);
}

void TlsSite::redirect(const std::string& path, std::string location) {
  std::lock_guard lock(mutex_);
  redirects_[path] = std::move(location);
}

std::vector<std::string> TlsSite::paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

}  // namespace marvolin::test
