// The switches that turn the self-update off: the build option that
// distributions use, and the environment variable that silences the notice.
#include <gtest/gtest.h>

#include <string>

#include "harness/process.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

// Settings whose last feed read lies far in the past: a run with the notice
// on reads the feed and writes the time of that read back.
const std::string kLongAgo = "{\n  \"last_update_check\": 1\n}\n";

RunResult runProgram(const TestWorld& world, const std::string& program,
                     std::vector<std::string> args) {
  RunOptions options;
  options.args = std::move(args);
  options.env = world.env();
  options.workDir = world.workDir();
  return runProcess(program, options);
}

TEST(Switches, BuildWithoutSelfUpdateRefusesItAndHasNoNotice) {
  TestWorld world;
  world.writeSettings(kLongAgo);
  for (const std::string word : {"update", "self-update"}) {
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--check"}}) {
      std::vector<std::string> args{word};
      args.insert(args.end(), more.begin(), more.end());
      const RunResult r = runProgram(world, MARVOLIN_PACKAGED_BINARY, args);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err,
                "fout: zelf bijwerken staat uit in deze build; werk marvolin bij met je "
                "pakketbeheerder\n");
      EXPECT_EQ(r.status, 1);
    }
  }
  const RunResult r = runProgram(world, MARVOLIN_PACKAGED_BINARY, {"config", "show"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(world.readFile(world.settingsFile()), kLongAgo) << "no feed read, no settings write";
}

TEST(Switches, NoUpdateNotifierOrCILeavesFeedAndSettingsAlone) {
  for (const char* variable : {"MARVOLIN_NO_UPDATE_NOTIFIER", "CI"}) {
    SCOPED_TRACE(variable);
    TestWorld world;
    world.writeSettings(kLongAgo);
    world.setEnv(variable, variable == std::string("CI") ? "true" : "1");
    const RunResult quiet = world.run({"config", "show"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(world.readFile(world.settingsFile()), kLongAgo);

    // Empty counts as unset: the notice reads the feed (which cannot be
    // reached here, silently) and remembers when it did.
    world.setEnv(variable, "");
    const RunResult noticed = world.run({"config", "show"});
    EXPECT_EQ(noticed.status, 0);
    EXPECT_EQ(noticed.err, "");
    EXPECT_NE(world.readFile(world.settingsFile()), kLongAgo);
  }
}

}  // namespace
}  // namespace marvolin::test
