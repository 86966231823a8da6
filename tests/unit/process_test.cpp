#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/executable.h"
#include "platform/wide_text.h"
#endif

namespace marvolin {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32

// The test program is the program run: with a filter, it runs one of the
// BriefChild tests below, which are skipped otherwise. What the child has to
// tell follows a mark, as the test framework writes lines of its own first.
constexpr std::string_view kMark = "<<child>>";

briefRun runChild(const std::string& test, std::vector<std::string> words,
                  std::chrono::milliseconds limit, std::size_t maxOutput = 10000) {
  words.insert(words.begin(),
               {"--gtest_also_run_disabled_tests", "--gtest_filter=BriefChild.DISABLED_" + test});
  return runBriefly(runningExecutablePath(), words, limit, maxOutput);
}

std::string told(const briefRun& run) {
  const std::size_t at = run.output.find(kMark);
  return at == std::string::npos ? "(nothing told: " + run.output + ")"
                                 : run.output.substr(at + kMark.size());
}

// Tells its words after the two filter flags, the names of its environment's
// variables (in capitals, each after a space) and how many bytes its input
// held, then ends with status 4.
TEST(BriefChild, DISABLED_Tell) {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::string text(kMark);
  for (int i = 3; i < count; ++i) text += "[" + utf8From(words[i]) + "]";
  text += "\n";
  for (const wchar_t* v = ::GetEnvironmentStringsW(); *v != L'\0'; v += std::wcslen(v) + 1) {
    const std::wstring_view variable(v);
    std::string name = utf8From(variable.substr(0, variable.find(L'=', 1)));
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    text += " " + name;
  }
  char buffer[16];
  DWORD n = 0;
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr)) n = 99;
  text += " \ninput " + std::to_string(n) + "\n";
  // As bytes: the C runtime's standard output would write "\r\n".
  std::fflush(stdout);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
  std::_Exit(4);
}

TEST(BriefChild, DISABLED_Sleep) { ::Sleep(30000); }

TEST(BriefChild, DISABLED_Flood) {
  std::fwrite(kMark.data(), 1, kMark.size(), stdout);
  const std::string lots(1 << 20, 'x');
  std::fwrite(lots.data(), 1, lots.size(), stdout);
  std::fflush(stdout);
  std::_Exit(0);
}

TEST(RunBriefly, GivesTheWordsAsTheyAreAndNothingElse) {
  const std::vector<std::string> words = {"a b",        "",    "x\"y",      "tr\\ail\\", "b\\\\\"q",
                                          "\\\\s\\d\\", "één", "tab\there", "plain"};
  const briefRun run = runChild("Tell", words, 10s);
  ASSERT_EQ(run.how, briefRun::end::exited) << run.output;
  EXPECT_EQ(run.code, 4);
  std::string expected;
  for (const std::string& word : words) expected += "[" + word + "]";
  const std::string said = told(run);
  EXPECT_EQ(said.substr(0, said.find('\n')), expected);
  // Under Wine the child gets Wine's own variables (WINE..., SYSTEMROOT and
  // SYSTEMDRIVE), but none of ours.
  for (const char* name : {" PATH ", " TEMP ", " USERPROFILE "}) {
    EXPECT_EQ(said.find(name), std::string::npos) << said;
  }
  EXPECT_NE(said.find("\ninput 0\n"), std::string::npos) << said;
}

TEST(RunBriefly, KeepsTheStartOfTheOutputAndEndsAProgramThatRunsTooLong) {
  const briefRun flood = runChild("Flood", {}, 20s, 50000);
  EXPECT_EQ(flood.how, briefRun::end::exited);
  EXPECT_EQ(flood.output.size(), 50000u);

  const briefRun sleeper = runChild("Sleep", {}, 300ms);
  EXPECT_EQ(sleeper.how, briefRun::end::timedOut);

  const briefRun missing = runBriefly("nergens\\programma.exe", {}, 10s, 100);
  EXPECT_EQ(missing.how, briefRun::end::notStarted);
  EXPECT_NE(missing.code, 0);
}

#else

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

#endif

}  // namespace
}  // namespace marvolin
