#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace marvolin {
namespace {

using namespace std::chrono_literals;

TEST(RunBriefly, ReportsHowTheProgramEnded) {
  briefRun run = runBriefly("/bin/sh", {"-c", "echo hallo; echo fout >&2; exit 4"}, 10s, 100);
  EXPECT_EQ(run.how, briefRun::end::exited);
  EXPECT_EQ(run.code, 4);
  EXPECT_EQ(run.output, "hallo\n");

  run = runBriefly("/bin/sh", {"-c", "kill -9 $$"}, 10s, 100);
  EXPECT_EQ(run.how, briefRun::end::killed);
  EXPECT_EQ(run.code, 9);

  run = runBriefly("/nergens/programma", {}, 10s, 100);
  EXPECT_EQ(run.how, briefRun::end::notStarted);
  EXPECT_EQ(run.code, ENOENT);
}

TEST(RunBriefly, GivesNothingButTheWords) {
  // No environment, no input; the output is cut at the size asked for.
  const briefRun run = runBriefly("/bin/sh", {"-c", "env; cat; echo 0123456789"}, 10s, 4);
  EXPECT_EQ(run.how, briefRun::end::exited);
  EXPECT_EQ(run.output.substr(0, 4), run.output);
  const briefRun env = runBriefly("/usr/bin/env", {}, 10s, 1000);
  EXPECT_EQ(env.output, "");
}

TEST(RunBriefly, EndsAProgramThatRunsTooLong) {
  // Also one that keeps its output open, and one that closed it.
  for (const char* script : {"sleep 30", "exec >&-; sleep 30"}) {
    const briefRun run = runBriefly("/bin/sh", {"-c", script}, 200ms, 100);
    EXPECT_EQ(run.how, briefRun::end::timedOut) << script;
  }
}

}  // namespace
}  // namespace marvolin
