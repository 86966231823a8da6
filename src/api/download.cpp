#include <cstdint>
#include <optional>

#include "api/answer_checks.h"
#include "api/api_error.h"
#include "api/client.h"
#include "api/http_session.h"
#include "api/service_headers.h"
#include "error.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "platform/stdio.h"

namespace marvolin {
namespace {

// An error answer keeps at most this much of its body.
constexpr std::size_t kErrorBodyBytes = 4096;

// The file a download goes into. A regular file (or a new one) is written as
// a temporary file beside it that replaces it only once the whole body is
// there, so a failed download never damages what was there before. Anything
// else (a device, a named pipe) is written directly, and so is a regular file
// whose folder takes no temporary file. A target that is standard output
// itself (/dev/stdout, or the file output is redirected to) is written
// through standard output, so an appending redirection keeps what it had.
// The constructor refuses a file the user may not write; nothing is written
// before the first write or commit.
class outputFile {
 public:
  explicit outputFile(const std::string& path) : path_(path) {
    if (isStandardOutput(path_)) {
      toStandardOutput_ = true;
    } else if (kindAt(path_, "open") == fileKind::regular) {
      checkWritable(path_);
    }
  }
  outputFile(const outputFile&) = delete;
  outputFile& operator=(const outputFile&) = delete;

  void write(std::string_view chunk) {
    if (toStandardOutput_) {
      writeOut(chunk);
    } else {
      if (!opened()) open();
      if (replacement_) {
        replacement_->write(chunk);
      } else {
        writeAll(direct_.get(), chunk, path_);
      }
    }
    written_ += static_cast<std::int64_t>(chunk.size());
  }

  // Finishes the file: an empty body still creates or truncates it.
  void commit() {
    if (toStandardOutput_) return;
    if (!opened()) open();
    if (replacement_) {
      replacement_->commit();
    } else {
      direct_.close();  // a direct target has everything already
    }
  }

  std::int64_t written() const { return written_; }
  bool toStandardOutput() const { return toStandardOutput_; }

 private:
  bool opened() const { return replacement_ || direct_.valid(); }

  void open() {
    switch (kindAt(path_, "open")) {
      case fileKind::regular:
        // A symbolic link stays a link: the file it points to is replaced.
        try {
          return replace(followLink(path_, "open"));
        } catch (const Error&) {
          if (!isPermissionError(createFailure_)) throw;
        }
        // The folder takes no new file, but the file itself may be written.
        direct_ = openForWriting(path_);
        return;
      case fileKind::missing:
        return replace(path_);
      default:  // a device, a pipe, a folder, also a link to nothing yet
        direct_ = openForWriting(path_);
    }
  }

  // The replacement keeps the permissions of the file it replaces; a new
  // file gets them from the process's file-creation mask, as it would when
  // written directly. Every failure is reported in the name of the path the
  // user gave.
  void replace(const std::string& target) {
    atomicFile::options settings;
    settings.temporaryPrefix = folderOf(target) + "/." + baseName(target) + ".tmp-";
    // A file that replaces another is flushed to disk before it takes its
    // place, so that a crash never leaves less than the old file; a new one
    // is not, like any download, and is written at the speed of the network.
    settings.syncWhenNew = false;
    settings.describe = [this](const atomicFile::failure& f) {
      switch (f.what) {
        case atomicFile::step::create:
          createFailure_ = f.code;
          return systemError("open", path_, f.code);
        case atomicFile::step::setMode:
          return systemError("chmod", path_, f.code);
        case atomicFile::step::rename:
          return systemError("rename", path_, f.code);
        default:  // writing, flushing to disk, closing
          return systemError("write", path_, f.code);
      }
    };
    replacement_.emplace(target, std::move(settings));
  }

  std::string path_;  // as the caller gave it
  bool toStandardOutput_ = false;
  int createFailure_ = 0;                  // why the temporary file could not be made
  std::optional<atomicFile> replacement_;  // for a regular or new file
  fileHandle direct_;                      // for anything else
  std::int64_t written_ = 0;
};

}  // namespace

void client::download(std::string_view path, const std::string& outPath) {
  const std::string url = options_.baseURL + std::string(path);
  httpSession& session = *http_;
  httpRequest request{"GET", url, downloadHeaders(options_.key), nullptr};
  request.limit = limitKind::stall;
  httpSession::checkRequest("GET", url);
  if (options_.verbose) writeErr("> GET " + url + " -> " + outPath + "\n");

  outputFile out(outPath);
  // Progress would run through the document itself on the same terminal.
  request.showProgress = !out.toStandardOutput();
  std::string errorBody;
  const httpOutcome outcome =
      session.perform(request, [&out, &errorBody](int status, std::string_view chunk) {
        if (status >= 400) {
          errorBody += chunk.substr(0, kErrorBodyBytes - errorBody.size());
          return errorBody.size() < kErrorBodyBytes;
        }
        out.write(chunk);
        return true;
      });
  // An error answer counts even when its body broke off.
  if (outcome.status >= 400) throwAnswerError(outcome, std::move(errorBody));
  outcome.throwIfFailed();

  out.commit();
  writeOut("geschreven: " + outPath + " (" + std::to_string(out.written()) + " bytes)\n");
}

}  // namespace marvolin
