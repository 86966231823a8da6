#include "commands/document_files.h"

#include <cstdint>
#include <memory>
#include <optional>

#include "text/base64.h"

namespace marvolin {
namespace {

// Bytes read per piece: a multiple of 3, so that each piece encodes whole.
constexpr std::size_t kPieceBytes = 3 * 256 * 1024;

// Encodes the rest of an open file into `out`.
void encodeFile(const documentFile& document, std::string& out) {
  const auto piece = std::make_unique<char[]>(kPieceBytes);
  base64Encoder encoder(out);
  for (;;) {
    const std::size_t n = readSome(document.file, piece.get(), kPieceBytes, document.path);
    if (n == 0) break;
    encoder.add(std::string_view(piece.get(), n));
  }
  encoder.finish();
}

}  // namespace

documentFile openDocument(const std::string& path) {
  documentFile document;
  document.path = path;
  document.file = openForReading(path);
  if (const std::optional<std::uint64_t> size = regularFileSize(document.file)) {
    document.size = static_cast<std::size_t>(*size);
  } else {
    document.content = readAll(document.file, path);
    document.size = document.content.size();
    document.file.close();
  }
  return document;
}

streamedValue documentValue(documentFile& document) {
  streamedObject object;
  object.set("content",
             verbatimStringValue(base64Length(document.size), [&document](std::string& out) {
               if (!document.file.valid()) {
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
