#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// What a downloaded executable must satisfy beyond being one for this system.
struct downloadChecks {
  // The download site in effect is itself a plain http:// address (a local
  // mirror, a test build): then http:// download addresses are used too.
  bool allowHTTP = false;
  // The SHA-256 the release feed publishes for this platform, hexadecimal;
  // empty when it publishes none.
  std::string sha256;
};

// Downloads the executable at `address` and puts it in place of the running
// program's file (symbolic links resolved), keeping the old file as "<path>.old"
// until the new one is in place. The running process keeps its old code.
//
// Refuses, before anything is downloaded, an address that is not https:// (or
// http:// when allowed), and refuses a download that is empty, is not an
// executable of this system, does not match `checks.sha256` or ends early.
// Every failure leaves the program's file as it was and no temporary file
// behind. Prints "downloaden: <address>" before the transfer and the success
// line after it to standard output. Throws Error.
void selfReplace(std::string_view address, const downloadChecks& checks = {});

// Whether `site` is a plain http:// address.
bool isPlainHTTP(std::string_view site);

}  // namespace marvolin
