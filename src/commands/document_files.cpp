#include "commands/document_files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include "error.h"
#include "text/base64.h"

namespace marvolin {
namespace {

// Bytes read per piece: a multiple of 3, so that each piece encodes whole.
constexpr std::size_t kPieceBytes = 3 * 256 * 1024;

Error changedFile(const std::string& path) {
  return Error("bestand " + path + " is veranderd sinds het gecontroleerd werd");
}

// Opens a regular file anew and encodes exactly its recorded size into `out`.
void encodeFile(const documentFile& document, std::string& out) {
  const fileHandle file = openForReading(document.path);
  const std::optional<std::uint64_t> size = regularFileSize(file);
  if (!size || *size != document.size) throw changedFile(document.path);
  const auto piece = std::make_unique<char[]>(kPieceBytes);
  base64Encoder encoder(out);
  std::size_t left = document.size;
  while (left > 0) {
    const std::size_t n = readSome(file, piece.get(), std::min(left, kPieceBytes), document.path);
    if (n == 0) throw changedFile(document.path);  // it shrank while it was read
    encoder.add(std::string_view(piece.get(), n));
    left -= n;
  }
  encoder.finish();
}

}  // namespace

documentFile openDocument(const std::string& path) {
  documentFile document;
  document.path = path;
  const fileHandle file = openForReading(path);
  // A regular file that claims no bytes may still give some (the system's
  // own files): it is read now, like anything that is not a regular file.
  if (const std::optional<std::uint64_t> size = regularFileSize(file); size && *size > 0) {
    document.regular = true;
    document.size = static_cast<std::size_t>(*size);
  } else {
    document.content = readAll(file, path);
    document.size = document.content.size();
  }
  return document;
}

streamedValue documentValue(documentFile& document) {
  streamedObject object;
  object.set("content",
             verbatimStringValue(base64Length(document.size), [&document](std::string& out) {
               if (!document.regular) {
                 base64Encoder encoder(out);
                 encoder.add(document.content);
                 encoder.finish();
                 return;
               }
               encodeFile(document, out);
             }));
  nlohmann::json name = baseName(document.path);
  object.set("filename", jsonValue(name));
  return std::move(object).value();
}

}  // namespace marvolin
