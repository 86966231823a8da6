#include "text/base64.h"

namespace marvolin {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void encodeGroup(char* out, unsigned a, unsigned b, unsigned c) {
  const unsigned group = a << 16 | b << 8 | c;
  out[0] = alphabet[group >> 18 & 63];
  out[1] = alphabet[group >> 12 & 63];
  out[2] = alphabet[group >> 6 & 63];
  out[3] = alphabet[group & 63];
}

}  // namespace

void base64Encoder::add(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  // Complete a group begun by the previous piece.
  while (pendingCount_ > 0 && pendingCount_ < 3 && size > 0) {
    if (pendingCount_ == 2) {
      char group[4];
      encodeGroup(group, pending_[0], pending_[1], *in);
      out_.append(group, 4);
      pendingCount_ = 0;
    } else {
      pending_[pendingCount_++] = *in;
    }
    ++in;
    --size;
  }
  const std::size_t whole = size / 3 * 3;
  const std::size_t start = out_.size();
  out_.resize(start + whole / 3 * 4);
  char* dest = out_.data() + start;
  for (std::size_t i = 0; i < whole; i += 3, dest += 4) {
    encodeGroup(dest, in[i], in[i + 1], in[i + 2]);
  }
  for (std::size_t i = whole; i < size; ++i) pending_[pendingCount_++] = in[i];
}

void base64Encoder::finish() {
  char group[4];
  if (pendingCount_ == 1) {
    encodeGroup(group, pending_[0], 0, 0);
    group[2] = group[3] = '=';
    out_.append(group, 4);
  } else if (pendingCount_ == 2) {
    encodeGroup(group, pending_[0], pending_[1], 0);
    group[3] = '=';
    out_.append(group, 4);
  }
  pendingCount_ = 0;
}

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve(base64Length(bytes.size()));
  base64Encoder encoder(out);
  encoder.add(bytes);
  encoder.finish();
  return out;
}

}  // namespace marvolin
