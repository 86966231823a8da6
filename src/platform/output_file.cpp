#include "platform/output_file.h"

#include "platform/stdio.h"

namespace marvolin {

outputFile::outputFile(const std::string& path) : path_(path) {
  if (isStandardOutput(path_)) {
    toStandardOutput_ = true;
  } else if (kindAt(path_, "open") == fileKind::regular) {
    checkWritable(path_);
  }
}

void outputFile::write(std::string_view chunk) {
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

void outputFile::commit() {
  if (toStandardOutput_) return;
  if (!opened()) open();
  if (replacement_) {
    replacement_->commit();
  } else {
    direct_.close();  // a direct target has everything already
  }
}

void outputFile::open() {
  switch (kindAt(path_, "open")) {
    case fileKind::regular:
      try {
        return replace(followLink(path_, "open"));
      } catch (const systemError& error) {
        if (!isPermissionError(error.code())) throw;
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

// The replacement keeps the permissions of the file it replaces; a new file
// gets them from the process's file-creation mask, as it would when written
// directly.
void outputFile::replace(const std::string& target) {
  atomicFile::options settings;
  settings.temporaryPrefix = folderOf(target) + "/." + baseName(target) + ".tmp-";
  // A file that replaces another is flushed to disk before it takes its
  // place, so that a crash never leaves less than the old file; a new one is
  // not, like any download, and is written at the speed of the network.
  settings.syncWhenNew = false;
  settings.describe = [this](const atomicFile::failure& f) -> Error {
    switch (f.what) {
      case atomicFile::step::create:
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

}  // namespace marvolin
