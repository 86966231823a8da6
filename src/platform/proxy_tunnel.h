#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace marvolin {

// Asks the HTTP proxy at `proxy` ("host:port") for a tunnel to `target`
// ("host:port") with a CONNECT of its own, offering `authorization` as the
// Proxy-Authorization value when it is not empty, and closes the connection
// as soon as the answer's status line has come: that status code, or nullopt
// when the proxy cannot be reached or gives no status line within `limit`.
// Only the Windows build has it: WinHTTP under Wine reports a proxy that
// refuses a tunnel (407, 403) as a failed TLS handshake, so the transport
// asks the proxy itself before it blames the certificate.
std::optional<int> askProxyForTunnel(const std::string& proxy, const std::string& target,
                                     const std::string& authorization,
                                     std::chrono::milliseconds limit);

}  // namespace marvolin
