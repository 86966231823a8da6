// The once-a-day update notice, run in this process with the site, the clock
// and the program's version given, against a fake download site.
#include "update/notice.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "harness/capture.h"
#include "harness/fake_service.h"
#include "harness/process.h"
#include "settings/config_file.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// Fixed clock value handed to the notice, so every day boundary below is exact.
constexpr std::int64_t kNow = 1800000000;
constexpr std::int64_t kDay = 86400;
// The version the notice compares against, as the running program would report it.
const std::string kOwn = "v0.1.0";

std::string readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

class Notice : public ::testing::Test {
 protected:
  // mkdtemp needs the trailing XXXXXX and replaces it in place in the buffer. XDG_CONFIG_HOME is
  // pointed into the new folder, so the settings file is at root/config/marvolin/config.json.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "marvolin-notice-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    root_ = pattern;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    fs::create_directories(settingsFile().parent_path());
  }

  // Restores XDG_CONFIG_HOME as it was, or unsets it if it was unset, so later tests in the
  // process see the old value.
  void TearDown() override {
    if (oldConfigHome_) {
      ::setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(root_);
  }

  fs::path settingsFile() const { return root_ / "config" / "marvolin" / "config.json"; }
  void writeSettings(const std::string& content) const {
    // Truncates and writes raw bytes, so tests can also store content that is not valid settings.
    std::ofstream(settingsFile(), std::ios::binary | std::ios::trunc) << content;
  }
  std::string settings() const { return readWhole(settingsFile()); }

  struct output {
    std::string out, err;
  };
  // Runs the notice in this process with a clock frozen at now. The site defaults to the fake
  // service's address. Both standard streams are captured for the duration of the call.
  output notify(std::int64_t now, std::string_view own = kOwn,
                std::optional<std::string> site = std::nullopt) {
    const std::string siteAddress = site.value_or(service_.url());
    capturedStreams streams;
    maybeNotifyUpdate(noticeSetup{siteAddress, [now] { return now; }, own});
    auto [out, err] = streams.finish();
    return {out, err};
  }

  void serveFeed(const std::string& version) {
    service_.json("GET", "/latest.json", R"({"version":")" + version + R"("})");
  }
  // Counts every request the fake service got. Tests compare before and after values because
  // earlier cases in a loop also count.
  std::size_t feedReads() const { return service_.requests().size(); }

  static std::string noticeText(const std::string& latest) {
    return "\n\u2192 Er is een nieuwe versie beschikbaar: " + latest + " (jij hebt " + kOwn +
           "). Werk bij met: marvolin update\n";
  }

  // A settings record with the two notice fields set. The mailbox makes it visible whether other
  // members survive a rewrite.
  static Config record(std::int64_t check, std::string latest, std::string mailbox = "ZKWT") {
    Config c;
    c.Mailbox = std::move(mailbox);
    c.LastUpdateCheck = check;
    c.LatestVersion = std::move(latest);
    return c;
  }

  fs::path root_;
  std::optional<std::string> oldConfigHome_;
  FakeService service_;
};

TEST_F(Notice, ReadsTheFeedOnlyWhenADayHasPassed) {
  serveFeed("v0.0.9");
  struct dayCase {
    std::string name;
    std::optional<std::int64_t> lastCheck;  // none: the file has no "last_update_check"
    bool reads;
  };
  // A day has passed when now - last >= 86400. Clocks in the future never trigger a read. The
  // minimum int64 case checks that the subtraction has no overflow effect.
  const std::vector<dayCase> cases = {
      {"a second short of a day", kNow - (kDay - 1), false},
      {"exactly a day", kNow - kDay, true},
      {"long ago", 1, true},
      {"never", std::nullopt, true},
      {"the oldest time there is", std::numeric_limits<std::int64_t>::min(), true},
      {"in the future", kNow + 10, false},
      {"far in the future", std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const dayCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases start with the older "v0.0.1" stored, and the feed offers "v0.0.9". Neither is
    // newer than v0.1.0, so nothing is printed either way.
    const Config before = record(c.lastCheck.value_or(0), "v0.0.1");
    writeSettings(encodeConfig(before));
    const std::size_t readsBefore = feedReads();

    const output o = notify(kNow);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(feedReads() - readsBefore, c.reads ? 1u : 0u);
    // After a read, the check time becomes now and the stored version becomes the feed's. Without
    // a read, the file stays byte-identical.
    EXPECT_EQ(settings(), encodeConfig(c.reads ? record(kNow, "v0.0.9") : before));
  }
  // The feed is fetched without credentials and without a User-Agent header.
  for (const RecordedRequest& r : service_.requests()) {
    EXPECT_EQ(r.target, "/latest.json");
    EXPECT_FALSE(r.hasHeader("Authorization"));
    EXPECT_FALSE(r.hasHeader("User-Agent"));
  }
}

TEST_F(Notice, FailedReadKeepsTheVersionAndWaitsAnotherDay) {
  struct failureCase {
    std::string name;
    std::function<void()> serve;
    std::optional<std::string> site;
  };
  // Failures covered: a missing feed, a 500 even with a valid body, a non-JSON body, JSON without
  // a version, a closed port, and text that is no URL at all.
  const std::vector<failureCase> cases = {
      {"missing feed", [] {}, std::nullopt},
      {"server error",
       [this] { service_.json("GET", "/latest.json", R"({"version":"v9.0.0"})", 500); },
       std::nullopt},
      {"not JSON", [this] { service_.json("GET", "/latest.json", "<html>"); }, std::nullopt},
      {"no version", [this] { service_.json("GET", "/latest.json", "{}"); }, std::nullopt},
      {"nobody listening", [] {}, "http://127.0.0.1:1"},
      {"not an address", [] {}, "geen adres"},
  };
  for (const failureCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    // The check is two days old, so each case does try the feed.
    Config before = record(kNow - 2 * kDay, "v0.0.5");
    before.APIKey = "sleutel";
    writeSettings(encodeConfig(before));

    const output o = notify(kNow, kOwn, c.site);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // A failed read still sets the check time to now. The stored version and the API key stay as
    // they were.
    Config after = before;
    after.LastUpdateCheck = kNow;
    EXPECT_EQ(settings(), encodeConfig(after));

    // The next command within the day does not try again.
    const std::size_t reads = feedReads();
    // One second short of a day after the failed check.
    EXPECT_EQ(notify(kNow + kDay - 1, kOwn, c.site).err, "");
    EXPECT_EQ(feedReads(), reads);
  }
}

TEST_F(Notice, NewerVersionIsAnnouncedOnStandardErrorAfterEveryCommand) {
  // Remembered from an earlier read: told without reading again.
  writeSettings(encodeConfig(record(kNow - 5, "v1.2.0")));
  for (int run = 0; run < 2; ++run) {
    const output o = notify(kNow);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, noticeText("v1.2.0"));
  }
  EXPECT_EQ(feedReads(), 0u);
  // Announcing does not rewrite the settings.
  EXPECT_EQ(settings(), encodeConfig(record(kNow - 5, "v1.2.0")));

  // Just read from the feed.
  serveFeed("v0.2.0");
  // Exactly a day old, so the feed is read. The new version is both stored and announced in the
  // same run.
  writeSettings(encodeConfig(record(kNow - kDay, "v0.0.1")));
  const output o = notify(kNow);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, noticeText("v0.2.0"));
  EXPECT_EQ(settings(), encodeConfig(record(kNow, "v0.2.0")));
}

TEST_F(Notice, ControlCharactersInTheVersionAreShownHarmlessly) {
  // The JSON escapes decode to ESC and a newline. The notice shows them in caret form, ^[ and ^J,
  // so the terminal never receives them raw.
  serveFeed(R"(v1.0.0\u001b[2J\n)");
  writeSettings(encodeConfig(record(kNow - kDay, "")));
  EXPECT_EQ(notify(kNow).err, noticeText("v1.0.0^[[2J^J"));
  // Remembered exactly as the feed gave it.
  EXPECT_EQ(settings(), encodeConfig(record(kNow, "v1.0.0\x1B[2J\n")));
  // A second run uses the stored raw value and shows it the same way.
  EXPECT_EQ(notify(kNow).err, noticeText("v1.0.0^[[2J^J"));
}

TEST_F(Notice, ChecksumsOfTheWrongTypeDoNotStopTheNotice) {
  // sha256 and signatures have unexpected types. Only "version" matters for the notice.
  service_.json("GET", "/latest.json", R"({"version":"v0.3.0","sha256":"abc","signatures":[1]})");
  writeSettings(encodeConfig(record(kNow - kDay, "")));
  const output o = notify(kNow);
  EXPECT_EQ(o.err, noticeText("v0.3.0"));
  EXPECT_EQ(settings(), encodeConfig(record(kNow, "v0.3.0")));
}

TEST_F(Notice, VersionThatIsNotNewerIsNotAnnounced) {
  // Not newer than v0.1.0: empty, equal, without a "v", older, a pre-release of the same version,
  // and an uppercase "V". The check time is now, so the feed is not read.
  for (const std::string latest : {"", "v0.1.0", "0.1", "v0.0.9", "v0.1.0-rc1", "V9.0.0"}) {
    SCOPED_TRACE(latest);
    writeSettings(encodeConfig(record(kNow, latest)));
    const output o = notify(kNow);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(Notice, FirstRunWithoutSettingsCreatesThem) {
  // Removes the whole settings folder, so the notice has to create it.
  fs::remove_all(settingsFile().parent_path());
  serveFeed("v0.3.0");
  const output o = notify(kNow);
  EXPECT_EQ(o.err, noticeText("v0.3.0"));
  // The new file holds only the notice fields, with an empty mailbox.
  EXPECT_EQ(settings(), encodeConfig(record(kNow, "v0.3.0", "")));
}

TEST_F(Notice, SettingsThatCannotBeWrittenStaySilent) {
  // A file where the settings folder should be: reading finds nothing, writing fails.
  fs::remove_all(settingsFile().parent_path());
  // A plain file named like the settings folder.
  std::ofstream(settingsFile().parent_path()) << "geen map";
  serveFeed("v0.3.0");
  const output o = notify(kNow);
  EXPECT_EQ(o.out, "");
  // The notice is still shown even though saving it fails.
  EXPECT_EQ(o.err, noticeText("v0.3.0"));
  EXPECT_EQ(readWhole(settingsFile().parent_path()), "geen map");
}

TEST_F(Notice, DamagedSettingsAreNeitherWrittenNorUsedToReadTheFeed) {
  serveFeed("v9.0.0");
  // Content that is not a settings object: plain text, null, an array, a string, an unterminated
  // object, and 20000 levels of nested brackets.
  for (const std::string& content :
       std::vector<std::string>{"geen json", "null", "[1]", "\"v9\"", R"({"latest_version":"v9")",
                                std::string(20000, '[') + std::string(20000, ']')}) {
    SCOPED_TRACE(content.substr(0, 40));
    writeSettings(content);
    const output o = notify(kNow);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    // Unusable settings are left exactly as found.
    EXPECT_EQ(settings(), content);
  }

  // Not a regular file at all.
  fs::remove(settingsFile());
  // A directory in place of the settings file.
  fs::create_directory(settingsFile());
  const output o = notify(kNow);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(fs::is_directory(settingsFile()));
  EXPECT_TRUE(fs::is_empty(settingsFile()));
  // None of the damaged or directory cases read the feed.
  EXPECT_EQ(feedReads(), 0u);
}

// While the notice waits for the feed, other runs of the program change the
// settings; the notice then changes only its own two members of what they
// saved, never writes back what it read before.
TEST_F(Notice, ChangesSavedWhileTheFeedIsReadStay) {
  writeSettings(encodeConfig(record(1, "v0.0.1")));
  // Environment for the child runs: their settings folder is this test's, HOME is inside the
  // temporary root, and sanitizer and Wine settings are passed through.
  std::map<std::string, std::string> env = {
      {"MARVOLIN_CONFIG_DIR", settingsFile().parent_path().string()},
      {"MARVOLIN_NO_UPDATE_NOTIFIER", "1"},
      {"HOME", root_.string()}};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX"}) {
    if (const char* value = std::getenv(name)) env[name] = value;
  }
  std::vector<RunResult> others;
  Reply feed{200, R"({"version":"v0.3.0"})"};
  // While the feed request is still open, two separate runs of the program save a new key and a
  // new mailbox. Only then does the feed answer.
  feed.handler = [&](const httplib::Request&, httplib::Response& response) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"auth", "login", "--key", "NIEUW"},
          {"config", "set", "mailbox", "ANDERS"}}) {
      RunOptions options;
      options.args = args;
      options.env = env;
      others.push_back(runProcess(programUnderTest(), options));
    }
    response.set_content(R"({"version":"v0.3.0"})", "application/json");
  };
  service_.on("GET", "/latest.json", std::move(feed));

  const output o = notify(kNow);
  EXPECT_EQ(o.err, noticeText("v0.3.0"));
  ASSERT_EQ(others.size(), 2u);
  for (const RunResult& r : others) EXPECT_EQ(r.status, 0) << r.err;
  // The result keeps both changes the children made and adds the notice's new check time and
  // version.
  Config expected = record(kNow, "v0.3.0", "ANDERS");
  expected.APIKey = "NIEUW";
  EXPECT_EQ(settings(), encodeConfig(expected));
}

TEST_F(Notice, BuildWithoutReleaseVersionDoesNothing) {
  serveFeed("v9.0.0");
  writeSettings(encodeConfig(record(1, "v9.0.0")));
  // A non-release version "dev" reads no feed, prints nothing, and leaves the settings unchanged.
  output o = notify(kNow, "dev");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(settings(), encodeConfig(record(1, "v9.0.0")));

  fs::remove(settingsFile());
  // With no settings file present, "dev" still creates none.
  o = notify(kNow, "dev");
  EXPECT_EQ(o.err, "");
  EXPECT_FALSE(fs::exists(settingsFile()));
  EXPECT_EQ(feedReads(), 0u);
}

}  // namespace
}  // namespace marvolin::test
