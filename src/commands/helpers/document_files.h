#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "api/body_source.h"
#include "json/streamed_json.h"

namespace marvolin {

// A file to send in a request body as base64, checked before anything else
// happens, so that a missing, unreadable or folder path is reported before
// the rest of the command runs. A regular file is closed again once its size
// is known and read only while the body is sent, in pieces, so that neither
// a large file nor a letter of many files takes much memory or many open
// files; anything else (a pipe, a device, a file that claims to be empty) is
// read whole when it is checked, up to a bound (readBoundedFile).
struct documentFile {
  std::string path;
  bool regular = false;  // read while the body is sent
  std::size_t size = 0;  // the number of bytes to encode
  fileIdentity checked;  // of a regular file, when it was checked
  std::string content;   // the bytes of a file that is not a regular file
};

// Opens and checks `path`, records its size and closes it again; throws the
// file system's error.
documentFile openDocument(const std::string& path);

// The document object {"content": <base64 of the bytes>, "filename": <last
// element of the path>}, its content left to the body (content number
// `content`, see documentsBody).
streamedValue documentValue(const documentFile& document, std::size_t content);

// The request body of `value`, whose later string contents are the base64 of
// these files: content number i is that of documents[i]. A regular file must
// still be the file that was checked, unchanged, when the body is sent
// (bodyReader).
bodySource documentsBody(streamedValue value, std::span<const documentFile> documents);

}  // namespace marvolin
