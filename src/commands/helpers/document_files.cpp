#include "commands/helpers/document_files.h"

#include <cstdint>
#include <optional>

#include "commands/helpers/whole_file.h"
#include "error.h"
#include "platform/files.h"
#include "text/base64.h"

namespace marvolin {

documentFile openDocument(const std::string& path) {
  documentFile document;
  document.path = path;
  const fileHandle file = openForReading(path);
  // A regular file that claims no bytes may still give some (the system's
  // own files): it is read now, like anything that is not a regular file.
  if (const std::optional<std::uint64_t> size = regularFileSize(file); size && *size > 0) {
    document.regular = true;
    document.checked = identityOf(file, path);
    document.size = static_cast<std::size_t>(document.checked.size);
  } else {
    document.content = readBoundedFile(file, path);
    document.size = document.content.size();
  }
  return document;
}

streamedValue documentValue(const documentFile& document, std::size_t content) {
  streamedObject object;
  object.set("content", laterStringValue(content));
  object.set("filename", jsonValue(baseName(document.path)));
  return std::move(object).value();
}

bodySource documentsBody(streamedValue value, std::span<const documentFile> documents) {
  bodySource body;
  for (const streamedPart& part : value.parts) {
    if (!part.content) {
      body.addText(part.text);
      continue;
    }
    const documentFile& document = documents[*part.content];
    if (document.regular) {
      body.addBase64OfFile(document.path, document.checked);
    } else {
      body.addText(base64(document.content));
    }
  }
  return body;
}

}  // namespace marvolin
