#include "api/body_source.h"

#include <algorithm>
#include <cstring>

#include "error.h"
#include "text/base64.h"

namespace marvolin {
namespace {

// File bytes read at a time: a multiple of 3, so that every part of a file
// but its last encodes without padding; their text is 512 KiB.
constexpr std::size_t kFileBytes = 3 * 128 * 1024;

Error changedFile(const std::string& path) {
  return Error("bestand " + path + " is veranderd sinds het gecontroleerd werd");
}

}  // namespace

bodySource bodySource::borrowing(std::string_view text) {
  bodySource body;
  if (!text.empty()) body.pieces_.emplace_back(text);
  body.size_ = text.size();
  return body;
}

void bodySource::addText(std::string_view text) {
  if (text.empty()) return;
  if (!pieces_.empty()) {
    if (auto* last = std::get_if<std::string>(&pieces_.back())) {
      last->append(text);
      size_ += text.size();
      return;
    }
  }
  pieces_.emplace_back(std::string(text));
  size_ += text.size();
}

void bodySource::addBase64OfFile(std::string path, const fileIdentity& checked) {
  pieces_.emplace_back(fileBase64{std::move(path), checked});
  size_ += base64Length(checked.size);
}

std::optional<std::string_view> bodySource::inMemory() const {
  if (pieces_.empty()) return std::string_view();
  if (pieces_.size() > 1) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&pieces_.front())) return *text;
  if (const auto* text = std::get_if<std::string_view>(&pieces_.front())) return *text;
  return std::nullopt;
}

std::string bodySource::head(std::size_t count) const {
  bodyReader reader(*this);
  std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t n = reader.read(text.data() + done, text.size() - done);
    if (n == 0) break;
    done += n;
  }
  text.resize(done);
  return text;
}

bodyReader::bodyReader(const bodySource& body) : body_(body) {}

bodyReader::~bodyReader() = default;

void bodyReader::rewind() {
  index_ = 0;
  offset_ = 0;
  file_ = fileHandle();
  staged_.clear();
  stagedDone_ = 0;
}

void bodyReader::nextPiece() {
  ++index_;
  offset_ = 0;
  file_ = fileHandle();
}

std::size_t bodyReader::read(char* out, std::size_t room) {
  std::size_t written = 0;
  while (written < room) {
    if (stagedDone_ < staged_.size()) {
      const std::size_t n = std::min(room - written, staged_.size() - stagedDone_);
      std::memcpy(out + written, staged_.data() + stagedDone_, n);
      stagedDone_ += n;
      written += n;
      continue;
    }
    if (index_ == body_.pieces_.size()) break;
    const bodySource::piece& piece = body_.pieces_[index_];
    if (const auto* file = std::get_if<bodySource::fileBase64>(&piece)) {
      written += readFile(*file, out + written, room - written);
      continue;
    }
    const std::string_view text = std::holds_alternative<std::string>(piece)
                                      ? std::string_view(std::get<std::string>(piece))
                                      : std::get<std::string_view>(piece);
    const std::size_t n = std::min(room - written, static_cast<std::size_t>(text.size() - offset_));
    std::memcpy(out + written, text.data() + offset_, n);
    offset_ += n;
    written += n;
    if (offset_ == text.size()) nextPiece();
  }
  return written;
}

std::size_t bodyReader::readFile(const bodySource::fileBase64& file, char* out, std::size_t room) {
  // The body's length was counted from the file as it was checked: another
  // file, or the same one changed, cannot be sent.
  if (!file_.valid()) {
    file_ = openForReading(file.path);
    if (identityOf(file_, file.path) != file.checked) throw changedFile(file.path);
  }
  const std::uint64_t left = file.checked.size - offset_;
  if (left == 0) {
    checkUnchanged(file);
    nextPiece();
    return 0;
  }

  // As much as the room takes, encoded straight into it; a room too small
  // for one group of text gets it through staged_.
  const std::size_t fits = room / 4 * 3;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(left, fits > 0 ? std::min(fits, kFileBytes) : 3));
  if (!bytes_) bytes_ = std::make_unique<char[]>(kFileBytes);
  for (std::size_t got = 0; got < count;) {
    const std::size_t n = readSome(file_, bytes_.get() + got, count - got, file.path);
    if (n == 0) throw changedFile(file.path);  // it shrank
    got += n;
  }
  offset_ += count;
  // The last bytes go out only once the whole file is known to be the one
  // that was checked.
  const bool last = offset_ == file.checked.size;
  if (last) checkUnchanged(file);
  const std::string_view bytes(bytes_.get(), count);
  std::size_t written = 0;
  if (fits > 0) {
    encodeBase64(bytes, out);
    written = base64Length(count);
  } else {
    staged_.resize(base64Length(count));
    encodeBase64(bytes, staged_.data());
    stagedDone_ = 0;
  }
  if (last) nextPiece();
  return written;
}

void bodyReader::checkUnchanged(const bodySource::fileBase64& file) {
  char after = 0;
  if (readSome(file_, &after, 1, file.path) != 0) throw changedFile(file.path);  // it grew
  if (identityOf(file_, file.path) != file.checked) throw changedFile(file.path);
}

}  // namespace marvolin
