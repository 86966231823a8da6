// Which shared libraries a run loads: the network library (and the TLS and
// crypto libraries it pulls in) only when a run makes a request. Read from
// the dynamic loader's own account of the files it loads (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/service_test.h"

namespace marvolin::test {
namespace {

class Loading : public ServiceTest {
 protected:
  Loading() { world.setEnv("LD_DEBUG", "files"); }

  // The loader's lines (on standard error) of a run of `args`.
  std::string loadedBy(const std::vector<std::string>& args) const { return world.run(args).err; }
};

TEST_F(Loading, RunsWithoutARequestLoadNeitherCurlNorCrypto) {
  world.writeSettings(R"({"mailbox":"ZKWT","last_update_check":)" + std::to_string(nowSeconds()) +
                      "}");
  const std::vector<std::string> runs[] = {
      {"version"},
      {"help"},
      {},
      {"onbekend"},
      {"config", "show"},
      {"config", "set", "mailbox", "M"},
      {"postal", "create", "--bestaat-niet"},
      {"postal", "create", "--file", "ontbreekt.pdf"},
  };
  for (const std::vector<std::string>& args : runs) {
    const std::string loaded = loadedBy(args);
    const std::string run = args.empty() ? "(no words)" : args[0];
    // The loader did report: the C library at least.
    EXPECT_NE(loaded.find("file=libc.so.6"), std::string::npos) << run << "\n" << loaded;
    EXPECT_EQ(loaded.find("libcurl"), std::string::npos) << run << "\n" << loaded;
    EXPECT_EQ(loaded.find("libcrypto"), std::string::npos) << run << "\n" << loaded;
    EXPECT_EQ(loaded.find("libssl"), std::string::npos) << run << "\n" << loaded;
  }
}

TEST_F(Loading, ARequestLoadsCurlWhenItIsMade) {
  service.json("GET", "/api/v2/mailboxes", R"([])");
  const std::string loaded = loadedBy({"mailboxes", "--json"});
  const std::size_t curl = loaded.find("file=libcurl.so.4");
  ASSERT_NE(curl, std::string::npos) << loaded;
  // Opened by the program as it runs, not with it at its start.
  EXPECT_NE(loaded.find("dynamically loaded by", curl), std::string::npos) << loaded;
  EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(Loading, ALibcurlThatCannotBeLoadedIsOneLineOfError) {
  // The loader finds this file first, and it is no library.
  world.writeFile("lib/libcurl.so.4", "geen bibliotheek");
  world.setEnv("LD_LIBRARY_PATH", (world.workDir() / "lib").string());
  world.unsetEnv("LD_DEBUG");
  const RunResult r = world.run({"mailboxes"});
  const std::string prefix = "fout: libcurl kon niet geladen worden: " +
                             (world.workDir() / "lib" / "libcurl.so.4").string() + ": ";
  EXPECT_EQ(r.err.substr(0, prefix.size()), prefix);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
}  // namespace marvolin::test
