#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace marvolin {

// The bytes of an open regular file, mapped read-only into memory instead of
// copied: the system reads them in as they are looked at and may drop them
// again, so that a large file costs no heap. The file's size is taken once,
// when it is mapped. Throws "mmap <path>: ..." (on Windows the mapping
// calls' names) when the system refuses.
class mappedFile {
 public:
  mappedFile(const fileHandle& file, const std::string& path);
  ~mappedFile();
  mappedFile(const mappedFile&) = delete;
  mappedFile& operator=(const mappedFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace marvolin
