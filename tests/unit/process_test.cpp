#include "platform/process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "test_support.h"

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
#else
#include <fcntl.h>
#endif

namespace marvolin {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32

// Writes bytes to standard output as they are (the C runtime's standard
// output would turn "\n" into "\r\n").
void writeOut(const std::string& bytes) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

// The test program is also the program that the tests below run: started as
// "<program> --brief-child <what> [words]", it does <what> and ends before
// any test starts.
//   tell   writes its words (each in brackets), the names of its environment's
//          variables (in capitals, each after a space) and how many bytes its
//          input held, one line each, then ends with status 4;
//   flood  writes 1 MiB;
//   sleep  sleeps for 30 seconds, then ends with status 0;
//   leave  starts itself to sleep, with its own standard output, writes the
//          number of that process and ends with status 5.
void actAsChild() {
  int count = 0;
  wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (words == nullptr || count < 3 || std::wstring_view(words[1]) != L"--brief-child") return;
  const std::wstring_view what = words[2];
  if (what == L"tell") {
    std::string text;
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
    writeOut(text + " \ninput " + std::to_string(n) + "\n");
    std::_Exit(4);
  }
  if (what == L"flood") writeOut(std::string(1 << 20, 'x'));
  if (what == L"sleep") ::Sleep(30000);
  if (what == L"leave") {
    std::wstring line = L"\"" + std::wstring(words[0]) + L"\" --brief-child sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started)) {
      std::_Exit(1);
    }
    writeOut(std::to_string(started.dwProcessId) + "\n");
    std::_Exit(5);
  }
  std::_Exit(0);
}
[[maybe_unused]] const bool childActed = (actAsChild(), true);

briefRun runChild(const std::string& what, std::vector<std::string> words,
                  std::chrono::milliseconds limit, std::size_t maxOutput = 10000) {
  words.insert(words.begin(), {"--brief-child", what});
  return runBriefly(runningExecutablePath(), words, limit, maxOutput);
}

TEST(RunBriefly, GivesTheWordsAsTheyAreAndNothingElse) {
  const std::vector<std::string> words = {"a b",        "",    "x\"y",      "tr\\ail\\", "b\\\\\"q",
                                          "\\\\s\\d\\", "één", "tab\there", "plain"};
  const briefRun run = runChild("tell", words, 10s);
  ASSERT_EQ(run.how, briefRun::end::exited) << run.output;
  EXPECT_EQ(run.code, 4);
  std::string expected;
  for (const std::string& word : words) expected += "[" + word + "]";
  const std::string& said = run.output;
  EXPECT_EQ(said.substr(0, said.find('\n')), expected);
  // Under Wine the child gets Wine's own variables (WINE..., SYSTEMROOT and
  // SYSTEMDRIVE), but none of ours.
  for (const char* name : {" PATH ", " TEMP ", " USERPROFILE "}) {
    EXPECT_EQ(said.find(name), std::string::npos) << said;
  }
  EXPECT_NE(said.find("\ninput 0\n"), std::string::npos) << said;
}

TEST(RunBriefly, KeepsTheStartOfTheOutputAndEndsAProgramThatRunsTooLong) {
  const briefRun flood = runChild("flood", {}, 20s, 50000);
  EXPECT_EQ(flood.how, briefRun::end::exited);
  EXPECT_EQ(flood.output.size(), 50000u);

  const briefRun sleeper = runChild("sleep", {}, 300ms);
  EXPECT_EQ(sleeper.how, briefRun::end::timedOut);

  const briefRun missing = runBriefly("nergens\\programma.exe", {}, 10s, 100);
  EXPECT_EQ(missing.how, briefRun::end::notStarted);
  EXPECT_EQ(missing.code, ENOENT);
}

TEST(RunBriefly, TheProgramsEndDecidesAndWhatItStartedEndsWithIt) {
  // What it started keeps the output open and would sleep on; the job ends
  // it (with status 1) when the program has ended.
  const briefRun run = runChild("leave", {}, 20s);
  EXPECT_EQ(run.how, briefRun::end::exited);
  EXPECT_EQ(run.code, 5);
  const DWORD pid = static_cast<DWORD>(std::stoul(run.output));
  const HANDLE left = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (left == nullptr) return;  // gone already
  EXPECT_EQ(::WaitForSingleObject(left, 20000), WAIT_OBJECT_0) << "left running";
  DWORD status = 0;
  ::GetExitCodeProcess(left, &status);
  EXPECT_EQ(status, 1u) << "it ended by itself";
  ::CloseHandle(left);
}

#else

// Whether process `pid` has ended (one that was not collected yet counts:
// orphans go to the system's first process, which may never collect them).
// A process that was killed needs a moment to end: this waits for it for up
// to half a minute.
bool hasEnded(pid_t pid) {
  for (int look = 0; look < 3000; ++look) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return true;
    // The state follows the name in parentheses.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    char state = 0;
    if (fields >> state && state == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class RunBrieflyLeftovers : public test::TemporaryFolder {};

TEST_F(RunBrieflyLeftovers, TheProgramsEndDecidesAndWhatItStartedEndsWithIt) {
  // Each script starts a child that keeps the output open and writes its
  // own number and the child's to the file named by $1. The limit is far
  // from reached unless the script itself runs on.
  struct leftoverCase {
    std::string name, script;
    std::chrono::milliseconds limit;
    briefRun::end how;
    int code;
    std::string output;
  };
  const std::string started = " & echo $$ $! > \"$1\"; ";
  const std::vector<leftoverCase> cases = {
      {"leaves a sleeping child", "sleep 1000" + started + "echo klaar; exit 5", 60s,
       briefRun::end::exited, 5, "klaar\n"},
      {"leaves a child that writes on", "printf %0300d 0; yes" + started + "exit 6", 60s,
       briefRun::end::exited, 6, std::string(256, '0')},
      {"is killed", "sleep 1000" + started + "kill -9 $$", 60s, briefRun::end::killed, 9, ""},
      {"runs too long", "sleep 1000" + started + "sleep 1000", 2s, briefRun::end::timedOut, 0, ""},
  };
  for (const leftoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const briefRun run = runBriefly("/bin/sh", {"-c", c.script, "sh", path("pids")}, c.limit, 256);
    EXPECT_EQ(run.how, c.how);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.output, c.output);
    std::istringstream pids(read("pids"));
    pid_t script = 0;
    pid_t child = 0;
    ASSERT_TRUE(pids >> script >> child) << read("pids");
    EXPECT_TRUE(hasEnded(script));
    EXPECT_TRUE(hasEnded(child)) << "left running";
  }
}

TEST(RunBriefly, TheProgramHasNoTerminal) {
  // Run from a session that has a terminal, the program finds none: what it
  // writes to /dev/tty cannot reach the user's screen.
  const std::string problem = test::inChild(
      [] {
        ::setsid();
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
          throw Error("no pseudo-terminal");
        }
        // Opened by the leader of a session without one, it becomes the
        // session's terminal.
        if (::open(::ptsname(master), O_RDWR) < 0 || ::open("/dev/tty", O_WRONLY) < 0) {
          throw Error("no terminal for the test");
        }
        const briefRun run = runBriefly(
            "/bin/sh", {"-c", "if (exec 3>/dev/tty); then echo terminal; else echo geen; fi"}, 10s,
            100);
        if (run.output != "geen\n") throw Error("the program says: " + run.output);
      },
      false);
  EXPECT_EQ(problem, "");
}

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
