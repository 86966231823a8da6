#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marvolin::test {

// What a finished process left behind.
struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status; 128 + signal number when a signal ended it
  // The most memory the process held at once (its peak resident size), in
  // KiB; that of the launcher when the program runs through one.
  long peakKilobytes = 0;
};

// How to start a process.
struct RunOptions {
  std::vector<std::string> args;           // the words after the program path
  std::map<std::string, std::string> env;  // the whole environment
  std::optional<std::string> input;        // standard input; none: /dev/null
  std::filesystem::path workDir;           // working folder; empty: the current one
  bool brokenStdout = false;               // standard output is a pipe nobody reads
  bool nonBlockingStdout = false;          // the output pipe is in non-blocking mode
  bool nonBlockingStdin = false;           // the input pipe is in non-blocking mode
  bool lateInput = false;                  // the input arrives a while after the start
  bool slowReader = false;                 // standard output is read in small, slow steps
  // Standard output goes to this file, opened for appending (created when
  // missing); RunResult::out stays empty.
  std::optional<std::filesystem::path> stdoutFile = std::nullopt;
  bool unprivileged = false;  // runs as user and group 65534, without other groups
  // The child's limit of open files (RLIMIT_NOFILE); none: ours.
  std::optional<unsigned long> openFiles = std::nullopt;
  // The child's limit of address space in bytes (RLIMIT_AS, set by prlimit);
  // none: ours.
  std::optional<unsigned long> addressSpace = std::nullopt;
};

// The program the end-to-end tests run: this build's marvolin, unless
// $MARVOLIN_TEST_PROGRAM names another build of it (a Windows executable).
std::filesystem::path programUnderTest();

// For the self-update tests, this build's unless the variable in brackets
// names another build's (the Windows build's, whose programs are made with
// a key of its own): the program that pins the tests' release key
// ($MARVOLIN_TEST_SIGNED_PROGRAM), that key's private half as a PEM file
// ($MARVOLIN_TEST_RELEASE_KEY), and the stand-in for a new release that
// fakeRelease() appends its trailer to ($MARVOLIN_TEST_FAKE_RELEASE).
std::filesystem::path signedProgramUnderTest();
std::filesystem::path releaseTestKeyFile();
std::filesystem::path fakeReleaseProgram();

// The words that start `program`: the launcher named by
// $MARVOLIN_TEST_LAUNCHER (an emulator such as tools/wine-run) before the
// program when that variable is set and the program is the program under
// test or a Windows executable (a name ending in ".exe": a copy of a Windows
// build), else the program alone.
std::vector<std::string> startingWords(const std::filesystem::path& program);

// Whether the program under test runs through a launcher.
bool underLauncher();

// A path that the program built itself (the settings file's) as it prints
// it: with the system's separator, which is "\\" for a Windows build.
std::string shownPath(const std::filesystem::path& path);

// Runs `program` to its end, feeding standard input and capturing both
// output streams.
RunResult runProcess(const std::filesystem::path& program, const RunOptions& options);

// A process started in the background with its standard streams on
// /dev/null, for tests that act on it while it runs. Killed when the object
// goes, if it still runs then.
class BackgroundRun {
 public:
  BackgroundRun(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env,
                const std::filesystem::path& workDir = {});
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Sends `signalNumber` and waits for the process to end; returns its exit
  // status, 128 + the signal's number when a signal ended it.
  int stop(int signalNumber);
  // Waits for the process to end by itself; returns its exit status as stop.
  int wait();

 private:
  int pid_ = -1;
};

// While it lives, processes that lose their parent below this one (what a
// program started and left running) become children of this process
// instead of the system's first process, so that a test can wait for them
// and see how they ended.
class OrphanCollector {
 public:
  OrphanCollector();
  ~OrphanCollector();
  OrphanCollector(const OrphanCollector&) = delete;
  OrphanCollector& operator=(const OrphanCollector&) = delete;

  // Waits for the adopted process `pid` to end; returns its exit status as
  // BackgroundRun::stop does. Throws when it is no child of this process.
  int wait(int pid) const;
};

}  // namespace marvolin::test
