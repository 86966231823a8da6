#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// What a downloaded executable must satisfy beyond being one for this system.
struct downloadChecks {
  // The download site in effect is itself a plain http:// address (a local
  // mirror, a test build): then http:// download addresses are used too.
  bool allowHTTP = false;
  // The version the feed announces: the new program must answer "version"
  // with "marvolin <version>" and a line end.
  std::string version;
  // The SHA-256 the release feed publishes for this platform, hexadecimal;
  // empty when it publishes none.
  std::string sha256;
  // The Ed25519 public key the build pins (base64 of 32 bytes), and the
  // feed's signature for this platform (base64 of 64 bytes). Without a key
  // the signature is not looked at; with one, it must be there and verify.
  std::string releaseKey;
  std::string signature;
  // Why the feed's checksums or signatures cannot be used; the update is
  // then refused before anything is downloaded.
  std::string unusable;
};

// Downloads the executable at `address` and puts it in place of the running
// program's file (symbolic links resolved), keeping the old file as
// "<path>.old" until the new one is in place. The running process keeps its
// old code.
//
// Refuses, before anything is downloaded, an address that is not https:// (or
// http:// when allowed), unusable checks and a missing or malformed
// signature. Refuses a download that ends early, is empty, is not an
// executable of this system by its whole header, does not match
// `checks.sha256` or the signature, and then one that, run once with the
// word "version", does not answer with `checks.version`. Nothing downloaded
// runs before the other checks passed. Every failure leaves the program's
// file as it was and no file beside it. Prints "downloaden: <address>"
// before the transfer and the success line after it to standard output.
// Throws Error.
void selfReplace(std::string_view address, const downloadChecks& checks);

}  // namespace marvolin
