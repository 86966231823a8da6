// The options the completions and the manual page are made from are the
// options each command reads when it runs: its listing after -h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/fake_service.h"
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

TEST(OptionListing, AHelpWordInAPlaceOfAValueAsksForHelpAndSendsNothing) {
  FakeService service;
  TestWorld world;
  world.setEnv("MARVOLIN_BASE_URL", service.baseURL());
  world.setEnv("MARVOLIN_API_KEY", "k");
  world.writeSettings(R"({"api_key":"k","mailbox":"m","last_update_check":)" +
                      std::to_string(nowSeconds()) + "}");
  struct helpCase {
    std::vector<std::string> asked;    // a help word where a value stands
    std::vector<std::string> listing;  // the same command asking with an option
  };
  const std::vector<helpCase> cases = {
      {{"postal", "cancel", "--help"}, {"postal", "cancel", "P", "--help"}},
      {{"postal", "get", "-h"}, {"postal", "get", "P", "-h"}},
      {{"postal", "proof", "-help", "--verbose"}, {"postal", "proof", "P", "-help"}},
      {{"postal", "v1-uuid", "m", "--h"}, {"postal", "v1-uuid", "m", "1", "--help"}},
      {{"mailbox", "get", "--help=ja"}, {"mailbox", "get", "m", "--help"}},
      {{"envelope", "delete", "-h"}, {"envelope", "delete", "E", "-h"}},
      {{"track", "--help"}, {"track", "R", "NL", "1234AB", "--help"}},
      {{"track", "R", "-h", "1234AB"}, {"track", "R", "NL", "1234AB", "-h"}},
      {{"api", "--help"}, {"api", "GET", "/x", "--help"}},
      {{"api", "DELETE", "-h"}, {"api", "GET", "/x", "-h"}},
  };
  for (const helpCase& c : cases) {
    std::string words;
    for (const std::string& word : c.asked) words += word + " ";
    SCOPED_TRACE(words);
    const RunResult listing = world.run(c.listing);
    ASSERT_EQ(listing.err.rfind("Flags voor 'marvolin ", 0), 0u) << listing.err;
    const RunResult r = world.run(c.asked);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, listing.err);
    EXPECT_EQ(r.status, listing.status);
  }
  // Without options of its own, "config set" answers with its usage line
  // and stores nothing.
  const std::string before = world.readFile(world.settingsFile());
  for (const std::vector<std::string>& asked :
       {std::vector<std::string>{"config", "set", "mailbox", "--help"},
        std::vector<std::string>{"config", "set", "-h", "x"}}) {
    const RunResult r = world.run(asked);
    EXPECT_EQ(r.err, "fout: gebruik: marvolin config set <mailbox|base-url> <waarde>\n");
    EXPECT_EQ(r.status, 1);
  }
  EXPECT_EQ(world.readFile(world.settingsFile()), before);
  EXPECT_EQ(service.requests().size(), 0u);
}

}  // namespace
}  // namespace marvolin::test
