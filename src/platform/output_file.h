#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/files.h"

namespace marvolin {

// The file a download goes into, chosen by what the path names. A regular
// file (or a new one) is written as a temporary file beside it that replaces
// it only once the whole content is there, so a failed download never
// damages what was there before; a symbolic link stays a link, and the file
// it points to is replaced. Anything else (a device, a named pipe) is written
// directly, and so is a regular file whose folder takes no temporary file but
// which the user may write. A target that is standard output itself
// (/dev/stdout, or the file output is redirected to) is written through
// standard output, so an appending redirection keeps what it had.
//
// The constructor refuses a regular file the user may not write ("open <path>:
// Permission denied"); nothing is created or written before the first write
// or commit. Every failure is a systemError in the name of the path given.
class outputFile {
 public:
  explicit outputFile(const std::string& path);
  outputFile(const outputFile&) = delete;
  outputFile& operator=(const outputFile&) = delete;

  void write(std::string_view chunk);

  // Finishes the file: an empty content still creates or truncates it.
  // Without commit, a replacement is discarded and the target left as it was.
  void commit();

  std::int64_t written() const { return written_; }
  bool toStandardOutput() const { return toStandardOutput_; }

 private:
  bool opened() const { return replacement_ || direct_.valid(); }
  void open();
  void replace(const std::string& target);

  std::string path_;  // as the caller gave it
  bool toStandardOutput_ = false;
  std::optional<atomicFile> replacement_;  // for a regular or new file
  fileHandle direct_;                      // for anything else
  std::int64_t written_ = 0;
};

}  // namespace marvolin
