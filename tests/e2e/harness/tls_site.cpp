#include "harness/tls_site.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <utility>

namespace marvolin::test {

namespace fs = std::filesystem;

TlsSite::TlsSite(const fs::path& folder)
    : certFile_(folder / "site.crt"), keyFile_(folder / "site.key") {
  writeCertificate();
  server_ = std::make_unique<httplib::SSLServer>(certFile_.c_str(), keyFile_.c_str());
  if (!server_->is_valid()) throw std::runtime_error("TLS server could not start");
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
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("TLS server: no free port");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

TlsSite::~TlsSite() {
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

void TlsSite::writeCertificate() const {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("no key or certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("certificate extension");
    X509_add_ext(cert.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("signing");

  auto write = [](const fs::path& path, const std::function<int(FILE*)>& writer) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "w"), std::fclose);
    if (!file || writer(file.get()) != 1) throw std::runtime_error("cannot write " + path.string());
  };
  write(certFile_, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  write(keyFile_, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace marvolin::test
