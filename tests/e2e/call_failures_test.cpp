// Every file-system call of a writing command failing once, one at a time:
// the command either does all of its work and says so, or ends with one
// "fout: " line; the files it touches are the old ones or the whole new ones,
// and nothing it made for a while is left behind. Each scenario runs once to
// count its calls, then once per call with that call failing (an I/O error),
// and prints its counts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "build_info.h"
#include "harness/call_failures.h"
#include "harness/fake_release.h"
#include "harness/service_test.h"
#include "platform/executable.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// One writing command and what must hold after every run of it.
struct scenario {
  std::string name;
  std::vector<std::string> args;
  fs::path program = programUnderTest();
  // Puts the starting state in place again before a run.
  std::function<void()> prepare;
  // Checks the files after a run; `succeeded`: the run ended with status 0;
  // `failedCall`: the call that failed, as strace shows it.
  std::function<void(bool succeeded, const std::string& failedCall)> check;
};

// Whether a failed call was a write to a pipe that is not standard output
// or standard error ("write(5<pipe:[...]>, ...").
bool isProbeWrite(const std::string& call) {
  return call.starts_with("write(") && call.find("<pipe:[") != std::string::npos &&
         !call.starts_with("write(1<") && !call.starts_with("write(2<");
}

class CallFailures : public ServiceTest {
 protected:
  void SetUp() override {
    if (underLauncher()) GTEST_SKIP() << "strace traces Linux programs";
    if (!canFailCalls()) GTEST_SKIP() << "strace is not installed or may not trace here";
    // The leak checker reads the process's memory map as it exits: a failure
    // injected there would be the checker's, not the program's.
    const auto sanitizer = world.env().find("ASAN_OPTIONS");
    if (sanitizer != world.env().end()) {
      world.setEnv("ASAN_OPTIONS", sanitizer->second + ":detect_leaks=0");
    }
  }

  RunOptions options(const std::vector<std::string>& args) const {
    RunOptions o;
    o.args = args;
    o.env = world.env();
    o.workDir = world.workDir();
    return o;
  }

  // Runs the scenario once per file-system call it makes, that call failing,
  // and checks every run.
  // Runs a change of the settings with each call failing once: the old
  // file or the new one whole (`after`), nothing beside it.
  void failEachSettingsChange(std::string name, std::vector<std::string> args,
                              const std::string& after);

  void failEachCall(const scenario& s) {
    callFailures failures(world.root());
    s.prepare();
    RunResult first;
    const std::map<std::string, int> counts =
        failures.count(s.program, options(s.args), fileSystemCalls(), first);
    ASSERT_EQ(first.status, 0) << first.err;
    s.check(true, "");

    int failed = 0, clean = 0, succeeded = 0;
    for (const auto& [call, count] : counts) {
      for (int n = 1; n <= count; ++n) {
        s.prepare();
        const failedCallRun run = failures.failing(s.program, options(s.args), call, n);
        const RunResult& r = run.result;
        SCOPED_TRACE(s.name + ": " + call + " #" + std::to_string(n) + ": " + run.call);
        // The program writes to no pipe but standard output and error; a
        // sanitizer does, to learn whether memory can be read (it writes the
        // memory to a pipe of its own), and stops when that fails oddly.
        if (isProbeWrite(run.call)) continue;
        if (!run.call.empty()) ++failed;
        if (r.status == 0) {
          ++succeeded;
          // A message may have been lost with a failed write to standard
          // error, never added.
          EXPECT_TRUE(r.err.empty() || run.call.starts_with("write(2,")) << r.err;
        } else {
          ++clean;
          EXPECT_EQ(r.status, 1) << r.err;
          // One line, "fout: " and why; none when the failed call was the
          // one that wrote it.
          if (!run.call.starts_with("write(2,")) {
            EXPECT_TRUE(r.err.starts_with("fout: ") && r.err.find('\n') == r.err.size() - 1)
                << r.err;
          }
        }
        s.check(r.status == 0, run.call);
      }
    }
    std::cout << "calls failed in " << s.name << ": " << failed << ", clean errors: " << clean
              << ", runs that still succeeded: " << succeeded << "\n";
    EXPECT_GT(failed, 0);
  }
};

// The settings: the old file or the new one whole, with the key kept and
// mode 0600, and nothing beside it.
void checkSettings(const TestWorld& world, const std::string& before, const std::string& after,
                   bool succeeded) {
  const std::string now = world.readFile(world.settingsFile());
  if (succeeded) {
    EXPECT_EQ(now, after);
  } else {
    EXPECT_TRUE(now == before || now == after) << now;
  }
  EXPECT_EQ(modeOf(world.settingsFile()), 0600u);
  EXPECT_EQ(namesIn(world.settingsFile().parent_path()), std::set<std::string>{"config.json"});
}

const std::string kSettingsBefore =
    "{\n  \"api_key\": \"OUD\",\n  \"mailbox\": \"OUD\",\n  \"last_update_check\": 4102444800\n}";

// The settings folder with only the settings as they were.
void resetSettings(const TestWorld& world) {
  fs::remove_all(world.settingsFile().parent_path());
  fs::create_directories(world.settingsFile().parent_path());
  fs::permissions(world.settingsFile().parent_path(), static_cast<fs::perms>(0700));
  world.writeSettings(kSettingsBefore);
}

void CallFailures::failEachSettingsChange(std::string name, std::vector<std::string> args,
                                          const std::string& after) {
  failEachCall(
      {.name = std::move(name),
       .args = std::move(args),
       .prepare = [&] { resetSettings(world); },
       .check = [&](bool ok,
                    const std::string&) { checkSettings(world, kSettingsBefore, after, ok); }});
}

TEST_F(CallFailures, ConfigSet) {
  failEachSettingsChange("config set", {"config", "set", "mailbox", "NIEUW"},
                         "{\n  \"api_key\": \"OUD\",\n  \"mailbox\": \"NIEUW\",\n  "
                         "\"last_update_check\": 4102444800\n}");
}

// A settings file whose reading fails with an I/O error is not damaged: a
// change fails with the system's error and leaves it as it was.
TEST_F(CallFailures, SettingsThatFailToReadAreLeftAlone) {
  resetSettings(world);
  callFailures failures(world.root());
  const RunOptions o = options({"config", "set", "mailbox", "NIEUW"});
  RunResult first;
  failures.count(programUnderTest(), o, {"read"}, first);
  const int read = failures.firstOn("read", world.settingsFile());
  ASSERT_GT(read, 0);
  resetSettings(world);
  const failedCallRun run = failures.failing(programUnderTest(), o, "read", read);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "fout: kan configbestand niet lezen: read " +
                                world.settingsFile().string() + ": Input/output error\n");
  EXPECT_EQ(run.result.status, 1);
  EXPECT_EQ(world.readFile(world.settingsFile()), kSettingsBefore);
  EXPECT_EQ(namesIn(world.settingsFile().parent_path()), std::set<std::string>{"config.json"});
}

TEST_F(CallFailures, AuthLogin) {
  failEachSettingsChange("auth login", {"auth", "login", "--key", "NIEUW"},
                         "{\n  \"api_key\": \"NIEUW\",\n  \"mailbox\": \"OUD\",\n  "
                         "\"last_update_check\": 4102444800\n}");
}

// A download: the target is missing or old, or the whole document, and no
// temporary file is left in the working folder.
TEST_F(CallFailures, Downloads) {
  std::string document(300000, '\0');
  for (std::size_t i = 0; i < document.size(); ++i) document[i] = static_cast<char>(i * 7 % 251);
  service.on("GET", "/api/v2/postal/P1/proof", Reply{200, document, "application/pdf"});
  for (const bool existing : {false, true}) {
    const fs::path target = world.workDir() / "bewijs.pdf";
    failEachCall(
        {.name = existing ? "a download over an existing file" : "a download into a new file",
         .args = {"postal", "proof", "P1", "-o", "bewijs.pdf"},
         .prepare =
             [&] {
               fs::remove_all(world.workDir());
               fs::create_directories(world.workDir());
               if (existing) world.writeFile(target, "oud");
             },
         .check =
             [&](bool ok, const std::string&) {
               const std::set<std::string> names = namesIn(world.workDir());
               if (ok || names.count("bewijs.pdf") == 1) {
                 const std::string now = world.readFile(target);
                 EXPECT_TRUE(now == document || (!ok && existing && now == "oud"))
                     << now.size() << " bytes";
               } else {
                 EXPECT_FALSE(existing) << "the old file is gone";
               }
               EXPECT_LE(names.size(), 1u) << "a temporary file was left";
             }});
  }
}

// A letter: sent whole when the command says so; the letter file and the
// settings are untouched and nothing is left beside them.
TEST_F(CallFailures, PostalCreate) {
  service.json("POST", "/api/v2/postal", R"({"uuid":"nieuw"})");
  std::string letter(1 << 20, '\0');
  for (std::size_t i = 0; i < letter.size(); ++i) letter[i] = static_cast<char>(i * 13 % 251);
  world.writeSettings(kSettingsBefore);
  std::string sent;  // the body of the first, undisturbed run
  failEachCall({.name = "postal create",
                .args = {"postal", "create", "--file", "brief.pdf", "--envelope", "E"},
                .prepare = [&] { world.writeFile("brief.pdf", letter); },
                .check =
                    [&](bool ok, const std::string&) {
                      const std::vector<RecordedRequest> requests = service.requests();
                      if (sent.empty() && !requests.empty()) sent = requests.back().body;
                      if (ok) {
                        ASSERT_FALSE(requests.empty());
                        EXPECT_TRUE(requests.back().body == sent) << "not the whole letter";
                      }
                      EXPECT_TRUE(world.readFile("brief.pdf") == letter);
                      EXPECT_EQ(namesIn(world.workDir()), std::set<std::string>{"brief.pdf"});
                      EXPECT_EQ(world.readFile(world.settingsFile()), kSettingsBefore);
                    }});
  EXPECT_GT(sent.size(), letter.size());
}

// The self-update: the program file is the old program or the new one,
// executable, and nothing is left beside it.
TEST_F(CallFailures, Update) {
  if (std::string(version) == "dev") GTEST_SKIP() << "a build without a release version";
  const std::string newer = "v99.0.0";
  const std::string release = fakeRelease(0, "marvolin " + newer + "\n");
  service.json("GET", "/latest.json",
               R"({"version":")" + newer + R"(","downloads":{")" + std::string(platformKey()) +
                   R"(":")" + service.url() + R"(/release"}})");
  service.on("GET", "/release", Reply{200, release, "application/octet-stream"});
  const fs::path bin = world.root() / "bin";
  const fs::path program = bin / "marvolin";
  const std::string original = fileBytes(programUnderTest());
  failEachCall({.name = "update",
                .args = {"update", "--site", service.url()},
                .program = program,
                .prepare =
                    [&] {
                      fs::remove_all(bin);
                      fs::create_directories(bin);
                      fs::copy_file(programUnderTest(), program);
                      fs::permissions(program, static_cast<fs::perms>(0755));
                    },
                .check =
                    [&](bool ok, const std::string& failedCall) {
                      const std::string now = fileBytes(program);
                      if (ok) {
                        EXPECT_TRUE(now == release) << "not the new program";
                      } else {
                        EXPECT_TRUE(now == release || now == original) << "a damaged program";
                      }
                      EXPECT_EQ(modeOf(program), 0755u);
                      // The old program's copy stays only when removing it
                      // failed; the next update removes it first.
                      std::set<std::string> names = namesIn(bin);
                      if (failedCall.starts_with("unlink(\"" + program.string() + ".old\"")) {
                        names.erase("marvolin.old");
                      }
                      EXPECT_EQ(names, std::set<std::string>{"marvolin"});
                    }});
}

}  // namespace
}  // namespace marvolin::test
