// Adds a certificate authority to, or removes it from, the ROOT store of the
// Wine prefix it runs in, so that a Windows program under test trusts the
// test suite's throw-away authority:
//   wine-trust-ca.exe add|remove <certificate file, PEM or DER>
// It runs only under Wine (never on a real Windows machine), and
// tools/wine-e2e.sh runs it only in the build's own prefix, never in the
// user's.
#include <windows.h>
// wincrypt.h needs the types of windows.h.
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The certificate's DER bytes, from a PEM or DER file.
std::vector<BYTE> readCertificate(const wchar_t* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.find("-----BEGIN") == std::string::npos) return {text.begin(), text.end()};
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                            der.data(), &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

int fail(const char* what) {
  std::fprintf(stderr, "wine-trust-ca: %s (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool add = argc == 3 && std::wcscmp(argv[1], L"add") == 0;
  const bool remove = argc == 3 && std::wcscmp(argv[1], L"remove") == 0;
  if (!add && !remove) {
    std::fprintf(stderr, "usage: wine-trust-ca.exe add|remove <certificate file>\n");
    return 2;
  }
  if (!underWine()) {
    std::fprintf(stderr, "wine-trust-ca: runs only under Wine, in a test prefix\n");
    return 2;
  }
  const std::vector<BYTE> der = readCertificate(argv[2]);
  if (der.empty()) return fail("no certificate in the file");
  const HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (store == nullptr) return fail("the ROOT store cannot be opened");
  int status = 0;
  if (add) {
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                          static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
      status = fail("the certificate cannot be added");
    }
  } else {
    const PCCERT_CONTEXT wanted =
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (wanted == nullptr) {
      status = fail("the certificate cannot be read");
    } else {
      const PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                              CERT_FIND_EXISTING, wanted, nullptr);
      // Deleting frees the found context; a certificate not there is no error.
      if (found != nullptr && !CertDeleteCertificateFromStore(found)) {
        status = fail("the certificate cannot be removed");
      }
      CertFreeCertificateContext(wanted);
    }
  }
  CertCloseStore(store, 0);
  return status;
}
