// ./run, the script that starts the sandbox for a command when nothing is
// configured: many runs side by side, each with its own sandbox and port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "harness/process.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// A copy of the script in a tree of its own whose build folder holds this
// build's program and sandbox, so that the script finds nothing to build.
class RunScript : public ::testing::Test {
 protected:
  RunScript() {
    tree = world.root() / "tree";
    fs::create_directories(tree / "build" / "program" / "sandbox");
    fs::copy_file(fs::path(MARVOLIN_SOURCE_DIR) / "run", tree / "run");
    fs::create_symlink(programUnderTest(), tree / "build" / "program" / "marvolin");
    fs::create_symlink(MARVOLIN_SANDBOX_BINARY,
                       tree / "build" / "program" / "sandbox" / "marvolin-sandbox");
    // The packages were checked.
    std::ofstream(tree / "build" / ".packages-checked").close();
    fs::copy_file(fs::path(MARVOLIN_SOURCE_DIR) / "examples" / "brief.pdf",
                  world.workDir() / "brief.pdf");
  }

  TestWorld world;
  fs::path tree;
};

TEST_F(RunScript, RunsSideBySideEachGetTheirOwnSandbox) {
  // Sixteen runs at once, half of them sending a letter (which rewrites the
  // shared state file), each writing its output and errors to files.
  const std::string script = "cd '" + world.workDir().string() + "' && for i in $(seq 16); do " +
                             "if [ $((i % 2)) = 0 ]; then set -- mailboxes; " +
                             "else set -- postal create --file brief.pdf; fi; " + "'" +
                             (tree / "run").string() +
                             "' \"$@\" >out.$i 2>err.$i; echo $? >status.$i & done; wait";
  RunOptions options;
  options.args = {"-c", script};
  options.env = world.env();
  const RunResult all = runProcess("/bin/bash", options);
  ASSERT_EQ(all.status, 0) << all.err;

  const std::string notice =
      "marvolin: geen API-sleutel ingesteld; deze opdracht gaat naar de "
      "sandbox op poort ";
  std::set<std::string> ports;
  for (int i = 1; i <= 16; ++i) {
    const std::string n = std::to_string(i);
    const std::string err = world.readFile("err." + n);
    EXPECT_EQ(world.readFile("status." + n), "0\n") << n << ": " << err;
    // One line: the notice with a port.
    EXPECT_EQ(err.rfind(notice, 0), 0u) << n << ": " << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << n << ": " << err;
    EXPECT_NE(world.readFile("out." + n), "") << n;
    ports.insert(err.substr(notice.size()));
  }
  // Each run talked to the sandbox it started.
  EXPECT_EQ(ports.size(), 16u);
  // No port file is left behind.
  for (const auto& entry : fs::directory_iterator(tree / "build" / "sandbox")) {
    EXPECT_EQ(entry.path().filename().string().rfind("port", 0), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace marvolin::test
