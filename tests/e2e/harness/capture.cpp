/*
 * Points the process's stdout and stderr descriptors at temporary files on construction, then, in
 * finish or the destructor, points them back and reads each file into its string. Once restored, a
 * stream's saved is -1, so a second finish returns the same text without touching any descriptor.
 */
#include "harness/capture.h"

#include <unistd.h>

#include <stdexcept>

namespace marvolin::test {

capturedStreams::capturedStreams() : out_(redirect(STDOUT_FILENO)), err_(redirect(STDERR_FILENO)) {}

capturedStreams::~capturedStreams() { finish(); }

std::pair<std::string, std::string> capturedStreams::finish() {
  restore(out_);
  restore(err_);
  return {out_.text, err_.text};
}

capturedStreams::stream capturedStreams::redirect(int fd) {
  // Flushing every C stream first keeps text buffered before the switch out of the capture.
  std::fflush(nullptr);
  std::FILE* file = std::tmpfile();
  if (file == nullptr) throw std::runtime_error("tmpfile failed");
  const int saved = ::dup(fd);
  if (saved < 0 || ::dup2(::fileno(file), fd) < 0) throw std::runtime_error("dup failed");
  return stream{fd, saved, file, ""};
}

void capturedStreams::restore(stream& s) {
  if (s.saved < 0) return;
  std::fflush(nullptr);
  ::dup2(s.saved, s.fd);
  ::close(s.saved);
  s.saved = -1;
  std::rewind(s.file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, s.file)) > 0;) {
    s.text.append(buffer, n);
  }
  std::fclose(s.file);
}

}  // namespace marvolin::test
