// The options the completions and the manual page are made from are the
// options each command reads when it runs: its listing after -h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/test_world.h"
#include "reference.h"

namespace marvolin::test {
namespace {

TEST(OptionListing, DescribedOptionsAreThoseTheCommandListsWhenRun) {
  TestWorld world;
  const docgen::programReference program = docgen::describeProgram();
  int checked = 0;
  for (const docgen::commandEntry& command : program.commands) {
    for (const docgen::commandCall& call : command.calls) {
      if (call.options.empty()) continue;
      std::vector<std::string> args{std::string(command.mainWord())};
      if (!call.subcommand.empty()) args.emplace_back(call.subcommand);
      // Words a command takes by place (an identifier, a method and a path)
      // come before its options: a "-h" in every place reaches the options.
      args.insert(args.end(), 4, "-h");
      const RunResult r = world.run(args);
      const std::string words = docgen::callWords(command, call);
      const std::string header = "Flags voor 'marvolin ";
      ASSERT_EQ(r.err.compare(0, header.size(), header), 0) << words << ":\n" << r.err;
      const std::size_t listing = r.err.find("':\n");
      ASSERT_NE(listing, std::string::npos) << words;
      EXPECT_EQ(r.err.substr(listing + 3, listingOf(call.options).size()), listingOf(call.options))
          << words;
      EXPECT_NE(r.status, 0) << words;
      EXPECT_EQ(r.out, "") << words;
      ++checked;
    }
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
}  // namespace marvolin::test
