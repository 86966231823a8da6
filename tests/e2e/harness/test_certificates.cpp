/*
 * Generates P-256 certificates with OpenSSL for tests and writes them as PEM files.
 * makeCertificate builds a key and an X.509 v3 certificate, loads the issuer's key and certificate
 * from disk when one is given, adds extensions in a fixed order and signs with SHA-256.
 * suiteAuthority either points at an existing authority pair or has makeCertificate make a
 * self-signed one. The handles close files and free keys and certificates on every exit, throws
 * included.
 */
#include "harness/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

using fileHandle = std::unique_ptr<FILE, decltype(&std::fclose)>;
using keyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using certificateHandle = std::unique_ptr<X509, decltype(&X509_free)>;

fileHandle openFile(const fs::path& path, const char* mode) {
  fileHandle file(std::fopen(path.c_str(), mode), std::fclose);
  if (!file) throw std::runtime_error("cannot open " + path.string());
  return file;
}

void write(const fs::path& path, const std::function<int(FILE*)>& writer) {
  const fileHandle file = openFile(path, "w");
  // PEM writers return 1 on success, so any other value is treated as a failure.
  if (writer(file.get()) != 1) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

CertificateFiles makeCertificate(const fs::path& folder, const std::string& stem,
                                 const CertificateRequest& request,
                                 const CertificateFiles* issuer) {
  keyHandle key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  certificateHandle cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("no key or certificate");
  // The issuer's certificate and key; the certificate itself when self-signed.
  keyHandle issuerKey(nullptr, EVP_PKEY_free);
  certificateHandle issuerCert(nullptr, X509_free);
  if (issuer != nullptr) {
    issuerKey.reset(
        PEM_read_PrivateKey(openFile(issuer->key, "r").get(), nullptr, nullptr, nullptr));
    issuerCert.reset(PEM_read_X509(openFile(issuer->cert, "r").get(), nullptr, nullptr, nullptr));
    if (!issuerKey || !issuerCert) throw std::runtime_error("cannot read the issuer");
  }
  X509* signer = issuer != nullptr ? issuerCert.get() : cert.get();
  EVP_PKEY* signingKey = issuer != nullptr ? issuerKey.get() : key.get();

  // The version field counts from zero, so 2 makes an X.509 v3 certificate, which extensions
  // require.
  X509_set_version(cert.get(), 2);
  // Serial numbers differ between certificates of one issuer: a client may
  // keep the certificates it has seen by issuer and serial number.
  static long serial = 1;
  // Shared by every call in the process: the first certificate gets serial 1, the next 2, and so
  // on.
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Offsets in seconds from now: the defaults -3600 and 86400 make the certificate valid from an
  // hour ago to a day ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), request.validFrom);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), request.validUntil);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The signer is passed as issuer so that the "keyid" authority key identifier can be taken from
  // its subject key identifier; for a self-signed certificate the signer is the certificate
  // itself.
  X509V3_set_ctx(&context, signer, cert.get(), nullptr, nullptr, 0);
  std::vector<std::pair<int, std::string>> extensions = {
      {NID_basic_constraints, request.authority ? "critical,CA:TRUE" : "critical,CA:FALSE"},
      {NID_subject_key_identifier, "hash"}};
  if (!request.altNames.empty()) extensions.emplace_back(NID_subject_alt_name, request.altNames);
  if (request.authority) {
    extensions.emplace_back(NID_key_usage, "critical,keyCertSign,cRLSign,digitalSignature");
  } else {
    extensions.emplace_back(NID_ext_key_usage, "serverAuth");
  }
  // Only a certificate signed by another gets an authority key identifier.
  if (issuer != nullptr) extensions.emplace_back(NID_authority_key_identifier, "keyid");
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) throw std::runtime_error("certificate extension " + value);
    X509_add_ext(cert.get(), extension, -1);
    // X509_add_ext stores its own copy, so each extension made here is freed right away.
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(cert.get(), signingKey, EVP_sha256()) == 0) throw std::runtime_error("signing");

  const CertificateFiles files{folder / (stem + ".crt"), folder / (stem + ".key")};
  write(files.cert, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
  write(files.key, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return files;
}

CertificateFiles suiteAuthority(const fs::path& folder) {
  // An empty value counts as unset; the named files are returned without being read or checked.
  if (const char* shared = std::getenv("MARVOLIN_TEST_CA_DIR"); shared != nullptr && *shared) {
    return {fs::path(shared) / "ca.crt", fs::path(shared) / "ca.key"};
  }
  return makeCertificate(folder, "ca", {"marvolin test CA", "", -3600, 86400, true});
}

}  // namespace marvolin::test
