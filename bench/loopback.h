// Shared by the benchmark servers: a listening socket on 127.0.0.1 at a free
// port, announced in a file.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>

// Listens on a free loopback port and writes its number to `portFile`
// (written under another name and renamed, so a reader never sees half of
// it). Returns the listening socket, or -1 after printing why under `name`.
inline int listenOnLoopback(const std::string& portFile, const char* name) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    std::perror(name);
    return -1;
  }
  FILE* port = std::fopen((portFile + ".tmp").c_str(), "w");
  if (port == nullptr) {
    std::perror(name);
    return -1;
  }
  std::fprintf(port, "%d", ntohs(address.sin_port));
  std::fclose(port);
  std::rename((portFile + ".tmp").c_str(), portFile.c_str());
  return listener;
}
