#include <string>
#include <vector>

#include "app/dispatch.h"
#include "platform/interrupts.h"
#include "platform/stdio.h"
#include "platform/wide_text.h"

namespace {

int run(const std::vector<std::string>& args) {
  marvolin::ignoreBrokenPipes();
  marvolin::cleanUpOnInterrupt();
  return marvolin::runMain(args);
}

}  // namespace

#ifdef _WIN32
// Windows passes the arguments as UTF-16 (the build links with -municode);
// the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(marvolin::utf8From(argv[i]));
  return run(args);
}
#else
int main(int argc, char** argv) {
  return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif
