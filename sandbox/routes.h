#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "store.h"

namespace sandbox {

// What the routes need to know besides the store.
struct ServiceSettings {
  std::string key;             // the accepted API key ("Authorization: Bearer <key>")
  std::string site;            // http://address:port, the sandbox's own address
  std::string releaseVersion;  // the version the release feed announces
  // The executable served under every name below /downloads/; none: nothing
  // is served there and the feed carries neither hashes nor signatures.
  std::optional<std::string> release;
  std::string releaseSHA256;     // lower-case hexadecimal SHA-256 of `release`
  std::string releaseSignature;  // base64 signature of `release` for the feed; empty: none
  std::string stateFile;         // where the store is saved after every change; empty: nowhere
};

// Registers every route of the service under "/api/v2", the release feed and
// the downloads, the key check and the error answers. Both arguments must
// outlive the server.
void addRoutes(httplib::Server& server, Store& store, const ServiceSettings& settings);

}  // namespace sandbox
