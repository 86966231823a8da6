#pragma once

namespace marvolin::test {

// A listening TCP socket on a free port of 127.0.0.1, for the test's own
// servers that speak raw bytes: its descriptor, and the port in `port`.
// Throws std::runtime_error naming `who` when there is none.
int listenOnLoopback(int backlog, int& port, const char* who);

}  // namespace marvolin::test
