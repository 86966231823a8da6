// A loopback HTTP sink for the benchmarks: answers every request with a small
// JSON body after reading the whole request body and throwing it away. The
// body of a request whose path begins with "/save/" is written to the file
// named by the second argument instead. Listens on 127.0.0.1 at a free port
// and writes that port to the file named by the first argument. One
// connection at a time; each is closed after its answer.
//
//   g++ -O2 -std=c++20 -o http_sink bench/http_sink.cpp
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loopback.h"

namespace {

constexpr std::size_t kPiece = 1 << 20;

bool sendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads one request from `fd`, body included, and answers it.
void serve(int fd, const char* savePath, std::vector<char>& buffer) {
  std::string head;
  std::size_t headEnd = std::string::npos;
  while (headEnd == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) return;
    head.append(buffer.data(), static_cast<std::size_t>(n));
    headEnd = head.find("\r\n\r\n");
  }
  std::size_t length = 0;
  for (std::size_t pos = head.find("\r\n"); pos < headEnd; pos = head.find("\r\n", pos + 2)) {
    if (strncasecmp(head.c_str() + pos + 2, "content-length:", 15) == 0) {
      length = std::strtoull(head.c_str() + pos + 17, nullptr, 10);
    }
  }
  const bool save = head.compare(head.find(' ') + 1, 6, "/save/") == 0;
  FILE* out = save ? std::fopen(savePath, "wb") : nullptr;
  const std::size_t early = head.size() - (headEnd + 4);
  if (out && early > 0) std::fwrite(head.data() + headEnd + 4, 1, early, out);
  std::size_t remaining = length > early ? length - early : 0;
  while (remaining > 0) {
    const ssize_t n = ::recv(fd, buffer.data(), std::min(remaining, buffer.size()), 0);
    if (n <= 0) break;
    if (out) std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out);
    remaining -= static_cast<std::size_t>(n);
  }
  if (out) std::fclose(out);
  const std::string body = R"({"uuid":"bench"})";
  sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: http_sink <port file> <save file>\n");
    return 2;
  }
  const int listener = listenOnLoopback(argv[1], "http_sink");
  if (listener < 0) return 1;

  std::vector<char> buffer(kPiece);
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    serve(fd, argv[2], buffer);
    ::close(fd);
  }
}
