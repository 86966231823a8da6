// The update command: release feed, version decision, and replacing the
// program's own file. Each test runs a private copy of the built program, so
// that the copy can be replaced.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "build_info.h"
#include "commands/update_command.h"
#include "error.h"
#include "harness/capture.h"
#include "harness/fake_release.h"
#include "harness/fake_service.h"
#include "harness/terminal.h"
#include "harness/test_world.h"
#include "harness/tls_site.h"
#include "platform/executable.h"
#include "platform/sha256.h"
#include "text/base64.h"
#include "text/quote.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Taken as the version of the copied program too; a build without a release version carries "dev",
// which skipForDevBuild looks for.
const std::string kOwn(marvolin::version);
// Every test that installs expects the program to rank this version above kOwn, so it must stay
// higher than any real release.
const std::string kNewer = "v99.0.0";

// What the tests serve as the new program: it says it is version kNewer.
const std::string kNewProgram = fakeRelease(0, "marvolin " + kNewer + "\n");

// kNewProgram with two bytes of its header changed.
std::string withHeaderBytes(std::size_t at, std::string_view bytes) {
  // Works on a copy, so kNewProgram stays intact; replace overwrites bytes.size() bytes in place
  // and keeps the length, so withHeaderBytes(18, two bytes) changes only bytes 18 and 19.
  std::string program = kNewProgram;
  program.replace(at, bytes.size(), bytes);
  return program;
}

std::string feedWith(const std::string& version, const std::string& more = "") {
  return R"({"version":")" + version + "\"" + (more.empty() ? "" : "," + more) + "}";
}

// The platform key of the program that the tests update: that of the Windows
// build when it runs through a launcher, else this build's.
std::string programPlatformKey() {
  // Both the downloads and the sha256 and signatures objects are keyed by this value, so a feed
  // built with it always names the program actually under test.
  return underLauncher() ? "windows-amd64" : std::string(platformKey());
}

// Yields one JSON member, "downloads":{"<key>":"<address>"}, for feedWith's `more`; with an empty
// address the entry exists but is empty, which the fallback test expects to count as no download.
std::string downloadsFor(const std::string& address) {
  return R"("downloads":{")" + programPlatformKey() + R"(":")" + address + R"("})";
}

// Runs a command on removal; for undoing what a test did to the file system.
struct cleanup {
  // Empty unless a step succeeded and set it, so a test that skips early undoes nothing.
  std::function<void()> run;
  // Runs at the end of the test's scope, also when an assertion or skip leaves the test early, so
  // an immutable flag never outlives its test.
  ~cleanup() {
    if (run) run();
  }
};

// The first element is the program and the rest its arguments, so `args` must not be empty; only
// exit status 0 counts as success, and output is not looked at.
bool runQuietly(const std::vector<std::string>& args) {
  return runProcess(args.front(), RunOptions{{args.begin() + 1, args.end()}, {}, {}, {}}).status ==
         0;
}

// Makes a file or folder unchangeable, also for root (an immutable file), and
// says whether that worked; `undo` gets what reverses it.
bool makeUnchangeable(const fs::path& path, cleanup& undo) {
  // Without root only a folder can be locked: removing every write bit keeps anyone but root from
  // adding, renaming or removing entries in it.
  if (::geteuid() != 0) {
    if (!fs::is_directory(path)) return false;  // a plain user cannot pin a file in place
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    return true;
  }
  // As root, chattr +i sets the immutable attribute; that fails where chattr is absent or the file
  // system lacks the attribute, and then the test skips.
  if (!runQuietly({"/usr/bin/chattr", "+i", path.string()})) return false;
  // Set only after +i succeeded, so undo never runs chattr -i on a path that was never locked.
  undo.run = [path] { runQuietly({"/usr/bin/chattr", "-i", path.string()}); };
  return true;
}

// Each test gets its own world, its own fake download site and its own copy of the program in
// bin/; `update` points the copy at the fake site, and the expect helpers compare bin/ with what
// placeProgram recorded.
class Update : public ::testing::Test {
 protected:
  // Every test starts from a fresh copy of the built program, since a passing update overwrites it
  // with the fake release.
  void SetUp() override { placeProgram(MARVOLIN_BINARY, "marvolin"); }

  // Puts a copy of the program `built` into bin/ as `name`: the program that
  // the test updates.
  void placeProgram(const fs::path& built, const std::string& name) {
    // The program's folder holds only the program at the start, which leftovers relies on to spot
    // temporary and ".old" files.
    binDir_ = world_.root() / "bin";
    fs::create_directories(binDir_);
    program_ = binDir_ / name;
    // copy_file throws if the name is already taken, so placeProgram runs once per fixture.
    fs::copy_file(built, program_);
    // The bytes kept here are what expectUntouched compares the file with after a refused update.
    original_ = world_.readFile(program_);
    // Resolved the way the program resolves its own path.
    target_ = fs::canonical(program_);
  }

  // `via` lets a test start the program through another path, such as a link, while the same file
  // is the one replaced.
  RunResult run(std::vector<std::string> args, const fs::path& via = {}) const {
    return runProcess(via.empty() ? program_ : via,
                      RunOptions{std::move(args), world_.env(), std::nullopt, world_.workDir()});
  }
  // The site is always the fake service, so the feed is asked for at its /latest.json and every
  // request lands in service_.requests().
  RunResult update(std::vector<std::string> more = {}, const fs::path& via = {}) const {
    std::vector<std::string> args{"update", "--site", service_.url()};
    args.insert(args.end(), more.begin(), more.end());
    return run(std::move(args), via);
  }

  // Tests call this again between runs to change the feed; each run is expected to see the latest
  // body, status and content type.
  void serveFeed(std::string body, int status = 200, std::string contentType = "application/json") {
    service_.on("GET", "/latest.json", Reply{status, std::move(body), std::move(contentType)});
  }
  void serveProgram(const std::string& path, std::string content = kNewProgram) {
    service_.on("GET", path, Reply{200, std::move(content), "application/octet-stream"});
  }
  // Absolute URLs on the fake service, as the program prints them after "downloaden: ".
  std::string address(const std::string& path) const { return service_.url() + path; }

  // The two lines every update run that got a usable feed prints first, before any decision.
  static std::string versionLines(const std::string& latest) {
    return "huidige versie : " + kOwn + "\nlaatste versie : " + latest + "\n";
  }
  // The download line followed by the success line; `bytes` is the size of the served program,
  // e.g. kNewProgram.size() for the usual download.
  std::string installedLines(const std::string& from, std::size_t bytes) const {
    // A Windows build under Wine names its file on drive Z:, Wine's name of
    // the Linux root.
    const std::string target = underLauncher() ? "Z:" + shownPath(target_) : target_.string();
    return "downloaden: " + from + "\nBijgewerkt: " + target + " (" + std::to_string(bytes) +
           " bytes). De nieuwe versie is actief bij de volgende aanroep.\n";
  }

  // The names in the program's folder besides the program itself.
  std::set<std::string> leftovers() const {
    // Anything here besides the program is a trace of an update: a temporary download or a kept
    // ".old" file.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(binDir_)) {
      if (entry.path().filename() != program_.filename()) {
        names.insert(entry.path().filename().string());
      }
    }
    return names;
  }

  // The program's file is as it was and nothing was left beside it.
  void expectUntouched() const {
    // Byte equality with the copy placed at the start, so even a same-size replacement counts as a
    // change.
    EXPECT_EQ(world_.readFile(program_), original_) << "the program was changed";
    // No temporary download and no ".old" file may remain after a refused or failed update.
    EXPECT_EQ(leftovers(), std::set<std::string>{});
  }

  // `content` is what was served; the default is kNewProgram.
  void expectInstalled(const std::string& content = kNewProgram) const {
    EXPECT_EQ(world_.readFile(program_), content);
    // The installed file must end up with mode 0755, whatever mode the downloaded temporary file
    // had.
    EXPECT_EQ(fs::status(program_).permissions() & fs::perms::mask, static_cast<fs::perms>(0755));
    // A Windows build cannot remove the file of the program that runs: the
    // old program stays as ".old" until the next run of marvolin removes it.
    std::set<std::string> kept;
    // Only the Windows build keeps a ".old"; on Linux the folder must hold the new program alone,
    // so a stale ".old" from before is also gone.
    if (underLauncher()) kept.insert(program_.filename().string() + ".old");
    EXPECT_EQ(leftovers(), kept);
  }

  // The paths the fake service was asked for, in order.
  std::vector<std::string> paths() const {
    // Targets as the service received them, so a test can tell feed fetches from downloads and
    // count them.
    std::vector<std::string> all;
    for (const RecordedRequest& r : service_.requests()) all.push_back(r.target);
    return all;
  }

  void skipForDevBuild() {
    // A "dev" build treats any feed version as new, so tests that expect "already up to date"
    // cannot pass there.
    if (kOwn == "dev") GTEST_SKIP() << "a build without a release version always installs";
  }

  // A fresh world per test keeps settings, environment and files from leaking between tests.
  TestWorld world_;
  // Each test gets its own service, so request counts start at zero.
  FakeService service_;
  fs::path binDir_, program_, target_;
  std::string original_;
};

// No feed version that is equal, older or a lower pre-release may lead to a download, with or
// without --check.
TEST_F(Update, FeedNotNewerReportsUpToDateWithAndWithoutCheck) {
  skipForDevBuild();
  // A remembered newer version would give the notice after other commands, not after this one.
  world_.writeSettings(R"({"last_update_check": 1, "latest_version": "v99.9.9"})");
  // Three versions times two modes make six runs, each fetching only the feed, which the path
  // check after the loops counts.
  for (const std::string& latest : {kOwn, std::string("v0.0.1"), std::string("0.1.0-rc1")}) {
    for (const bool check : {false, true}) {
      SCOPED_TRACE(latest + (check ? " --check" : ""));
      serveFeed(feedWith(latest, downloadsFor(address("/new"))));
      const RunResult r =
          update(check ? std::vector<std::string>{"--check"} : std::vector<std::string>{});
      EXPECT_EQ(r.out, versionLines(latest) + "Je hebt al de laatste versie.\n");
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
  }
  // Six feed requests and no download: none of the runs went further than the feed.
  EXPECT_EQ(paths(), std::vector<std::string>(6, "/latest.json"));
  expectUntouched();
}

// The API key is set to show that the credentials meant for the API are not sent to the download
// site.
TEST_F(Update, FeedAndDownloadAreFetchedWithoutTheProgramsHeaders) {
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");
  world_.setEnv("MARVOLIN_API_KEY", "geheim");
  // One run fetches twice: the feed and the program.
  ASSERT_EQ(update().status, 0);
  const auto requests = service_.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const RecordedRequest& r : requests) {
    SCOPED_TRACE(r.target);
    EXPECT_EQ(r.method, "GET");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_FALSE(r.hasHeader("User-Agent"));
    EXPECT_FALSE(r.hasHeader("Accept"));
  }
}

// A full install from feed to replaced file, with the exact output and requests.
TEST_F(Update, NewerVersionReplacesTheProgram) {
  // A ".old" file left behind by an earlier update goes too.
  world_.writeFile(binDir_ / "marvolin.old", "oud");
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");

  const RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + installedLines(address("/bin/new"), kNewProgram.size()));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  expectInstalled();
  // Exactly two requests in this order: the feed, then the announced download.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/latest.json", "/bin/new"}));
}

// The program is started through a symlink in another folder; the update must resolve that to the
// real file and leave the link as it is.
TEST_F(Update, ProgramStartedThroughALinkReplacesTheFileTheLinkPointsTo) {
  const fs::path link = world_.root() / "links" / "marvolin";
  fs::create_directories(link.parent_path());
  fs::create_symlink(program_, link);
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");

  // The link is passed as `via`, so the process is started by the link's path.
  const RunResult r = update({}, link);
  EXPECT_EQ(r.out, versionLines(kNewer) + installedLines(address("/bin/new"), kNewProgram.size()));
  EXPECT_EQ(r.status, 0) << r.err;
  expectInstalled();
  EXPECT_TRUE(fs::is_symlink(link));
  // The link still points to the same path, now holding the new program.
  EXPECT_EQ(fs::read_symlink(link), program_);
  // Compares the first entry of links/ with the link itself; the update must put no temporary or
  // ".old" file next to the link.
  EXPECT_EQ(fs::directory_iterator(link.parent_path())->path(), link) << "only the link is there";
}

// With --check a newer version is only announced; the program is served but must not be fetched.
TEST_F(Update, CheckOnlyReportsANewerVersion) {
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");
  const RunResult r = update({"--check"});
  EXPECT_EQ(r.out, versionLines(kNewer) + "Er is een nieuwe versie beschikbaar: " + kNewer + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The feed alone: serving the program shows that it was available and still not asked for.
  EXPECT_EQ(paths(), std::vector<std::string>{"/latest.json"});
  expectUntouched();
}

TEST_F(Update, ControlCharactersInTheFeedVersionAreShownHarmlessly) {
  serveFeed(feedWith(R"(v99.0.0\u001b]0;titel\u0007\u009b2J)"));
  const std::string shown = "v99.0.0^[]0;titel^G\uFFFD2J";
  const RunResult r = update({"--check"});
  EXPECT_EQ(r.out, versionLines(shown) + "Er is een nieuwe versie beschikbaar: " + shown + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The download line shows the address with the same escaping; the address is then refused before
// anything is downloaded.
TEST_F(Update, ControlCharactersInTheDownloadAddressAreShownHarmlessly) {
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new") + R"(?\u001b[2J\u009b)")));
  serveProgram("/bin/new");
  const RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + address("/bin/new") + "?^[[2J\uFFFD\n");
  // The address is refused as a URL; the message quotes it with escapes.
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
  // The refusal exits with status 1 and leaves the program file unchanged.
  EXPECT_EQ(r.status, 1);
  expectUntouched();
}

// Every broken feed stops the run before the version lines, so stdout stays empty and the program
// file is unchanged.
TEST_F(Update, UnusableFeedsFailBeforeAnythingIsPrinted) {
  // 70000 bytes exceeds the 64 KiB (65536 bytes) read from the feed, so an object padded with it
  // cannot end in time.
  const std::string bigGap(70000, ' ');
  struct feedCase {
    int status;
    std::string body;
    std::string
        message;  // after "fout: kon laatste versie niet ophalen: "; empty: the JSON reader's
    std::string contentType = "application/json";
  };
  // A proxy's or portal's page, named as such rather than as broken JSON.
  const std::string html = "onverwacht antwoord: HTML in plaats van JSON (HTTP 200 van " +
                           service_.url().substr(std::string("http://").size()) + ")";
  // A 200 status with an HTML content type is named as HTML even when the body would parse as a
  // valid feed.
  const std::vector<feedCase> cases = {
      {404, feedWith(kNewer), "HTTP 404 bij ophalen latest.json"},
      {204, "", "HTTP 204 bij ophalen latest.json"},
      {500, feedWith(kNewer), "HTTP 500 bij ophalen latest.json"},
      {200, R"({"downloads":{}})", "geen versie in latest.json"},
      {200, R"({"version":""})", "geen versie in latest.json"},
      {200, R"({"version":null})", "geen versie in latest.json"},
      {200, "null", "geen versie in latest.json"},
      {200, R"({"version":2})",
       R"(latest.json: "version" heeft het verkeerde type (number in plaats van string))"},
      {200, R"({"version":"v9","downloads":["x"]})",
       R"(latest.json: "downloads" heeft het verkeerde type (array in plaats van object))"},
      {200, R"(["v9"])",
       "latest.json: het document heeft het verkeerde type (array in plaats van object)"},
      {200, "<html>niet gevonden</html>", html},
      {200, "\n  <!DOCTYPE html>\n<title>Inloggen</title>", html, "text/plain"},
      {200, R"({"version":"v99.0.0"})", html, "text/html; charset=utf-8"},
      {200, "", ""},
      // The object does not end within the bytes that are read.
      {200, R"({"version":"v99.0.0",)" + bigGap + R"("base_url":"x"})", ""},
      {200, std::string(20000, '[') + std::string(20000, ']'), ""},
      {200, R"({"version":")" + std::string(100000, 'x'), ""},
  };
  // Each body is tried both with and without --check, so both paths share the same feed checks.
  for (const feedCase& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    serveFeed(c.body, c.status, c.contentType);
    // Both runs use the feed that was last set up, one without --check and one with it.
    for (const RunResult& r : {update(), update({"--check"})}) {
      EXPECT_EQ(r.out, "");
      const std::string prefix = "fout: kon laatste versie niet ophalen: ";
      // Empty message: the JSON reader's own wording, which must still be one short line after the
      // fixed prefix.
      if (c.message.empty()) {
        EXPECT_TRUE(r.err.starts_with(prefix) && r.err.size() > prefix.size() + 1) << r.err;
        // The only newline is the last character, so the error takes one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_LE(r.err.size(), 250u) << "a short line: " << r.err;
      } else {
        EXPECT_EQ(r.err, prefix + c.message + "\n");
      }
      EXPECT_EQ(r.status, 1);
    }
  }
  // After seventeen cases, each run twice, the program file must still be the one placed at the
  // start.
  expectUntouched();
}

// Only a leading JSON value within the first 65536 bytes is read; bytes after that value or past
// that limit are never parsed.
TEST_F(Update, OnlyTheFirstJSONValueAndTheFirst64KiBCount) {
  skipForDevBuild();
  // Ends early within a body far longer than what is read; the rest is never looked at.
  serveFeed(feedWith("v0.0.1") + std::string(70000, 'x'));
  RunResult r = update();
  EXPECT_EQ(r.out, versionLines("v0.0.1") + "Je hebt al de laatste versie.\n");
  EXPECT_EQ(r.status, 0) << r.err;

  // The object ends in exactly the last byte that is read.
  std::string exact = feedWith("v0.0.2", R"("base_url":")");
  // feedWith closes the object right after the opened "base_url" string, so that "}" lands inside
  // the string; the filler and the final "} then make the real end the last byte: 33 + 65501 + 2 =
  // 65536 bytes.
  exact += std::string(0x10000 - exact.size() - 2, 'y') + "\"}";
  ASSERT_EQ(exact.size(), 0x10000u);
  // Anything after the 65536 bytes is never read, so the garbage must not matter.
  serveFeed(exact + "garbage");
  r = update();
  EXPECT_EQ(r.out, versionLines("v0.0.2") + "Je hebt al de laatste versie.\n");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Without a usable download address for this platform the program builds one from the site, the
// version and the platform key.
TEST_F(Update, WithoutADownloadForThisPlatformTheSiteGivesTheFileName) {
  // The fallback has the form site + "/downloads/marvolin-cli-" + version + "-" + platform key.
  const std::string fallback = "/downloads/marvolin-cli-" + kNewer + "-" + programPlatformKey();
  serveProgram(fallback);
  // Five ways to lack an address: no downloads, null, only another platform, an empty string, and
  // null with a base_url that must not be used for the fallback.
  const std::vector<std::string> feeds = {
      feedWith(kNewer),
      feedWith(kNewer, R"("downloads":null)"),
      feedWith(kNewer, R"("downloads":{"plan9-mips":"http://elders/x"})"),
      feedWith(kNewer, downloadsFor("")),
      feedWith(kNewer, R"("base_url":"http://elders","downloads":{")" + programPlatformKey() +
                           R"(":null})"),
  };
  for (const std::string& feed : feeds) {
    // The site may end in any number of slashes; the fallback path must still join it with a
    // single one.
    for (const std::string slashes : {"", "/", "///"}) {
      SCOPED_TRACE(feed + " site ending in \"" + slashes + "\"");
      // The previous iteration installed the fake release, so each run starts again from the real
      // program.
      fs::copy_file(MARVOLIN_BINARY, program_, fs::copy_options::overwrite_existing);
      serveFeed(feed);
      // Only the requests made by this run are compared, counted from here.
      const std::size_t before = service_.requests().size();
      const RunResult r = run({"update", "--site", service_.url() + slashes});
      EXPECT_EQ(r.out,
                versionLines(kNewer) + installedLines(address(fallback), kNewProgram.size()));
      EXPECT_EQ(r.status, 0) << r.err;
      const std::vector<std::string> all = paths();
      EXPECT_EQ(
          std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
          (std::vector<std::string>{"/latest.json", fallback}));
      expectInstalled();
    }
  }
}

// Every bad download is refused after the "downloaden" line and leaves the program file as it was.
TEST_F(Update, DownloadThatIsNotANewProgramReplacesNothing) {
  const std::string from = address("/bin/new");
  // The format refusal names the executable format of this build and the platform key of the
  // program under test.
  const std::string refusedFormat = "fout: download geweigerd: het bestand is geen " +
                                    std::string(executableFormatName()) + "-programma voor " +
                                    programPlatformKey() + "; er is niets vervangen\n";
  // Each case names a reply that the fake service gives for the download.
  struct downloadCase {
    std::string name;
    Reply reply;
    std::string err;  // empty: any one-line error
  };
  // The header cases use the case names to say what the changed header bytes make the file look
  // like; each one must be refused before anything is replaced.
  const std::vector<downloadCase> cases = {
      {"missing", Reply{404, "weg"}, "fout: download mislukt: HTTP 404 (" + from + ")\n"},
      {"server error", Reply{503, ""}, "fout: download mislukt: HTTP 503 (" + from + ")\n"},
      {"an error page", Reply{200, "<!doctype html><p>Onderhoud</p>", "text/html"}, refusedFormat},
      {"too short to tell", Reply{200, "\177EL"}, refusedFormat},
      {"a bare ELF mark", Reply{200, "\177ELF"}, refusedFormat},
      {"for another processor", Reply{200, withHeaderBytes(18, "\x28\x00")}, refusedFormat},
      {"not a program but an object file", Reply{200, withHeaderBytes(16, "\x01\x00")},
       refusedFormat},
      {"program headers beyond its end", Reply{200, kNewProgram.substr(0, 100)}, refusedFormat},
      {"empty", Reply{200, ""},
       "fout: download geweigerd: het bestand is leeg; er is niets vervangen\n"},
      {"broken off", Reply::broken(kNewProgram, 100000), ""},
      {"a program that never ends", Reply::endless(kNewProgram, "application/octet-stream"),
       "fout: download geweigerd: groter dan 128 MiB; er is niets vervangen\n"},
  };
  // The feed stays the same for every case; only the reply at /bin/new changes.
  serveFeed(feedWith(kNewer, downloadsFor(from)));
  for (const downloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    service_.on("GET", "/bin/new", c.reply);
    const RunResult r = update();
    EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + from + "\n");
    // A broken-off download must fail with some other one-line error, not as an HTTP failure.
    if (c.err.empty()) {
      EXPECT_TRUE(r.err.starts_with("fout: ") && r.err.find('\n') == r.err.size() - 1) << r.err;
      // The server sent status 200, so the wording for HTTP failures would misname the cause.
      EXPECT_FALSE(r.err.starts_with("fout: download mislukt")) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.status, 1);
    expectUntouched();
  }
}

// Before replacing anything, the download is run with "version" and its output must be exactly
// "marvolin " + the announced version + newline.
TEST_F(Update, NewProgramMustAnswerWithTheAnnouncedVersion) {
  const std::string from = address("/bin/new");
  const std::string refused = "fout: download geweigerd: de nieuwe versie werkt niet: ";
  struct trialCase {
    std::string name, program, err;
  };
  // The expected errors quote the output received and the output wanted, with the newline written
  // as \n, so that a missing line end is visible.
  const std::vector<trialCase> cases = {
      {"fails", fakeRelease(1, "marvolin " + kNewer + "\n"),
       refused + "\"version\" eindigde met status 1; er is niets vervangen\n"},
      {"another version", fakeRelease(0, "marvolin v98.0.0\n"),
       refused + R"("version" gaf "marvolin v98.0.0\n" in plaats van "marvolin )" + kNewer +
           R"(\n"; er is niets vervangen)" + "\n"},
      {"no line end", fakeRelease(0, "marvolin " + kNewer),
       refused + R"("version" gaf "marvolin )" + kNewer + R"(" in plaats van "marvolin )" + kNewer +
           R"(\n"; er is niets vervangen)" + "\n"},
      {"says nothing", fileBytes(fakeReleaseProgram()),
       refused + "\"version\" eindigde met status 3; er is niets vervangen\n"},
  };
  // One feed for all cases; only the served program differs.
  serveFeed(feedWith(kNewer, downloadsFor(from)));
  for (const trialCase& c : cases) {
    SCOPED_TRACE(c.name);
    serveProgram("/bin/new", c.program);
    const RunResult r = update();
    EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + from + "\n");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    expectUntouched();
  }
}

// The update runs on a terminal while stdout goes to a pipe, so the terminal's screen shows only
// what reaches the terminal directly.
TEST_F(Update, TrialRunCannotReachTheTerminal) {
  // Run on a terminal, the program gives the new one no way to it: what that
  // writes to /dev/tty is not shown.
  const std::string program = fakeRelease(0, "marvolin " + kNewer + "\n", "tty");
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new", program);
  const TerminalRun r = runOnTerminal(world_, {"update", "--site", service_.url()}, "", "",
                                      StandardOutput::Pipe, program_);
  // Stdout still carries the normal success lines, and the size is that of this fake program.
  EXPECT_EQ(r.out, versionLines(kNewer) + installedLines(address("/bin/new"), program.size()));
  EXPECT_EQ(r.status, 0) << r.screen;
  // The test expects the word "proef" never to appear on the screen during the run.
  EXPECT_EQ(r.screen.find("proef"), std::string::npos) << r.screen;
  // The installed file is the fake program that was served.
  expectInstalled(program);
}

// The numbers a trial program wrote to `file`: its own and its child's.
std::vector<int> trialProcesses(const fs::path& file) {
  // Reads whitespace-separated numbers until the first that does not parse; an empty file gives no
  // numbers.
  std::istringstream numbers(fileBytes(file));
  std::vector<int> pids;
  for (int pid = 0; numbers >> pid;) pids.push_back(pid);
  return pids;
}

// A trial program whose child keeps running must neither make the update hang nor survive the
// update.
TEST_F(Update, TrialRunIsJudgedByItsEndAndLeavesNothingRunning) {
  // The new program leaves a child that sleeps and keeps its output open;
  // its exit status and answer decide all the same, and the child is ended.
  const fs::path pidFile = world_.root() / "trial-pids";
  // The exact line a new program must print for the trial to pass.
  const std::string answer = "marvolin " + kNewer + "\n";
  struct trialCase {
    std::string name, program, err;
  };
  const std::vector<trialCase> cases = {
      {"fails", fakeRelease(7, answer, "fork", pidFile.string()),
       "fout: download geweigerd: de nieuwe versie werkt niet: \"version\" eindigde met status 7; "
       "er is niets vervangen\n"},
      {"answers", fakeRelease(0, answer, "fork", pidFile.string()), ""},
  };
  // Only the served program differs between the two cases.
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  for (const trialCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first ensures the numbers read afterwards come from this case's trial run.
    fs::remove(pidFile);
    serveProgram("/bin/new", c.program);
    // Created before the run, since the test later waits through it for processes that outlive the
    // update.
    const OrphanCollector collector;
    const RunResult r = update();
    EXPECT_EQ(r.err, c.err);
    if (c.err.empty()) {
      EXPECT_EQ(r.out,
                versionLines(kNewer) + installedLines(address("/bin/new"), c.program.size()));
      EXPECT_EQ(r.status, 0);
      expectInstalled(c.program);
    } else {
      EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + address("/bin/new") + "\n");
      EXPECT_EQ(r.status, 1);
      expectUntouched();
    }
    // The trial program wrote two numbers: its own and its child's.
    const std::vector<int> pids = trialProcesses(pidFile);
    ASSERT_EQ(pids.size(), 2u);
    // 128 + SIGKILL (9) is 137: the child was killed with SIGKILL, in both the failing and the
    // passing case.
    EXPECT_EQ(collector.wait(pids[1]), 128 + SIGKILL) << "the child was not ended";
  }
}

// A signal during the trial run must end the new program and its child and leave the program file
// unchanged.
TEST_F(Update, InterruptedTrialRunLeavesNothingRunning) {
  const fs::path pidFile = world_.root() / "trial-pids";
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  // In "stay" mode the trial program writes the pid file and keeps running, so the test can signal
  // the update while the trial runs.
  serveProgram("/bin/new", fakeRelease(0, "marvolin " + kNewer + "\n", "stay", pidFile.string()));
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    fs::remove(pidFile);
    const OrphanCollector collector;
    BackgroundRun running(program_, {"update", "--site", service_.url()}, world_.env());
    // Wait until the new program runs and has started its child.
    bool trying = false;
    // Polls at most 3000 times with 10 ms sleeps, about 30 seconds, for the pid file to appear.
    for (int i = 0; i < 3000 && !trying; ++i) {
      trying = fs::exists(pidFile);
      if (!trying) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(trying) << "the trial run never started";
    // 128 plus the signal number, e.g. 143 for SIGTERM (15): the update ended by that signal.
    EXPECT_EQ(running.stop(signalNumber), 128 + signalNumber);
    // The program went without collecting the new one: both are adopted.
    for (const int pid : trialProcesses(pidFile)) {
      EXPECT_EQ(collector.wait(pid), 128 + SIGKILL) << pid << " was not ended";
    }
    expectUntouched();
  }
}

// The file that started the program must still be the same file when the update would replace it,
// or nothing is downloaded.
TEST_F(Update, ProgramFileRemovedOrReplacedSinceTheStartIsNotUpdated) {
  // The file changes while the feed is on its way.
  const std::string feed = feedWith(kNewer, downloadsFor(address("/bin/new")));
  // Served so a download would succeed; the request count shows it is never asked for.
  serveProgram("/bin/new");
  struct changeCase {
    std::string name;
    std::function<void()> change;
  };
  // A copy with the same bytes is refused too, so the check does not rest on the content alone.
  const std::vector<changeCase> cases = {
      {"removed", [this] { fs::remove(program_); }},
      {"replaced by a copy",
       [this] {
         fs::copy_file(MARVOLIN_BINARY, binDir_ / "copy");
         fs::rename(binDir_ / "copy", program_);
       }},
  };
  for (const changeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The "removed" case deletes the program, so each case puts a fresh copy back first.
    fs::copy_file(MARVOLIN_BINARY, program_, fs::copy_options::overwrite_existing);
    service_.on("GET", "/latest.json",
                Reply{200, "", "", {}, [&](const httplib::Request&, httplib::Response& res) {
                        c.change();
                        res.set_content(feed, "application/json");
                      }});
    const std::size_t before = service_.requests().size();
    const RunResult r = update();
    // The feed was read, so the version lines appear, and then the run stops.
    EXPECT_EQ(r.out, versionLines(kNewer));
    EXPECT_EQ(r.err,
              "fout: kan niet bijwerken: het programmabestand is verplaatst of vervangen sinds de "
              "start; start marvolin opnieuw\n");
    EXPECT_EQ(r.status, 1);
    // One request more than before this run: the feed, and no download.
    EXPECT_EQ(service_.requests().size(), before + 1) << "only the feed was fetched";
    // The refusal leaves no temporary file in bin/.
    EXPECT_EQ(leftovers(), std::set<std::string>{});
  }
}

// A string where an object is expected for sha256 does not stop --check, only the install, and
// that before the download.
TEST_F(Update, ChecksumOfTheWrongTypeStopsOnlyTheInstall) {
  const std::string from = address("/bin/new");
  serveFeed(feedWith(kNewer, downloadsFor(from) + R"(,"sha256":"abc")"));
  serveProgram("/bin/new");

  RunResult r = update({"--check"});
  EXPECT_EQ(r.out, versionLines(kNewer) + "Er is een nieuwe versie beschikbaar: " + kNewer + "\n");
  EXPECT_EQ(r.status, 0) << r.err;

  r = update();
  EXPECT_EQ(r.out, versionLines(kNewer));
  EXPECT_EQ(r.err,
            "fout: kan download niet controleren: latest.json: \"sha256\" heeft het verkeerde type "
            "(string in plaats van object); er is niets vervangen\n");
  EXPECT_EQ(r.status, 1);
  // Two feed requests, one per run, and no download.
  EXPECT_EQ(paths(), (std::vector<std::string>{"/latest.json", "/latest.json"}));
  expectUntouched();
}

// A checksum published for this platform must equal the SHA-256 of the download; only this
// platform's entry is consulted.
TEST_F(Update, PublishedChecksumMustMatch) {
  const std::string key = programPlatformKey();
  const std::string from = address("/bin/new");
  serveProgram("/bin/new");
  // The hash of other bytes, which the download can never match.
  const std::string wrong = sha256Hex("iets anders");
  serveFeed(
      feedWith(kNewer, downloadsFor(from) + R"(,"sha256":{")" + key + R"(":")" + wrong + "\"}"));
  // The mismatch message shows both hashes, the computed one first.
  RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + from + "\n");
  EXPECT_EQ(r.err, "fout: download geweigerd: SHA-256 " + sha256Hex(kNewProgram) +
                       " komt niet overeen met " + wrong +
                       " uit latest.json; er is niets vervangen\n");
  EXPECT_EQ(r.status, 1);
  expectUntouched();

  // A checksum for another platform does not concern this one.
  serveFeed(feedWith(kNewer, downloadsFor(from) + R"(,"sha256":{"plan9-mips":")" + wrong +
                                 R"(","x":")" + sha256Hex(kNewProgram) + "\"}"));
  // No entry for this platform's key, so no checksum applies and the install goes ahead.
  r = update();
  EXPECT_EQ(r.status, 0) << r.err;
  expectInstalled();

  // The previous run installed the fake release, so the real program is put back for the last run.
  fs::copy_file(MARVOLIN_BINARY, program_, fs::copy_options::overwrite_existing);
  serveFeed(feedWith(kNewer, downloadsFor(from) + R"(,"sha256":{")" + key + R"(":")" +
                                 sha256Hex(kNewProgram) + "\"}"));
  // The matching checksum lets the download through.
  r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + installedLines(from, kNewProgram.size()));
  EXPECT_EQ(r.status, 0) << r.err;
  expectInstalled();
}

// An unwritable program folder is found before the download, so nothing is fetched.
TEST_F(Update, FolderThatCannotBeWrittenFailsBeforeTheDownload) {
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");
  cleanup undo;
  // As root the folder is made immutable; otherwise its write bits are removed. Where neither
  // works the test is skipped.
  if (!makeUnchangeable(binDir_, undo)) GTEST_SKIP() << "cannot make a folder read-only here";

  const RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer));
  // The message names the resolved folder of the program and ends with the system's reason, so
  // only the start is compared.
  const std::string prefix =
      "fout: kan niet schrijven in " + target_.parent_path().string() + " (rechten?): ";
  EXPECT_TRUE(r.err.starts_with(prefix)) << r.err;
  EXPECT_EQ(r.status, 1);
  // Only the feed was fetched.
  EXPECT_EQ(paths(), std::vector<std::string>{"/latest.json"});
  expectUntouched();
}

// The old program must be moved aside to ".old" first; when that fails, the new program is not put
// in place either.
TEST_F(Update, ProgramThatCannotBeKeptAsideStaysInPlace) {
  // Something that cannot be removed is in the way of the ".old" copy.
  world_.writeFile(binDir_ / "marvolin.old" / "vast", "");
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");

  const RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + address("/bin/new") + "\n");
  // The failure is named as moving the current binary, with the system's reason after it.
  EXPECT_TRUE(r.err.starts_with("fout: kan huidige binary niet verplaatsen: ")) << r.err;
  EXPECT_EQ(r.status, 1);
  // The program is unchanged, and the folder in the way is the only thing beside it.
  EXPECT_EQ(world_.readFile(program_), original_);
  EXPECT_EQ(leftovers(), std::set<std::string>{"marvolin.old"});
  // The file in the way is left where it was.
  EXPECT_TRUE(fs::exists(binDir_ / "marvolin.old" / "vast"));
}

// When the new file cannot take the program's place, the old program stays and nothing else is
// left.
TEST_F(Update, NewProgramThatCannotBePutInPlaceLeavesTheOldOne) {
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");
  cleanup undo;
  // makeUnchangeable refuses a file for a plain user anyway; as root it sets the immutable flag on
  // the program itself.
  if (::geteuid() != 0 || !makeUnchangeable(program_, undo)) {
    GTEST_SKIP() << "needs root to make the program's file immutable";
  }

  const RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + address("/bin/new") + "\n");
  // The download and trial passed; only the final step failed.
  EXPECT_TRUE(r.err.starts_with("fout: kan nieuwe binary niet plaatsen: ")) << r.err;
  EXPECT_EQ(r.status, 1);
  expectUntouched();
}

// Both command names share one flag set, and --help as well as an unknown flag are errors with
// status 1.
TEST_F(Update, HelpAndUnknownOptionsAreCommandErrors) {
  // The listing shows flags with one dash and the default site quoted, in the layout the
  // expectations give.
  const std::string listing =
      "  -check\n"
      "    \talleen controleren op een nieuwe versie, niet installeren\n"
      "  -site string\n"
      "    \tbasis-URL van de downloadsite (default " +
      quote(marvolin::downloadSite) + ")\n";
  for (const std::string word : {"update", "self-update"}) {
    SCOPED_TRACE(word);
    // Help goes to stderr, followed by the error line, and exits 1.
    RunResult r = run({word, "--help"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Flags voor 'marvolin update':\n" + listing + "fout: flag: help requested\n");
    EXPECT_EQ(r.status, 1);

    // An unknown flag is reported first, then the listing, then the error line.
    r = run({word, "--json"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "flag provided but not defined: -json\nFlags voor 'marvolin update':\n" +
                         listing + "fout: flag provided but not defined: -json\n");
    EXPECT_EQ(r.status, 1);
  }
  // Neither help nor an unknown flag fetches anything.
  EXPECT_TRUE(service_.requests().empty());
}

// With an https site the download address must be https too; a plain http or ftp address is
// refused.
TEST_F(Update, HttpsSiteInstallsOnlyOverHttps) {
  TlsSite site(world_.root());
  // The Linux build trusts the test site's certificate through SSL_CERT_FILE.
  world_.setEnv("SSL_CERT_FILE", site.certFile().string());
  site.on("/bin/new", kNewProgram);
  // The plain http copy is served so a wrong fetch would show up in service_.requests().
  serveProgram("/bin/new");

  // A plain http address under an https site is refused before anything is fetched from it.
  for (const std::string& from : {address("/bin/new"), "ftp://127.0.0.1/bin/new"s}) {
    SCOPED_TRACE(from);
    site.on("/latest.json", feedWith(kNewer, downloadsFor(from)));
    // The refusal comes right after the version lines, without a download line.
    const RunResult r = run({"update", "--site", site.url()});
    EXPECT_EQ(r.out, versionLines(kNewer));
    EXPECT_EQ(r.err, "fout: downloadadres geweigerd, alleen https is toegestaan: " + from + "\n");
    EXPECT_EQ(r.status, 1);
    expectUntouched();
  }
  // Neither refused address was fetched.
  EXPECT_TRUE(service_.requests().empty());

  const std::string from = site.url() + "/bin/new";
  site.on("/latest.json", feedWith(kNewer, downloadsFor(from)));
  // With an https address the install succeeds, also with a trailing slash on the site.
  const RunResult r = run({"update", "--site", site.url() + "/"});
  EXPECT_EQ(r.out, versionLines(kNewer) + installedLines(from, kNewProgram.size()));
  EXPECT_EQ(r.status, 0) << r.err;
  expectInstalled();
}

// A redirect from the https download to plain http is not followed.
TEST_F(Update, HttpsDownloadIsNotFollowedToPlainHttp) {
  TlsSite site(world_.root());
  world_.setEnv("SSL_CERT_FILE", site.certFile().string());
  serveProgram("/bin/new");
  // The https site answers /bin/moved with a redirect to the fake plain http service.
  site.redirect("/bin/moved", address("/bin/new"));
  const std::string from = site.url() + "/bin/moved";
  site.on("/latest.json", feedWith(kNewer, downloadsFor(from)));

  const RunResult r = run({"update", "--site", site.url()});
  EXPECT_EQ(r.out, versionLines(kNewer) + "downloaden: " + from + "\n");
  EXPECT_TRUE(r.err.starts_with("fout: ")) << r.err;
  EXPECT_EQ(r.status, 1);
  expectUntouched();
  // The plain service got no request, so the redirect was never followed.
  EXPECT_TRUE(service_.requests().empty());
}

// The feed's redirect to plain http is not followed either, with or without --check.
TEST_F(Update, HttpsFeedIsNotFollowedToPlainHttp) {
  TlsSite site(world_.root());
  world_.setEnv("SSL_CERT_FILE", site.certFile().string());
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));
  serveProgram("/bin/new");
  // The plain service holds a valid feed and program, so only following the redirect could make a
  // run pass.
  site.redirect("/latest.json", address("/latest.json"));

  for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--check"}}) {
    std::vector<std::string> args{"update", "--site", site.url()};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("fout: kon laatste versie niet ophalen: ")) << r.err;
    EXPECT_EQ(r.status, 1);
  }
  // The plain service was never reached.
  EXPECT_TRUE(service_.requests().empty());
  expectUntouched();
}

// A plain http site still allows only http and https addresses; the refusal quotes at most 80
// bytes of the address and then an ellipsis.
TEST_F(Update, PlainHttpSiteStillRefusesOtherSchemes) {
  // The feed's address is quoted up to 80 bytes.
  const std::string longPath = "file:///" + std::string(200, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"file:///etc/passwd", "file:///etc/passwd"},
      {longPath, longPath.substr(0, 80) + "\u2026"},
  };
  for (const auto& [from, shown] : cases) {
    serveFeed(feedWith(kNewer, downloadsFor(from)));
    const RunResult r = update();
    EXPECT_EQ(r.out, versionLines(kNewer));
    EXPECT_EQ(r.err,
              "fout: downloadadres geweigerd, alleen http(s) is toegestaan: " + shown + "\n");
    EXPECT_EQ(r.status, 1);
    expectUntouched();
  }
}

// Run in this process with the version given: only "--check", so that this
// test program is never replaced.
TEST(UpdateCommand, BuildWithoutReleaseVersionTakesAnyFeedVersion) {
  // Runs in this process, with a service of its own instead of the fixture's.
  FakeService service;
  // With the running version "dev", every feed version counts as new, even an older one or "dev"
  // itself.
  for (const std::string latest : {"v0.0.1", "dev", "v99.0.0"}) {
    SCOPED_TRACE(latest);
    service.json("GET", "/latest.json", feedWith(latest));
    const std::vector<std::string> args{"--site", service.url(), "--check"};
    // Collects what runUpdate writes to stdout and stderr; finish returns both.
    capturedStreams streams;
    std::string problem;
    try {
      // Any Error is caught, so a failing case shows its message instead of ending the test.
      runUpdate(args, "dev");
    } catch (const Error& e) {
      problem = e.message();
    }
    const auto [out, err] = streams.finish();
    EXPECT_EQ(problem, "");
    EXPECT_EQ(out, "huidige versie : dev\nlaatste versie : " + latest +
                       "\nEr is een nieuwe versie beschikbaar: " + latest + "\n");
    EXPECT_EQ(err, "");
  }
}

// A build without a release key accepts a feed whose "signatures" is not even an object, which a
// signed build refuses.
TEST_F(Update, UnsignedBuildIgnoresSignatures) {
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new")) + R"(,"signatures":"geen")"));
  serveProgram("/bin/new");
  const RunResult r = update();
  EXPECT_EQ(r.status, 0) << r.err;
  expectInstalled();
}

// Releases signed with Ed25519, for a program that pins the tests' release key.
using evpKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Reads the tests' private release key; a missing file throws, while unreadable PEM yields a null
// key, which callers check.
evpKey releaseTestKey() {
  std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(releaseTestKeyFile().c_str(), "r"),
                                                     std::fclose);
  if (!file) throw std::runtime_error("no release test key");
  return {PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free};
}

// The base64 Ed25519 signature of `bytes` by `key`.
std::string signatureOf(const std::string& bytes, EVP_PKEY* key) {
  // Ed25519 signs in one pass: the digest in DigestSignInit is null and DigestSign takes the whole
  // message at once.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  // An Ed25519 signature is 64 bytes; `size` receives the length actually written.
  unsigned char signature[64];
  std::size_t size = sizeof signature;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
    // Any failing step throws, so a test never gets an empty signature.
    throw std::runtime_error("signing failed");
  }
  // Base64 text, as the feed carries it.
  return base64(std::string_view(reinterpret_cast<const char*>(signature), size));
}

// The same tests against a build that pins the tests' release key and demands a valid signature.
class SignedUpdate : public Update {
 protected:
  void SetUp() override {
    // Under a launcher, the Windows build's signed program: a Windows
    // program's file ends in ".exe".
    placeProgram(signedProgramUnderTest(), underLauncher() ? "marvolin.exe" : "marvolin");
    // Every signed case serves the same program at /bin/new.
    serveProgram("/bin/new");
  }

  // The feed of kNewer with `signatures` ("" for none) beside the download,
  // and the download's SHA-256 `hash` unless empty.
  std::string feedSignedWith(const std::string& signatures, const std::string& hash = "") const {
    // Both optional members follow downloads: the signatures as raw JSON and the checksum as an
    // object for this platform.
    return feedWith(kNewer, downloadsFor(address("/bin/new")) +
                                (signatures.empty() ? "" : ",\"signatures\":" + signatures) +
                                (hash.empty() ? "" : ",\"sha256\":" + forThisPlatform(hash)));
  }
  // A JSON object with one entry, this platform's key, used for both signatures and checksums.
  static std::string forThisPlatform(const std::string& signature) {
    return "{\"" + programPlatformKey() + "\":\"" + signature + "\"}";
  }
};

TEST_F(SignedUpdate, OnlyAGoodSignatureByThePinnedKeyInstalls) {
  const evpKey key = releaseTestKey();
  // A freshly generated Ed25519 key, which the build under test cannot know.
  const evpKey otherKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  // Both keys must exist before any signature is made.
  ASSERT_TRUE(key && otherKey);
  const std::string from = address("/bin/new");
  const std::string refused = "fout: download geweigerd: ";
  const std::string nothing = "; er is niets vervangen\n";
  const std::string platform = programPlatformKey();
  // A valid signature of the served program by the pinned key, keyed for this platform.
  const std::string good = forThisPlatform(signatureOf(kNewProgram, key.get()));
  const std::string otherHash = sha256Hex("iets anders");
  struct signatureCase {
    std::string name, signatures;
    bool downloads;  // whether it gets as far as the download
    std::string err;
    std::string sha256 = "";
  };
  // The first five cases fail on the feed alone; the last three download the program before they
  // are refused.
  const std::vector<signatureCase> cases = {
      {"none", "", false,
       refused + "latest.json heeft geen handtekening voor " + platform + nothing},
      {"none for this platform", R"({"plan9-mips":")" + signatureOf(kNewProgram, key.get()) + "\"}",
       false, refused + "latest.json heeft geen handtekening voor " + platform + nothing},
      {"not base64", forThisPlatform("niet-base64!"), false,
       refused + "de handtekening voor " + platform +
           " in latest.json is geen base64 van 64 bytes" + nothing},
      {"too short", forThisPlatform(base64("kort")), false,
       refused + "de handtekening voor " + platform +
           " in latest.json is geen base64 van 64 bytes" + nothing},
      {"not an object", R"("handtekening")", false,
       "fout: kan download niet controleren: latest.json: \"signatures\" heeft het verkeerde type "
       "(string in plaats van object)" +
           nothing},
      {"by another key", forThisPlatform(signatureOf(kNewProgram, otherKey.get())), true,
       refused + "de handtekening in latest.json klopt niet met de releasesleutel van deze build" +
           nothing},
      {"over other bytes", forThisPlatform(signatureOf(kNewProgram + "x", key.get())), true,
       refused + "de handtekening in latest.json klopt niet met de releasesleutel van deze build" +
           nothing},
      // The checksum is checked too, and first.
      {"good, with another SHA-256", good, true,
       refused + "SHA-256 " + sha256Hex(kNewProgram) + " komt niet overeen met " + otherHash +
           " uit latest.json" + nothing,
       otherHash},
  };
  // Each case serves a new feed and expects the program unchanged.
  for (const signatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    serveFeed(feedSignedWith(c.signatures, c.sha256));
    const RunResult r = update();
    // Only cases that get as far as the download print the download line.
    EXPECT_EQ(r.out, versionLines(kNewer) + (c.downloads ? "downloaden: " + from + "\n" : ""));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 1);
    expectUntouched();
  }
  // Eight feed requests and three downloads make eleven, the number of cases plus three.
  EXPECT_EQ(paths().size(), cases.size() + 3) << "only the last three downloaded the program";

  // A good signature and the matching checksum together let the install through.
  serveFeed(feedSignedWith(good, sha256Hex(kNewProgram)));
  const RunResult r = update();
  EXPECT_EQ(r.out, versionLines(kNewer) + installedLines(from, kNewProgram.size()));
  EXPECT_EQ(r.status, 0) << r.err;
  expectInstalled();
  // The replaced program now answers with the new version.
  const RunResult after = run({"version"});
  EXPECT_EQ(after.out, "marvolin " + kNewer + "\n");
  EXPECT_EQ(after.status, 0);
}

// Each signal during a stalled download ends the run, and the half-written temporary file is
// removed.
TEST_F(Update, InterruptedDownloadLeavesNothingBehind) {
  // Half the program, then the answer stays open until the test is done.
  const std::string half = kNewProgram.substr(0, kNewProgram.size() / 2);
  // Shared between the handler and its content provider; set to true, it ends the stalled answer.
  auto done = std::make_shared<std::atomic<bool>>(false);
  service_.on("GET", "/bin/new",
              Reply{200, "", "", {}, [half, done](const httplib::Request&, httplib::Response& res) {
                      // The announced length is the full program, so the client keeps waiting
                      // after the first half.
                      res.set_content_provider(
                          kNewProgram.size(), "application/octet-stream",
                          [half, done](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                            // The first call sends half; later calls sleep 20 ms and keep the
                            // answer open while `done` is false.
                            if (offset == 0) return sink.write(half.data(), half.size());
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                            return !done->load();
                          });
                    }});
  serveFeed(feedWith(kNewer, downloadsFor(address("/bin/new"))));

  // Each signal the program is expected to handle during the download.
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    // Reset so the previous signal's release does not end this run's stalled answer.
    done->store(false);
    BackgroundRun running(program_, {"update", "--site", service_.url()}, world_.env());
    // Wait until the new program is being written beside the old one.
    bool writing = false;
    // Polls up to about 30 seconds for a temporary ".marvolin-update-" file holding exactly the
    // first half.
    for (int i = 0; i < 3000 && !writing; ++i) {
      for (const std::string& name : leftovers()) {
        writing = writing || (name.starts_with(".marvolin-update-") &&
                              fs::file_size(binDir_ / name) == half.size());
      }
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(writing) << "the download never started";
    // The run ends with 128 plus the signal number.
    EXPECT_EQ(running.stop(signalNumber), 128 + signalNumber);
    // Releases the stalled answer so the server does not wait on a gone client.
    done->store(true);
    // The temporary file must be gone and the program unchanged.
    expectUntouched();
  }
}

}  // namespace
}  // namespace marvolin::test
