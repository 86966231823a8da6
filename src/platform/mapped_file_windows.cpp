/*
 * Maps an open file read-only through the Windows handle behind its C runtime descriptor:
 * GetFileSizeEx gives the size, a mapping object covers the whole file, and one view of it becomes
 * the bytes. The destructor unmaps that view and skips the null pointer that an empty file leaves.
 */
#include "platform/mapped_file.h"

#include <io.h>
#include <windows.h>

#include "platform/error_codes.h"

namespace marvolin {

mappedFile::mappedFile(const fileHandle& file, const std::string& path) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.get()));
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle, &length)) {
    throw systemError("GetFileSizeEx", path, errnoFromSystemError(GetLastError()));
  }
  size_ = static_cast<std::size_t>(length.QuadPart);
  // An empty file cannot be mapped.
  if (size_ == 0) return;
  const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) {
    throw systemError("CreateFileMapping", path, errnoFromSystemError(GetLastError()));
  }
  // The view keeps the mapping alive after its handle is closed.
  void* start = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // The error code is read before CloseHandle can change it.
  const DWORD code = GetLastError();
  CloseHandle(mapping);
  if (start == nullptr) throw systemError("MapViewOfFile", path, errnoFromSystemError(code));
  data_ = static_cast<const char*>(start);
}

mappedFile::~mappedFile() {
  if (data_ != nullptr) UnmapViewOfFile(data_);
}

}  // namespace marvolin
