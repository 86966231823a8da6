// A TLS handshake of its own, to name the reason a secure connection failed:
// Wine's WinHTTP reports every failure alike and gives no certificate to look
// at afterwards. Schannel makes the handshake with the certificate check left
// to this code; the certificate is then checked as WinHTTP checks it. Nothing
// is sent after the handshake, so an untrusted server learns nothing.
#define SECURITY_WIN32
#include <windows.h>
// The headers below need the types of windows.h.
#include <schannel.h>
#include <security.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <string>
#include <string_view>

#include "error.h"
#include "platform/shared_library.h"
#include "platform/tcp_connection.h"
#include "platform/tls_diagnosis.h"
#include "platform/wide_text.h"

namespace marvolin {
namespace {

// The certificate functions used here, from crypt32.dll, loaded when first
// needed (a failed TLS connection), like the rest of the network code.
struct certificateFunctions {
  decltype(&::CertGetCertificateChain) GetCertificateChain;
  decltype(&::CertVerifyCertificateChainPolicy) VerifyCertificateChainPolicy;
  decltype(&::CertFreeCertificateChain) FreeCertificateChain;
  decltype(&::CertFreeCertificateContext) FreeCertificateContext;
};

const certificateFunctions& crypt32() {
  static const certificateFunctions functions = loadFunctions<certificateFunctions>(
      "crypt32.dll", "crypt32", [](const sharedLibrary& library, certificateFunctions& table) {
        library.bind(table.GetCertificateChain, "CertGetCertificateChain");
        library.bind(table.VerifyCertificateChainPolicy, "CertVerifyCertificateChainPolicy");
        library.bind(table.FreeCertificateChain, "CertFreeCertificateChain");
        library.bind(table.FreeCertificateContext, "CertFreeCertificateContext");
      });
  return functions;
}

// Schannel's functions, through the security interface of secur32.dll.
const SecurityFunctionTableW& sspi() {
  static const SecurityFunctionTableW functions = [] {
    struct entry {
      decltype(&::InitSecurityInterfaceW) InitSecurityInterface;
    };
    const entry found = loadFunctions<entry>(
        "secur32.dll", "secur32", [](const sharedLibrary& library, entry& table) {
          library.bind(table.InitSecurityInterface, "InitSecurityInterfaceW");
        });
    const PSecurityFunctionTableW offered = found.InitSecurityInterface();
    return offered != nullptr ? *offered : SecurityFunctionTableW{};
  }();
  return functions;
}

// Whether `bytes` begin as a TLS record a server sends first: a handshake
// message or an alert.
bool looksLikeTLS(const std::string& bytes) {
  return !bytes.empty() && (bytes[0] == 0x16 || bytes[0] == 0x15);
}

// The reasons the certificate `server` is not to be trusted for `host`, as
// WinHTTP's flags.
std::uint32_t checkCertificate(PCCERT_CONTEXT server, const std::wstring& host) {
  const certificateFunctions& cert = crypt32();
  CERT_CHAIN_PARA chainPara{};
  chainPara.cbSize = sizeof chainPara;
  LPSTR serverUse[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverUse;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  if (!cert.GetCertificateChain(nullptr, server, nullptr, server->hCertStore, &chainPara, 0,
                                nullptr, &chain)) {
    return WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
  }
  std::uint32_t flags = 0;
  const DWORD trust = chain->TrustStatus.dwErrorStatus;
  if (trust & CERT_TRUST_IS_NOT_TIME_VALID) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
  if (trust & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) {
    flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
  }
  if (trust & CERT_TRUST_IS_REVOKED) flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
  if (trust & (CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_NOT_VALID_FOR_USAGE)) {
    flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
  }
  // The host name, which the chain alone does not check; the policy reports
  // only its first complaint, so the chain's reasons above come from the chain.
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  std::wstring name = host;
  https.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policyPara{};
  policyPara.cbSize = sizeof policyPara;
  policyPara.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (cert.VerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &status)) {
    switch (static_cast<HRESULT>(status.dwError)) {
      case 0:
        break;
      case CERT_E_CN_NO_MATCH:
        flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID;
        break;
      case CERT_E_EXPIRED:
        flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID;
        break;
      case CERT_E_UNTRUSTEDROOT:
      case CERT_E_CHAINING:
        flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA;
        break;
      case CRYPT_E_REVOKED:
        flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED;
        break;
      case CRYPT_E_REVOCATION_OFFLINE:
      case CRYPT_E_NO_REVOCATION_CHECK:
        flags |= WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED;
        break;
      default:
        if (flags == 0) flags |= WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT;
    }
  }
  cert.FreeCertificateChain(chain);
  return flags;
}

// Schannel's handles, freed at the end.
struct schannelSession {
  CredHandle credentials{};
  CtxtHandle context{};
  bool haveCredentials = false;
  bool haveContext = false;
  ~schannelSession() {
    if (haveContext) sspi().DeleteSecurityContext(&context);
    if (haveCredentials) sspi().FreeCredentialsHandle(&credentials);
  }
};

}  // namespace

std::uint32_t diagnoseTLS(const std::string& host, int port, std::chrono::milliseconds limit) {
  try {
    const SecurityFunctionTableW& ssp = sspi();
    if (ssp.InitializeSecurityContextW == nullptr) return 0;
    const tcpConnection connection(host, port, limit);
    if (!connection) return 0;

    schannelSession session;
    SCHANNEL_CRED wanted{};
    wanted.dwVersion = SCHANNEL_CRED_VERSION;
    // The certificate is checked below, not by Schannel: the handshake must
    // get as far as the certificate to tell what is wrong with it.
    wanted.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    if (ssp.AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W),
                                      SECPKG_CRED_OUTBOUND, nullptr, &wanted, nullptr, nullptr,
                                      &session.credentials, &expiry) != SEC_E_OK) {
      return 0;
    }
    session.haveCredentials = true;

    std::wstring target = wideFrom(host);
    const ULONG requirements = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                               ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                               ISC_REQ_MANUAL_CRED_VALIDATION;
    std::string received;  // the server's bytes not yet taken by Schannel
    bool heard = false;    // whether the server has sent anything
    for (int round = 0; round < 64; ++round) {
      SecBuffer in[2] = {{static_cast<ULONG>(received.size()), SECBUFFER_TOKEN, received.data()},
                         {0, SECBUFFER_EMPTY, nullptr}};
      SecBufferDesc inList{SECBUFFER_VERSION, 2, in};
      SecBuffer out[1] = {{0, SECBUFFER_TOKEN, nullptr}};
      SecBufferDesc outList{SECBUFFER_VERSION, 1, out};
      ULONG granted = 0;
      const SECURITY_STATUS status = ssp.InitializeSecurityContextW(
          &session.credentials, session.haveContext ? &session.context : nullptr, target.data(),
          requirements, 0, 0, session.haveContext ? &inList : nullptr, 0, &session.context,
          &outList, &granted, &expiry);
      if (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED) session.haveContext = true;
      if (out[0].pvBuffer != nullptr) {
        const bool sent = connection.sendAll(
            std::string_view(static_cast<const char*>(out[0].pvBuffer), out[0].cbBuffer));
        ssp.FreeContextBuffer(out[0].pvBuffer);
        if (!sent) return 0;
      }
      if (status == SEC_E_OK) break;
      if (status == SEC_I_CONTINUE_NEEDED) {
        // What Schannel did not take stays for the next round.
        if (in[1].BufferType == SECBUFFER_EXTRA && session.haveContext && heard) {
          received.erase(0, received.size() - in[1].cbBuffer);
        } else {
          received.clear();
        }
      } else if (status != SEC_E_INCOMPLETE_MESSAGE) {
        // The server's answer is no handshake Schannel can take.
        return heard && !looksLikeTLS(received) ? kNoTLSAnswer : 0;
      }
      const std::size_t before = received.size();
      if (!connection.receive(received)) return 0;
      if (!heard) {
        heard = true;
        if (!looksLikeTLS(received.substr(before))) return kNoTLSAnswer;
      }
    }
    if (!session.haveContext) return 0;

    PCCERT_CONTEXT server = nullptr;
    if (ssp.QueryContextAttributesW(&session.context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) !=
            SEC_E_OK ||
        server == nullptr) {
      return 0;
    }
    const std::uint32_t flags = checkCertificate(server, target);
    crypt32().FreeCertificateContext(server);
    return flags;
  } catch (const Error&) {
    // A library that cannot be loaded leaves the failure unexplained.
    return 0;
  }
}

}  // namespace marvolin
