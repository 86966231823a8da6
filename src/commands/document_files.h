#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"
#include "text/streamed_json.h"

namespace marvolin {

// A file to send as a document object, opened before anything else happens,
// so that a missing, unreadable or folder path is reported before the rest of
// the command runs. A regular file is read only while the body is written;
// anything else (a pipe, a device) is read whole when it is opened.
struct documentFile {
  std::string path;
  fileHandle file;       // open while the content is still to be read
  std::size_t size = 0;  // the number of bytes to encode
  std::string content;   // the bytes of a file that is not a regular file
};

// Opens `path`; throws the file system's error.
documentFile openDocument(const std::string& path);

// The document object {"content": <base64 of the bytes>, "filename": <last
// element of the path>}. The content is read from the file in pieces and
// encoded straight into the body as the value is written; `document` must
// stay alive until then. A read failure throws the file system's error.
streamedValue documentValue(documentFile& document);

}  // namespace marvolin
