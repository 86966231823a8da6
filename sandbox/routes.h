#pragma once

#include <httplib.h>

#include <string>

#include "store.h"

namespace sandbox {

// What the routes need to know besides the store.
struct ServiceSettings {
  std::string key;             // the accepted API key ("Authorization: Bearer <key>")
  std::string site;            // http://address:port, the sandbox's own address
  std::string releaseVersion;  // the version the release feed announces
  std::string releaseFile;     // executable served under /downloads/; empty: none
  std::string stateFile;       // where the store is saved after every change; empty: nowhere
};

// Registers every route of the service under "/api/v2", the release feed and
// the downloads, the key check and the error answers. Both arguments must
// outlive the server.
void addRoutes(httplib::Server& server, Store& store, const ServiceSettings& settings);

}  // namespace sandbox
