/*
 * Takes the file's size with fstat and maps that many bytes read-only and private from offset 0;
 * the destructor unmaps the same length and skips the null pointer that an empty file leaves.
 */
#include "platform/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>

namespace marvolin {

mappedFile::mappedFile(const fileHandle& file, const std::string& path) {
  struct stat info;
  if (::fstat(file.get(), &info) != 0) throw systemError("stat", path, errno);
  size_ = static_cast<std::size_t>(info.st_size);
  // An empty file has no pages to map.
  if (size_ == 0) return;
  void* start = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.get(), 0);
  if (start == MAP_FAILED) throw systemError("mmap", path, errno);
  data_ = static_cast<const char*>(start);
}

mappedFile::~mappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace marvolin
