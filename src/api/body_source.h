#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files.h"

namespace marvolin {

// The content of a request. Either text in memory, or a list of pieces that
// are produced while the request is sent: literal text, and the base64 of
// files, read in pieces as the transport asks for bytes. A body of large
// files so takes little memory, whatever their number and size. Its length
// is known before anything is read, so the request announces it, and it can
// be produced again from its start (for a redirect that keeps the body).
class bodySource {
 public:
  // An empty body.
  bodySource() = default;
  // A body of `text`, which is not copied: it must outlive the body.
  static bodySource borrowing(std::string_view text);

  // Appends literal text (copied).
  void addText(std::string_view text);
  // Appends the base64 of the regular file at `path`, which must still be
  // the file it was when it was checked, unchanged (`checked`, its identity
  // then), when it is read.
  void addBase64OfFile(std::string path, const fileIdentity& checked);

  // The number of bytes of the body.
  std::uint64_t size() const { return size_; }

  // The whole body, when it is text in memory (to be sent in place).
  std::optional<std::string_view> inMemory() const;

  // The first `count` bytes of the body (all of it when it is shorter), as
  // they are sent. Throws as bodyReader::read does.
  std::string head(std::size_t count) const;

 private:
  friend class bodyReader;

  struct fileBase64 {
    std::string path;
    fileIdentity checked;  // its size gives the text's: base64Length(size) bytes
  };
  // Borrowed text, owned text, or the base64 of a file.
  using piece = std::variant<std::string_view, std::string, fileBase64>;

  std::vector<piece> pieces_;
  std::uint64_t size_ = 0;
};

// Produces a body from its start, as the transport asks for bytes. A file is
// opened when its piece begins and closed when it ends, so no more than one
// is open at a time.
class bodyReader {
 public:
  explicit bodyReader(const bodySource& body);
  ~bodyReader();
  bodyReader(const bodyReader&) = delete;
  bodyReader& operator=(const bodyReader&) = delete;

  // Writes the next bytes of the body to `out`, as many as `room` allows;
  // fewer only at the end of the body (0: nothing is left). Throws the file
  // system's error when a file cannot be read, and the Error "bestand <path>
  // is veranderd sinds het gecontroleerd werd" when a file is no longer the
  // one that was checked or changed since: its identity is compared when it
  // is opened and again after its last byte was read, before any text of
  // that last piece is given out. So a body whose files changed never comes
  // out whole: its last bytes follow the last file's check.
  std::size_t read(char* out, std::size_t room);

  // Starts again from the beginning of the body.
  void rewind();

 private:
  // Produces the next part of a file's text into `out`, or into staged_
  // when `room` is too small for it; returns the bytes written to `out`. At
  // the file's end, checks that nothing follows and moves on.
  std::size_t readFile(const bodySource::fileBase64& file, char* out, std::size_t room);
  // Throws unless the file of the current piece is at its end and unchanged.
  void checkUnchanged(const bodySource::fileBase64& file);
  void nextPiece();

  const bodySource& body_;
  std::size_t index_ = 0;          // the piece being produced
  std::uint64_t offset_ = 0;       // bytes of that piece's text, or of its file, done
  fileHandle file_;                // the file of the current piece, while it is read
  std::unique_ptr<char[]> bytes_;  // a piece of that file
  std::string staged_;             // encoded text that did not fit into the caller's room
  std::size_t stagedDone_ = 0;     // the bytes of staged_ handed out
};

}  // namespace marvolin
