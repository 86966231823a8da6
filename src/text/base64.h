#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// Standard base64 ("+" and "/", "=" padding, no line breaks), fed in pieces
// of any size so that large files can be encoded straight into their final
// buffer without a copy of the whole file.
class base64Encoder {
 public:
  explicit base64Encoder(std::string& out) : out_(out) {}
  // Encodes `bytes`; up to two bytes wait for the next piece.
  void add(std::string_view bytes);
  // Writes the waiting bytes with padding.
  void finish();

 private:
  std::string& out_;
  unsigned char pending_[2] = {0, 0};
  std::size_t pendingCount_ = 0;
};

// Length of the base64 text of `size` bytes.
constexpr std::size_t base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

// The base64 text of `bytes`.
std::string base64(std::string_view bytes);

// The bytes of standard base64 text with its padding and nothing else (no
// line breaks, no blanks); nothing when `text` is not such text.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace marvolin
