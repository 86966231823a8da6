#include <string>
#include <vector>

#include "app/dispatch.h"
#include "platform/interrupts.h"
#include "platform/stdio.h"

int main(int argc, char** argv) {
  marvolin::ignoreBrokenPipes();
  marvolin::cleanUpOnInterrupt();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return marvolin::runMain(args);
}
