// decodeLatest over any bytes of a release feed: it returns a record or
// throws Error (never anything else). The feed comes from a download site, so
// its messages, thrown or kept about "sha256" and "signatures", hold no
// control character that could steer a terminal (C0, line ends included). A
// feed that is valid JSON as a whole is read only when it is an object or
// null, and whatever follows the first value changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "error.h"
#include "json_reference.h"
#include "update/feed.h"

namespace {

using fuzzcheck::event;
using marvolin::latestInfo;

bool harmless(const std::string& message) {
  for (const char c : message) {
    if (static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool same(const latestInfo& a, const latestInfo& b) {
  return a.Version == b.Version && a.BaseURL == b.BaseURL && a.Downloads == b.Downloads &&
         a.SHA256 == b.SHA256 && a.Signatures == b.Signatures &&
         a.SHA256Problem == b.SHA256Problem && a.SignaturesProblem == b.SignaturesProblem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  latestInfo info;
  try {
    info = marvolin::decodeLatest(body);
  } catch (const marvolin::Error& error) {
    FUZZ_CHECK(!error.message().empty());
    FUZZ_CHECK(harmless(error.message()));
    return 0;
  }
  FUZZ_CHECK(harmless(info.SHA256Problem));
  FUZZ_CHECK(harmless(info.SignaturesProblem));

  const fuzzcheck::reference ref = fuzzcheck::referenceOf(body.substr(0, marvolin::maxFeedBytes));
  if (ref.valid) {
    FUZZ_CHECK(!ref.tooDeep);
    const event::kind root = ref.events.front().type;
    FUZZ_CHECK(root == event::kind::startObject || root == event::kind::null);
  }
  if (body.size() < marvolin::maxFeedBytes) {
    FUZZ_CHECK(same(marvolin::decodeLatest(std::string(body) + "]\"\x01"), info));
  }
  return 0;
}
