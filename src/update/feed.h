#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace marvolin {

// The release feed "latest.json" of the download site.
struct latestInfo {
  std::string Version;                           // "version": the newest version, never empty
  std::string BaseURL;                           // "base_url": read, not used
  std::map<std::string, std::string> Downloads;  // "downloads": platform key to address
  // "sha256": platform key to the lower-case hexadecimal SHA-256 of that
  // executable; feeds without it are fine.
  std::map<std::string, std::string> SHA256;
  // "signatures": platform key to the base64 Ed25519 signature of that
  // executable's bytes; used by builds that pin a release key.
  std::map<std::string, std::string> Signatures;
  // Why "sha256" or "signatures" is not an object of texts (then the map
  // stays empty); empty when it is one, or absent, or null. Only an install
  // minds: it cannot check the download.
  std::string SHA256Problem;
  std::string SignaturesProblem;
};

// No more of the feed than this is read.
inline constexpr std::size_t maxFeedBytes = 0x10000;

// The site address without trailing "/".
std::string trimSite(std::string_view site);

// Whether `site` is a plain http:// address (any letter case). Every request
// of an update from any other site stays on https, redirects included.
bool isPlainHTTP(std::string_view site);

// Decodes the first JSON value of `body` (text after it is ignored) into a
// latestInfo. null reads as an object without keys; keys match by
// matchField, a later one replacing an earlier one; other keys are ignored;
// null values leave fields empty; the platform keys inside "downloads" and
// "sha256" are kept exactly. Throws Error with jsonReader::problem() for text
// that is not JSON (nesting deeper than maxJSONDepth included), and for a
// value that is not an object or a known key with a value of another type.
// Does not check the version.
latestInfo decodeLatest(std::string_view body);

// Reads "<site>/latest.json" (trailing "/" of the site removed) with a plain
// GET within `limit`, and decodes at most maxFeedBytes of it. Throws Error
// with the transport's message, "HTTP <status> bij ophalen latest.json" for
// any status but 200, refuseHTMLAnswer's message for an HTML page, the JSON
// reader's message, or "geen versie in latest.json".
latestInfo fetchLatest(std::string_view site, std::chrono::milliseconds limit);

}  // namespace marvolin
