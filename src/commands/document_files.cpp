#include "commands/document_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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
    const ssize_t n = ::read(document.file.get(), piece.get(), kPieceBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw systemError("read", document.path, errno);
    }
    if (n == 0) break;
    encoder.add(std::string_view(piece.get(), static_cast<std::size_t>(n)));
  }
  encoder.finish();
}

}  // namespace

documentFile openDocument(const std::string& path) {
  documentFile document;
  document.path = path;
  document.file = openForReading(path);
  struct stat info;
  if (::fstat(document.file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    document.size = static_cast<std::size_t>(info.st_size);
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
