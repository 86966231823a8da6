// A loopback HTTP source for the benchmarks: answers GET requests with bytes
// as fast as the loopback takes them, so that the clients measured are the
// slower side.
//
//   GET /bytes/<n>   n bytes (a fixed pseudo-random pattern), with Content-Length
//   GET /<path>      the file <folder>/<path>, as application/json
//
// Anything else gets 404. Listens on 127.0.0.1 at a free port and writes that
// port to the file named by the first argument; the second names the folder.
// One connection at a time; each is closed after its answer.
//
//   g++ -O2 -std=c++20 -o http_source bench/http_source.cpp
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loopback.h"

namespace {

constexpr std::size_t kPiece = 1 << 20;

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool sendHead(int fd, int status, const char* type, std::uint64_t length) {
  const std::string head = "HTTP/1.1 " + std::to_string(status) +
                           (status == 200 ? " OK" : " Not Found") + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(length) +
                           "\r\nConnection: close\r\n\r\n";
  return sendAll(fd, head.data(), head.size());
}

void serve(int fd, const std::string& folder, const std::vector<char>& pattern) {
  std::string head;
  char buffer[8192];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t start = head.find(' ') + 1;
  std::string path = head.substr(start, head.find(' ', start) - start);
  if (const std::size_t query = path.find('?'); query != std::string::npos) path.resize(query);

  if (path.rfind("/bytes/", 0) == 0) {
    std::uint64_t left = std::strtoull(path.c_str() + 7, nullptr, 10);
    if (!sendHead(fd, 200, "application/octet-stream", left)) return;
    while (left > 0) {
      const std::size_t piece = left < pattern.size() ? left : pattern.size();
      if (!sendAll(fd, pattern.data(), piece)) return;
      left -= piece;
    }
    return;
  }

  const int file = path.find("..") == std::string::npos
                       ? ::open((folder + path).c_str(), O_RDONLY | O_CLOEXEC)
                       : -1;
  struct stat info {};
  if (file < 0 || ::fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (file >= 0) ::close(file);
    static const char missing[] = R"({"error":"not found"})";
    if (sendHead(fd, 404, "application/json", sizeof missing - 1)) {
      sendAll(fd, missing, sizeof missing - 1);
    }
    return;
  }
  if (sendHead(fd, 200, "application/json", static_cast<std::uint64_t>(info.st_size))) {
    off_t offset = 0;
    while (offset < info.st_size) {
      if (::sendfile(fd, file, &offset, static_cast<std::size_t>(info.st_size - offset)) <= 0) {
        break;
      }
    }
  }
  ::close(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http_source <port file> <folder>\n");
    return 2;
  }
  const int listener = listenOnLoopback(argv[1], "http_source");
  if (listener < 0) return 1;

  // Bytes that do not compress or repeat within a piece.
  std::vector<char> pattern(kPiece);
  std::uint64_t state = 88172645463325252u;
  for (char& c : pattern) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = static_cast<char>(state);
  }
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    serve(fd, argv[2], pattern);
    ::close(fd);
  }
}
