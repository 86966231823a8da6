#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace marvolin::test {

// Sends what this process writes to its standard output and error (the file
// descriptors, so direct writes are caught too) into temporary files while it
// lives. Test assertions must not run in between: their messages would be
// caught as well.
class capturedStreams {
 public:
  capturedStreams();
  ~capturedStreams();
  capturedStreams(const capturedStreams&) = delete;
  capturedStreams& operator=(const capturedStreams&) = delete;

  // Restores the streams and returns what was written to standard output and
  // to standard error.
  std::pair<std::string, std::string> finish();

 private:
  struct stream {
    int fd;
    int saved;
    std::FILE* file;
    std::string text;
  };
  static stream redirect(int fd);
  static void restore(stream& s);

  stream out_, err_;
};

}  // namespace marvolin::test
