// parseJSON and encodeJSON over any text: parseJSON accepts exactly the valid
// JSON texts (lone surrogate escapes and invalid UTF-8 read as U+FFFD) that
// nest no deeper than maxJSONDepth and hold no number too large for a double,
// and gives the value nlohmann's parser gives; otherwise it throws Error with
// a message. The compact encoding of that value is strict JSON that reads
// back, by either parser, as the same value.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "json/json_read.h"
#include "json/json_write.h"
#include "json_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const fuzzcheck::reference ref = fuzzcheck::referenceOf(text);
  nlohmann::json value;
  try {
    value = marvolin::parseJSON(text);
  } catch (const marvolin::Error& error) {
    FUZZ_CHECK(!ref.valid || ref.tooDeep);
    FUZZ_CHECK(!error.message().empty());
    return 0;
  }
  FUZZ_CHECK(ref.valid && !ref.tooDeep);
  std::string adjusted;
  std::vector<bool> huge;
  FUZZ_CHECK(fuzzcheck::adjustText(text, false, adjusted, huge));
  FUZZ_CHECK(value == nlohmann::json::parse(adjusted));

  const std::string encoded = marvolin::encodeJSON(value);
  FUZZ_CHECK(nlohmann::json::accept(encoded));
  FUZZ_CHECK(nlohmann::json::parse(encoded) == value);
  FUZZ_CHECK(marvolin::parseJSON(encoded) == value);
  return 0;
}
