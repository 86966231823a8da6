#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "platform/system_error.h"

namespace marvolin {

// A file that takes the place of `target` in one step. It is written under a
// temporary name in the target's folder, flushed to disk (see syncWhenNew),
// closed and renamed over the target, so that a reader sees the old content
// or the new one whole, and a failure at any point leaves the target as it
// was.
//
// The new file has the permissions of the target when that is a regular file,
// else the given mode, else 0666 less the process's file-creation mask.
//
// A step that fails throws systemError: the message `describe` words, with
// the system's code. The temporary file is removed when a step fails and
// when the object goes before commit(); after a failure the object is spent.
class atomicFile {
 public:
  // The steps that can fail, for callers that word their own messages.
  enum class step { create, setMode, write, sync, close, rename };

  struct failure {
    step what;
    int code;                          // the system's error code
    const std::string& temporaryPath;  // the name tried when creating failed
    const std::string& target;
  };

  struct options {
    // The temporary file's path up to its random part: the target's folder
    // followed by a name prefix ("<folder>/.brief.pdf.tmp-").
    std::string temporaryPrefix;
    // The permissions of a new file when the target is not a regular file.
    std::optional<unsigned> newFileMode;
    // Words a failed step as an error; describeByTemporaryFile when empty.
    std::function<Error(const failure&)> describe;
    // Whether the content and the rename are flushed to disk when nothing
    // stood at the target before. With nothing to replace, a crash of the
    // system soon after the rename can cost only the new file (found short
    // or empty afterwards), never older content. Writers of content that can
    // be fetched again (downloads) turn this off: flushing a large file makes
    // them wait for the disk, about a second per GiB, for no such protection.
    bool syncWhenNew = true;
  };

  // Creates the temporary file. Throws the `create` or `setMode` failure.
  atomicFile(std::string target, options settings);
  ~atomicFile();
  atomicFile(const atomicFile&) = delete;
  atomicFile& operator=(const atomicFile&) = delete;

  const std::string& temporaryPath() const { return temporary_; }
  const std::string& target() const { return target_; }

  // Appends bytes.
  void write(std::string_view bytes);
  // Gives the new file these permissions, also after finish().
  void setMode(unsigned mode);
  // Flushes the content to disk (unless syncWhenNew allows otherwise) and
  // closes the file, both checked; does nothing the second time.
  void finish();
  // Finishes the file and renames it over the target, then flushes the
  // folder so that the rename itself lasts (a failure there is ignored: the
  // new content is already in place), again unless syncWhenNew allows
  // otherwise.
  void commit();

  // The default wording, naming the temporary file: "write <temporary>: ...",
  // "sync …", "close …", "chmod …", "open <name tried>: ..." and
  // "rename <temporary> <target>: ...".
  static Error describeByTemporaryFile(const failure& f);

 private:
  [[noreturn]] void fail(step what, int code);
  void discard() noexcept;

  std::string target_;
  std::string temporary_;
  std::function<Error(const failure&)> describe_;
  bool sync_ = true;  // flush content and rename to disk
  int fd_ = -1;
};

// Another file the run made for a while (such as a kept copy of a file),
// which removeLiveTemporaryFiles removes too while this object lives. The
// object itself removes nothing.
class removedOnInterrupt {
 public:
  explicit removedOnInterrupt(std::string path);
  ~removedOnInterrupt();
  removedOnInterrupt(const removedOnInterrupt&) = delete;
  removedOnInterrupt& operator=(const removedOnInterrupt&) = delete;

 private:
  std::string path_;
};

// The temporary files of atomic files that exist now: created and neither
// renamed into place nor removed.
std::vector<std::string> liveTemporaryFiles();

// Removes every such file. Uses only calls that are safe in a signal handler.
void removeLiveTemporaryFiles() noexcept;

}  // namespace marvolin
