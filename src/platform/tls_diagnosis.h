#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace marvolin {

// Why a secure connection could not be made, as WinHTTP's secure-failure
// flags (WINHTTP_CALLBACK_STATUS_FLAG_*), or kNoTLSAnswer when the server
// does not answer as a TLS server at all (a bit that WinHTTP leaves unused).
constexpr std::uint32_t kNoTLSAnswer = 0x40000000u;

// Finds out why the TLS connection to `host` port `port` failed, for a
// WinHTTP that says only that it failed (Wine's reports no reasons): a
// handshake of its own, through Schannel, that checks the server's
// certificate as WinHTTP does (chain up to the ROOT store, the host name,
// the dates) and sends nothing after it. `limit` bounds the connection and
// each wait for the server. 0 when no reason was found.
std::uint32_t diagnoseTLS(const std::string& host, int port, std::chrono::milliseconds limit);

}  // namespace marvolin
