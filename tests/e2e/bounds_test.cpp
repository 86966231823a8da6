// What servers and files send is bounded: an answer held in memory, a pipe or
// device read whole. Each case checks the program's own peak memory.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/service_test.h"

namespace marvolin::test {
namespace {

class Bounds : public ServiceTest {
 protected:
  // The program held at most what it may hold (256 MiB) and its own code,
  // never a second copy of what it read; an unbounded read would have run
  // the machine out of memory instead. AddressSanitizer keeps freed memory
  // aside for a while and adds its own.
  static void expectBoundedMemory(const RunResult& r) {
    if (underLauncher()) return;  // the peak would be the launcher's
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kMostKilobytes = 768L * 1024;
#else
    constexpr long kMostKilobytes = 384L * 1024;
#endif
    EXPECT_LT(r.peakKilobytes, kMostKilobytes) << "peak " << r.peakKilobytes << " KiB";
  }
};

TEST_F(Bounds, AnAnswerThatNeverEndsIsRefusedAt256MiB) {
  const std::string piece(64 * 1024, 'x');
  service.on("GET", "/api/v2/eindeloos", Reply::endless(piece, "text/plain"));
  service.on("GET", "/api/v2/mailboxes", Reply::endless(piece));
  struct run {
    std::vector<std::string> args;
    std::string err;
  };
  for (const run& c : std::vector<run>{
           {{"api", "GET", "/eindeloos"}, "fout: antwoord groter dan 256 MiB; sla het op met -o\n"},
           {{"mailboxes"}, "fout: antwoord groter dan 256 MiB\n"},
       }) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = world.run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    expectBoundedMemory(r);
  }
}

TEST_F(Bounds, ADeviceThatNeverEndsIsRefusedAt256MiB) {
  const std::string refused = "fout: bestand /dev/zero is groter dan 256 MiB\n";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"api", "POST", "/x", "--data", "@/dev/zero"},
           {"postal", "create", "--file", "/dev/zero", "--mailbox", "m"},
           {"postal", "create", "--file", "brief.pdf", "--data", "@/dev/zero", "--mailbox", "m"},
           {"envelope", "create", "--name", "n", "--type", "t", "--design", "/dev/zero",
            "--mailbox", "m"},
       }) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    world.writeFile("brief.pdf", "%PDF-1.4 brief");
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refused);
    EXPECT_EQ(r.status, 1);
    expectBoundedMemory(r);
  }
  EXPECT_EQ(service.requests().size(), 0u);
}

TEST_F(Bounds, MemoryThatRunsOutIsOneDutchLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  if (underLauncher()) GTEST_SKIP() << "the limit would be the launcher's";
  service.on("GET", "/api/v2/eindeloos", Reply::endless(std::string(64 * 1024, 'x'), "text/plain"));
  RunOptions options;
  options.addressSpace = 160ul * 1024 * 1024;
  const RunResult r = world.runWith({"api", "GET", "/eindeloos"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: onvoldoende geheugen\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Bounds, APipeWithinTheBoundIsReadWhole) {
  // Standard input through /dev/stdin: a pipe, read to its end.
  service.json("POST", "/api/v2/x", R"({"ok":true})");
  const std::string data = R"({"regels":")" + std::string(300000, 'a') + R"("})";
  const RunResult r = world.run({"api", "POST", "/x", "--data", "@/dev/stdin"}, data);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(service.expectOnlyRequest("POST", "/api/v2/x").body, data);
}

}  // namespace
}  // namespace marvolin::test
