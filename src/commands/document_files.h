#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"
#include "text/streamed_json.h"

namespace marvolin {

// A file to send as a document object, checked before anything else happens,
// so that a missing, unreadable or folder path is reported before the rest of
// the command runs. A regular file is closed again once its size is known and
// opened anew only while its content is written into the body, so that a
// letter of many files holds no more than one of them open; anything else (a
// pipe, a device, a file that claims to be empty) is read whole when it is
// checked.
struct documentFile {
  std::string path;
  bool regular = false;  // read again while the body is written
  std::size_t size = 0;  // the number of bytes to encode
  std::string content;   // the bytes of a file that is not a regular file
};

// Opens and checks `path`, records its size and closes it again; throws the
// file system's error.
documentFile openDocument(const std::string& path);

// The document object {"content": <base64 of the bytes>, "filename": <last
// element of the path>}. The content is read from the file in pieces and
// encoded straight into the body as the value is written; `document` must
// stay alive until then. A read failure throws the file system's error; a
// regular file whose size is no longer the recorded one throws an Error that
// names it, as the body's length was counted from that size.
streamedValue documentValue(documentFile& document);

}  // namespace marvolin
