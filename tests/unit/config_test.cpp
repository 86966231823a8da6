/*
 * Tests the settings layer. encodeConfig writes only the fields that are set, in a fixed order, as
 * indented JSON. decodeConfig reads leniently but reports whether the file was damaged,
 * checkAPIKey refuses control characters, and the resolve functions take an option over the
 * environment over the file. A fixture gives each test its own settings folder and a cleared
 * environment, and restores the variables afterwards. Further tests cover the settings path per
 * platform, reading only regular files, saving through a link or into a failing folder, the folder
 * lock that changeConfig waits for, and setting files aside under fresh names.
 */
#include "settings/config_file.h"
#include "settings/resolve.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "build_info.h"
#include "error.h"
#include "platform/config_dir.h"
#include "platform/folder_lock.h"
#include "test_support.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The record as one line, so that tests compare records and show differences.
std::string describe(const Config& c) {
  std::ostringstream out;
  out << "{api_key=" << c.APIKey << " mailbox=" << c.Mailbox << " base_url=" << c.BaseURL
      << " last_update_check=" << c.LastUpdateCheck << " latest_version=" << c.LatestVersion << "}";
  return out.str();
}

// A Config with only the mailbox set, every other field at its default.
Config mailboxOnly(std::string mailbox) {
  Config config;
  config.Mailbox = std::move(mailbox);
  return config;
}

Config checkedAt(std::int64_t time) {
  Config config;
  config.LastUpdateCheck = time;
  return config;
}

TEST(EncodeConfig, WritesSetFieldsInFieldOrder) {
  Config full;
  full.APIKey = "k<&>";
  full.Mailbox = "ZKWT";
  full.BaseURL = "http://x/";
  full.LastUpdateCheck = -5;
  full.LatestVersion = "v1\u2028\xff";
  const std::pair<Config, std::string> cases[] = {
      {Config{}, "{}"},
      {mailboxOnly("ZKWT"), "{\n  \"mailbox\": \"ZKWT\"\n}"},
      {checkedAt(1765000000), "{\n  \"last_update_check\": 1765000000\n}"},
      {full,
       "{\n"
       "  \"api_key\": \"k\\u003c\\u0026\\u003e\",\n"
       "  \"mailbox\": \"ZKWT\",\n"
       "  \"base_url\": \"http://x/\",\n"
       "  \"last_update_check\": -5,\n"
       "  \"latest_version\": \"v1\\u2028\uFFFD\"\n"
       "}"},
  };
  for (const auto& [config, expected] : cases) {
    EXPECT_EQ(encodeConfig(config), expected);
  }
}

TEST(DecodeConfig, ReadsWhatEncodeConfigWrites) {
  Config full;
  full.APIKey = " key with \"quotes\" \\ and\ttab ";
  full.Mailbox = "é<>&\u2029";
  full.BaseURL = "https://example.org/api//";
  // The smallest 64-bit value checks that the time survives the round trip at its extreme.
  full.LastUpdateCheck = std::numeric_limits<std::int64_t>::min();
  full.LatestVersion = "v9.9.9";
  const loadedConfig loaded = decodeConfig(encodeConfig(full));
  EXPECT_FALSE(loaded.damaged);
  EXPECT_EQ(describe(loaded.config), describe(full));
}

struct decodeCase {
  std::string bytes;
  Config expected;
  bool damaged;
};

// Builds a Config in its member order: key, mailbox, base URL, last check time, latest version.
Config fields(std::string key, std::string mailbox, std::string baseURL, std::int64_t check,
              std::string latest) {
  return Config{std::move(key), std::move(mailbox), std::move(baseURL), check, std::move(latest)};
}

TEST(DecodeConfig, IsLenientButTellsWhenTheFileIsDamaged) {
  // The outer object plus 10000 arrays is one level deeper than deepest, so the decoder's depth
  // limit lies between the two inputs.
  const std::string tooDeep =
      "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + ",\"mailbox\":\"m\"}";
  const std::string deepest =
      "{\"a\":" + std::string(9999, '[') + std::string(9999, ']') + ",\"mailbox\":\"m\"}";
  // A syntax error, trailing text, a raw newline inside a string or too-deep nesting makes the
  // whole file count as damaged, and nothing is taken. A number too large for a double (1e400) in
  // an unknown member is no damage.
  const decodeCase cases[] = {
      // Not an object, or not JSON at all: nothing is taken.
      {"[]", Config{}, true},
      {"null", Config{}, true},
      {"\"mailbox\"", Config{}, true},
      {"garbage", Config{}, true},
      {"", Config{}, true},
      {"{\"mailbox\":\"m\"", Config{}, true},
      {"{\"mailbox\":\"m\"} x", Config{}, true},
      {"{\"mailbox\":\"a\nb\"}", Config{}, true},
      {"{\"mailbox\":\"m\",\"x\":1e400}", mailboxOnly("m"), false},
      {tooDeep, Config{}, true},
      {deepest, mailboxOnly("m"), false},
      {" {}\n", Config{}, false},
      // Wrong types leave their field empty; other members are still taken.
      {R"({"api_key":12,"mailbox":"ZKWT"})", mailboxOnly("ZKWT"), false},
      {R"({"api_key":null,"mailbox":["x"],"base_url":{"a":"b"},"latest_version":true,)"
       R"("last_update_check":"5"})",
       Config{}, false},
      // Case-insensitive keys; of keys for one field the last wins, however it matched.
      {R"({"API_KEY":"k","Mailbox":"m","Base_URL":"u","LAST_update_check":7,"Latest_Version":"v"})",
       fields("k", "m", "u", 7, "v"), false},
      {R"({"mailbox":"exact","MAILBOX":"loose"})", mailboxOnly("loose"), false},
      {R"({"MAILBOX":"loose","mailbox":"exact"})", mailboxOnly("exact"), false},
      {R"({"mailbox":"first","mailbox":"last"})", mailboxOnly("last"), false},
      {R"({"Mailbox":"first","MAILBOX":"last"})", mailboxOnly("last"), false},
      {R"({"mailbox":"m","mailbox":5})", Config{}, false},
      {R"({"mail_box":"m","mailboxes":"n"})", Config{}, false},
      // Only integers written as such that fit 64 bits count as a time.
      {R"({"last_update_check":1765000000})", checkedAt(1765000000), false},
      {R"({"last_update_check":-1})", checkedAt(-1), false},
      {R"({"last_update_check":9223372036854775807})",
       checkedAt(std::numeric_limits<std::int64_t>::max()), false},
      {R"({"last_update_check":-9223372036854775808})",
       checkedAt(std::numeric_limits<std::int64_t>::min()), false},
      {R"({"last_update_check":9223372036854775808})", Config{}, false},
      {R"({"last_update_check":100000000000000000000000,"mailbox":"m"})", mailboxOnly("m"), false},
      {R"({"last_update_check":100.0})", Config{}, false},
      {R"({"last_update_check":1e2})", Config{}, false},
      {R"({"last_update_check":1.5})", Config{}, false},
      // Invalid UTF-8 inside a text reads as U+FFFD.
      {"{\"mailbox\":\"a\xff"
       "b\"}",
       mailboxOnly("a\uFFFDb"), false},
  };
  for (const auto& [bytes, expected, damaged] : cases) {
    const loadedConfig loaded = decodeConfig(bytes);
    // Only the first 100 bytes are shown, so the bracket inputs of 20000 characters do not flood
    // the failure output.
    EXPECT_EQ(describe(loaded.config), describe(expected)) << "bytes: " << bytes.substr(0, 100);
    EXPECT_EQ(loaded.damaged, damaged) << "bytes: " << bytes.substr(0, 100);
  }
}

TEST(CheckAPIKey, RefusesControlCharactersWithoutShowingTheKey) {
  // Spaces, dashes, underscores and non-ASCII letters are all allowed in a key.
  EXPECT_NO_THROW(checkAPIKey("abc DEF-123_é"));
  for (const std::string& key :
       {"secret\nkey"s, "secret\rkey"s, "secret\0key"s, "secret\x7f"s, "\tsecret"s}) {
    try {
      checkAPIKey(key);
      ADD_FAILURE() << "accepted a key with a control character";
    } catch (const Error& error) {
      EXPECT_EQ(error.message(), "ongeldige API-key: bevat een stuurteken (zoals een regeleinde)");
    }
  }
}

// A private configuration folder and environment for the functions that read
// the environment and the settings file.
class SettingsFolder : public ::testing::Test {
 protected:
  // Every variable the settings code reads. Each is cleared in SetUp and restored in TearDown, so
  // no outside setting leaks into a test.
  static constexpr const char* kVariables[] = {"XDG_CONFIG_HOME",   "HOME",
                                               "MARVOLIN_API_KEY",  "MARVOLIN_MAILBOX",
                                               "MARVOLIN_BASE_URL", "MARVOLIN_CONFIG_DIR"};

  void SetUp() override {
    root_ = test::makeTemporaryFolder();
    for (const char* name : kVariables) {
      // Only variables that were set are saved, so ones that were unset stay unset after TearDown.
      if (const char* value = std::getenv(name)) saved_[name] = value;
      test::unsetEnvironment(name);
    }
#ifdef _WIN32
    // Windows keeps settings in %AppData%, which a test cannot move.
    setEnv("MARVOLIN_CONFIG_DIR", (root_ / "marvolin").string());
#else
    // With XDG_CONFIG_HOME at root_, the settings file lands at root_/marvolin/config.json, the
    // path settingsFile gives.
    setEnv("XDG_CONFIG_HOME", root_.string());
#endif
  }

  void TearDown() override {
    // Clearing comes before restoring, so a variable the test set that was unset before ends up
    // unset again.
    for (const char* name : kVariables) test::unsetEnvironment(name);
    for (const auto& [name, value] : saved_) setEnv(name.c_str(), value);
    std::error_code ignored;
    // The error code is ignored, so a failed cleanup does not fail the test.
    fs::remove_all(root_, ignored);
  }

  static void setEnv(const char* name, const std::string& value) {
    test::setEnvironment(name, value);
  }

  fs::path settingsFile() const { return root_ / "marvolin" / "config.json"; }

  void writeSettings(const std::string& bytes) const {
    fs::create_directories(settingsFile().parent_path());
    // Binary mode writes the bytes unchanged, so a test controls every byte the decoder sees.
    std::ofstream(settingsFile(), std::ios::binary) << bytes;
  }

  static std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }

  // Gives the Error's message, or a fixed text when nothing throws, so a missing error shows as a
  // mismatch of messages.
  static std::string messageOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const Error& error) {
      return error.message();
    }
    return "(no error)";
  }

  fs::path root_;
  std::map<std::string, std::string> saved_;
};

#ifdef _WIN32
TEST_F(SettingsFolder, ConfigPathIsInAppDataUnlessChosen) {
  EXPECT_EQ(configPath().value(), settingsFile().string());
  setEnv("MARVOLIN_CONFIG_DIR", "D:/instellingen/");
  // The trailing slash is dropped and the separators become backslashes.
  EXPECT_EQ(configPath().value(), "D:\\instellingen\\config.json");
  test::unsetEnvironment("MARVOLIN_CONFIG_DIR");
  const std::string appData = userConfigDir().value();
  EXPECT_FALSE(appData.empty());
  EXPECT_EQ(configPath().value(), appData + "\\marvolin\\config.json");
}
#else
TEST_F(SettingsFolder, ConfigPathFollowsTheConfigurationFolder) {
  EXPECT_EQ(configPath().value(), (root_ / "marvolin" / "config.json").string());
  ::unsetenv("XDG_CONFIG_HOME");
  // SetUp also cleared HOME, so no base folder is left to use.
  EXPECT_EQ(configPath().error().message(), "neither $XDG_CONFIG_HOME nor $HOME are defined");
  setEnv("HOME", "/home/someone");
  EXPECT_EQ(configPath().value(), "/home/someone/.config/marvolin/config.json");
  setEnv("XDG_CONFIG_HOME", "");
  // An empty XDG_CONFIG_HOME counts as unset and falls back to HOME/.config.
  EXPECT_EQ(configPath().value(), "/home/someone/.config/marvolin/config.json");
  setEnv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(configPath().error().message(), "path in $XDG_CONFIG_HOME is relative");
  // Saving fails with the same path error, while loading gives an empty Config instead of
  // throwing.
  EXPECT_EQ(messageOf([] { saveConfig(Config{}); }), "path in $XDG_CONFIG_HOME is relative");
  EXPECT_EQ(describe(loadConfig()), describe(Config{}));
}
#endif

TEST_F(SettingsFolder, NothingAnywhere) {
  EXPECT_EQ(messageOf([] { resolveKey(""); }),
            "geen API-key gevonden; run 'marvolin auth login' of zet $MARVOLIN_API_KEY");
  EXPECT_EQ(messageOf([] { resolveMailbox(""); }),
            "geen mailbox opgegeven; gebruik --mailbox of 'marvolin config set mailbox <CODE>'");
  // configuredMailbox gives nullopt where resolveMailbox throws.
  EXPECT_EQ(configuredMailbox(""), std::nullopt)
      << "no mailbox is no error for those that need none";
  EXPECT_EQ(resolveBaseURL(""), std::string(defaultBaseURL));
  const loadedConfig loaded = loadConfigChecked();
  EXPECT_EQ(describe(loaded.config), describe(Config{}));
  // A missing settings file is not counted as damage.
  EXPECT_FALSE(loaded.damaged);
}

TEST_F(SettingsFolder, OptionBeatsEnvironmentBeatsFile) {
  // Values with spaces and trailing slashes show what each source keeps: keys and mailboxes are
  // taken as written, while base URLs lose their trailing slashes.
  writeSettings(R"({"api_key":" file key ","mailbox":"FILE","base_url":"http://file/api///"})");
  struct Setting {
    const char* variable;
    std::string (*resolve)(std::string_view option);
    // What the settings file gives; the variable's value and what it gives;
    // the option and what it gives.
    std::string fromFile, environment, fromEnvironment, option, fromOption;
  };
  const Setting settings[] = {
      {"MARVOLIN_API_KEY", resolveKey, " file key ", " env key ", " env key ", " option ",
       " option "},
      {"MARVOLIN_MAILBOX", resolveMailbox, "FILE", "ZKWT", "ZKWT", " OPT ", " OPT "},
      {"MARVOLIN_BASE_URL", resolveBaseURL, "http://file/api", "http://env/", "http://env",
       "http://option//", "http://option"},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.variable);
    // Each step adds a stronger source: the file, an empty variable that is ignored, the variable,
    // then the option.
    EXPECT_EQ(s.resolve(""), s.fromFile);
    setEnv(s.variable, "");
    EXPECT_EQ(s.resolve(""), s.fromFile) << "an empty variable counts as none";
    setEnv(s.variable, s.environment);
    EXPECT_EQ(s.resolve(""), s.fromEnvironment);
    EXPECT_EQ(s.resolve(s.option), s.fromOption);
  }
  // A URL made only of slashes trims down to empty.
  EXPECT_EQ(resolveBaseURL("///"), "");
}

TEST_F(SettingsFolder, ResolveKeyRefusesAControlCharacterFromAnySource) {
  // \n here is a JSON escape, so the decoded key holds a real newline and is refused when it is
  // resolved.
  writeSettings("{\"api_key\":\"file\\nkey\"}");
  const std::string refused = "ongeldige API-key: bevat een stuurteken (zoals een regeleinde)";
  EXPECT_EQ(messageOf([] { resolveKey(""); }), refused);
  setEnv("MARVOLIN_API_KEY", "env\rkey");
  EXPECT_EQ(messageOf([] { resolveKey(""); }), refused);
  EXPECT_EQ(messageOf([] { resolveKey("a\0b"s); }), refused);
}

TEST_F(SettingsFolder, OnlyRegularFilesAreRead) {
  // A folder standing at the file's path is not read as settings, and counts as damaged.
  fs::create_directories(settingsFile());
  EXPECT_TRUE(loadConfigChecked().damaged);
  fs::remove(settingsFile());
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(settingsFile().c_str(), 0600), 0);
  // A named pipe without a writer would block a plain read.
  EXPECT_TRUE(loadConfigChecked().damaged);
  EXPECT_EQ(describe(loadConfig()), describe(Config{}));
  fs::remove(settingsFile());
  writeSettings("{\"mailbox\":\"m\"}");
  ::chmod(settingsFile().c_str(), 0);
  // root can read a file even at mode 0, so this check only runs for other users.
  if (::geteuid() != 0) {
    EXPECT_TRUE(loadConfigChecked().damaged);
  }
  ::chmod(settingsFile().c_str(), 0600);
#else
  writeSettings("{\"mailbox\":\"m\"}");
#endif
  // Once it is readable again, the same file loads without damage.
  EXPECT_FALSE(loadConfigChecked().damaged);
  EXPECT_EQ(resolveMailbox(""), "m");
}

// Making a symbolic link takes a privilege on Windows.
#ifndef _WIN32
TEST_F(SettingsFolder, SaveWritesThroughASymbolicLink) {
  // The real file lives elsewhere with mode 0640. Saving must keep the link, write its target and
  // keep the target's permissions.
  const fs::path elsewhere = root_ / "dotfiles" / "marvolin.json";
  fs::create_directories(elsewhere.parent_path());
  std::ofstream(elsewhere) << "{}";
  ::chmod(elsewhere.c_str(), 0640);
  fs::create_directories(settingsFile().parent_path());
  fs::create_symlink(elsewhere, settingsFile());
  saveConfig(mailboxOnly("ZKWT"));
  EXPECT_TRUE(fs::is_symlink(settingsFile()));
  EXPECT_EQ(readFile(elsewhere), "{\n  \"mailbox\": \"ZKWT\"\n}");
  struct stat info;
  ASSERT_EQ(::stat(elsewhere.c_str(), &info), 0);
  // Only the permission bits are compared, not the file type.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(elsewhere.parent_path()), fs::directory_iterator{}), 1);
}

#endif

TEST_F(SettingsFolder, SaveReportsTheSystemError) {
#ifndef _WIN32
  writeSettings("{}");
  ::chmod(settingsFile().parent_path().c_str(), 0500);
  // root can write into a read-only folder, so the check only runs for other users.
  if (::geteuid() != 0) {
    const std::string message = messageOf([] { saveConfig(mailboxOnly("m")); });
    // The temporary file is opened next to the settings file with a ".tmp-" suffix; rfind at
    // position 0 tests for a prefix.
    EXPECT_EQ(message.rfind("open " + settingsFile().string() + ".tmp-", 0), 0u) << message;
    EXPECT_NE(message.find(": Permission denied"), std::string::npos) << message;
  }
  ::chmod(settingsFile().parent_path().c_str(), 0700);
#endif

  // The folder cannot be made when a file stands in its place.
  fs::remove_all(root_ / "marvolin");
  // A plain file at the folder's path makes creating the folder fail with "Not a directory".
  std::ofstream(root_ / "marvolin") << "not a folder";
  EXPECT_EQ(messageOf([] { saveConfig(mailboxOnly("m")); }),
            "mkdir " + (root_ / "marvolin").string() + ": Not a directory");
}

// A change waits for the settings folder's lock; one that does not get it in
// time changes nothing. The lock is free again once its holder is gone.
TEST_F(SettingsFolder, ChangeWaitsForTheLockAndGivesUpWithoutWriting) {
  writeSettings("{\"mailbox\":\"OUD\"}");
  const std::string folder = settingsFile().parent_path().string();
  const auto setMailbox = [](Config& config) { config.Mailbox = "NIEUW"; };
  {
    // Held by another thread: on Windows a thread may take its own lock again.
    std::promise<bool> taken;
    // taken tells the main thread whether the holder got the lock, and release keeps it held until
    // the checks are done.
    std::promise<void> release;
    std::thread holder([&] {
      const std::optional<folderLock> held = folderLock::acquire(folder, std::chrono::seconds(1));
      taken.set_value(held.has_value());
      release.get_future().wait();
    });
    EXPECT_TRUE(taken.get_future().get());
    // A zero timeout tries once and gives up at once while the lock is held.
    EXPECT_FALSE(folderLock::acquire(folder, std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(messageOf([&] {
                // changeConfig waits 50 ms for the lock, then throws the busy message without
                // touching the file.
                changeConfig(setMailbox, damagedConfig::setAside, std::chrono::milliseconds(50));
              }),
              "configbestand is bezet door een ander marvolin-proces");
    EXPECT_EQ(readFile(settingsFile()), "{\"mailbox\":\"OUD\"}");
    release.set_value();
    holder.join();
  }
  // Once the holder thread has ended, the lock is free, so even a zero wait succeeds and
  // changeConfig returns true.
  EXPECT_TRUE(changeConfig(setMailbox, damagedConfig::setAside, std::chrono::milliseconds(0)));
  EXPECT_EQ(loadConfig().Mailbox, "NIEUW");

  // A file that does not decode is kept as it is when the change asks so.
  writeSettings("geen json");
  // With keep, a file that does not decode makes changeConfig return false and leaves its bytes in
  // place.
  EXPECT_FALSE(changeConfig(setMailbox, damagedConfig::keep));
  EXPECT_EQ(readFile(settingsFile()), "geen json");
}

TEST_F(SettingsFolder, SetAsideNeverReplacesAnEarlierCopy) {
  const std::string path = (root_ / "config.json").string();
  const std::string stamp = "20261216T230102Z";
  for (const char* content : {"first", "second", "third"}) {
    std::ofstream(path) << content;
    // The first file takes .bak-<stamp>; later ones get -2 and -3, so no earlier copy is
    // overwritten.
    setAsideFile(path, stamp);
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(readFile(path + ".bak-" + stamp), "first");
  EXPECT_EQ(readFile(path + ".bak-" + stamp + "-2"), "second");
  EXPECT_EQ(readFile(path + ".bak-" + stamp + "-3"), "third");

  fs::create_directories(path);
  // A folder is set aside as well, under the next free name, -4.
  EXPECT_EQ(setAsideFile(path, stamp), path + ".bak-" + stamp + "-4");
  EXPECT_TRUE(fs::is_directory(path + ".bak-" + stamp + "-4"));
  // With nothing left at path, renaming it to the first candidate name fails and the system error
  // comes through.
  EXPECT_EQ(messageOf([&] { setAsideFile(path, stamp); }),
            "rename " + path + " " + path + ".bak-" + stamp + ": No such file or directory");
}

}  // namespace
}  // namespace marvolin
