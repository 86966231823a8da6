#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fake_service.h"
#include "harness/test_world.h"

namespace marvolin::test {

// A test of commands against the fake service: every run in the test world
// reaches the service, with the API key "k".
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    world.setEnv("MARVOLIN_BASE_URL", service.baseURL());
    world.setEnv("MARVOLIN_API_KEY", "k");
  }

  // Runs the program and checks both streams and the exit status.
  void expectRun(const std::vector<std::string>& args, const std::string& out,
                 const std::string& err = "", int status = 0) const {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, out) << args[0];
    EXPECT_EQ(r.err, err) << args[0];
    EXPECT_EQ(r.status, status) << args[0];
  }

  FakeService service;
  TestWorld world;
};

// A table rule of n characters (U+2500).
inline std::string rule(std::size_t n) {
  std::string line;
  for (std::size_t i = 0; i < n; ++i) line += "\u2500";
  return line;
}

}  // namespace marvolin::test
