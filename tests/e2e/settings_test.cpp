// The settings file as the program writes it: place, bytes, permissions, and
// what happens to a file it cannot read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/fake_service.h"
#include "harness/test_world.h"

namespace marvolin::test {
namespace {

namespace fs = std::filesystem;

// A check time in the future: the update notice leaves such a file alone.
const std::string kChecked = "\"last_update_check\": 4102444800";

unsigned modeOf(const fs::path& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Runs of the program in a test world whose update check can reach nothing, so
// a run that finds no recent check fails fast and stays on this machine.
class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() { world.setEnv("https_proxy", "http://127.0.0.1:9"); }

  // The copies that unreadable settings were moved to.
  std::vector<fs::path> keptCopies() const {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(world.settingsFile().parent_path())) {
      if (entry.path().filename().string().starts_with("config.json.bak-")) {
        copies.push_back(entry.path());
      }
    }
    std::sort(copies.begin(), copies.end());
    return copies;
  }

  TestWorld world;
};

TEST_F(SettingsFile, FirstSaveCreatesPrivateFoldersAndFile) {
  const fs::path configHome = world.root() / "fresh" / "config";
  world.setEnv("XDG_CONFIG_HOME", configHome.string());
  const fs::path file = configHome / "marvolin" / "config.json";

  const RunResult r = world.run({"auth", "login", "--key", "K"});
  EXPECT_EQ(r.out, "API-key opgeslagen in " + file.string() + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(world.readFile(file).starts_with("{\n  \"api_key\": \"K\""));
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(configHome / "marvolin"), 0700u);
  EXPECT_EQ(modeOf(configHome), 0700u);
  EXPECT_EQ(modeOf(world.root() / "fresh"), 0700u);
  // Nothing but the settings file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}

TEST_F(SettingsFile, HomeServesWhenXdgConfigHomeIsEmpty) {
  world.setEnv("XDG_CONFIG_HOME", "");
  const fs::path file = world.home() / ".config" / "marvolin" / "config.json";
  const RunResult r = world.run({"config", "set", "mailbox", "ZKWT"});
  EXPECT_EQ(r.out, "opgeslagen\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(world.readFile(file).starts_with("{\n  \"mailbox\": \"ZKWT\""));
}

// MARVOLIN_CONFIG_DIR names the settings folder itself, ahead of
// $XDG_CONFIG_HOME and $HOME; a relative one counts from the working folder,
// an empty one is not set.
TEST_F(SettingsFile, ConfigDirVariableNamesTheSettingsFolder) {
  struct situation {
    std::string variable;
    fs::path shown, file;
  };
  const fs::path chosen = world.root() / "elders" / "instellingen";
  const situation situations[] = {
      {chosen.string(), chosen / "config.json", chosen / "config.json"},
      {chosen.string() + "/", chosen / "config.json", chosen / "config.json"},
      {"eigen", "eigen/config.json", world.workDir() / "eigen" / "config.json"},
      {"", world.settingsFile(), world.settingsFile()},
  };
  for (const situation& s : situations) {
    // Without the variable a Windows build uses its own %AppData%.
    if (s.variable.empty() && underLauncher()) continue;
    world.setEnv("MARVOLIN_CONFIG_DIR", s.variable);
    const RunResult r = world.run({"auth", "login", "--key", "K-" + s.variable});
    EXPECT_EQ(r.out, "API-key opgeslagen in " + shownPath(s.shown) + "\n") << s.variable;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(world.readFile(s.file).starts_with("{\n  \"api_key\": \"K-" + s.variable + "\""))
        << s.variable;
    if (!underLauncher()) {  // POSIX file modes
      EXPECT_EQ(modeOf(s.file), 0600u);
      EXPECT_EQ(modeOf(s.file.parent_path()), 0700u);
    }
    // Read back from the same place.
    const RunResult shown = world.run({"config", "show"});
    EXPECT_TRUE(shown.out.starts_with("configbestand : " + shownPath(s.shown) + "\n")) << shown.out;
  }
}

TEST_F(SettingsFile, NoUsableConfigurationFolder) {
  struct situation {
    std::optional<std::string> xdg, home;
    std::string message;
  };
  const situation situations[] = {
      {"relative/config", world.home().string(), "path in $XDG_CONFIG_HOME is relative"},
      {std::nullopt, std::nullopt, "neither $XDG_CONFIG_HOME nor $HOME are defined"},
      {"", "", "neither $XDG_CONFIG_HOME nor $HOME are defined"},
  };
  for (const situation& s : situations) {
    world.unsetEnv("XDG_CONFIG_HOME");
    world.unsetEnv("HOME");
    if (s.xdg) world.setEnv("XDG_CONFIG_HOME", *s.xdg);
    if (s.home) world.setEnv("HOME", *s.home);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"config", "set", "mailbox", "X"},
          std::vector<std::string>{"auth", "login", "--key", "k"}}) {
      const RunResult r = world.run(args);
      EXPECT_EQ(r.out, "") << s.message;
      EXPECT_EQ(r.err, "fout: " + s.message + "\n");
      EXPECT_EQ(r.status, 1);
    }
    // Showing still works; the path shows empty.
    const RunResult r = world.run({"config", "show"});
    EXPECT_EQ(r.out,
              "configbestand : \n"
              "api_key       : (niet ingesteld)\n"
              "mailbox       : -\n"
              "base_url      : https://api.marvolin.nl/api/v2 (default)\n");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(SettingsFile, ChangesKeepEveryOtherFieldAndTheFileMode) {
  world.writeSettings(
      "{\"Latest_Version\":\"v0.0.9\",\"API_KEY\":\"k<&>\",\"unknown\":[1,2],"
      "\"last_update_check\":4102444800,\"base_url\":\"http://x/api/\"}");
  fs::permissions(world.settingsFile(), fs::perms(0640));

  RunResult r = world.run({"config", "set", "mailbox", " ZK WT "});
  EXPECT_EQ(r.out, "opgeslagen\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(world.readFile(world.settingsFile()),
            "{\n"
            "  \"api_key\": \"k\\u003c\\u0026\\u003e\",\n"
            "  \"mailbox\": \" ZK WT \",\n"
            "  \"base_url\": \"http://x/api/\",\n"
            "  " +
                kChecked +
                ",\n"
                "  \"latest_version\": \"v0.0.9\"\n"
                "}");
  EXPECT_EQ(modeOf(world.settingsFile()), 0640u);

  r = world.run({"auth", "login", "--key", "nieuw"});
  EXPECT_EQ(r.status, 0);
  r = world.run({"config", "set", "base-url", ""});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(world.readFile(world.settingsFile()),
            "{\n"
            "  \"api_key\": \"nieuw\",\n"
            "  \"mailbox\": \" ZK WT \",\n"
            "  " +
                kChecked +
                ",\n"
                "  \"latest_version\": \"v0.0.9\"\n"
                "}");
  EXPECT_EQ(modeOf(world.settingsFile()), 0640u);
  EXPECT_TRUE(keptCopies().empty());
}

TEST_F(SettingsFile, MembersOfTheWrongTypeDoNotMakeTheFileUnreadable) {
  world.writeSettings("{\"api_key\":5,\"mailbox\":\"ZKWT\",\"last_update_check\":4102444800.0}");
  const RunResult r = world.run({"config", "set", "base_url", "http://y"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(world.readFile(world.settingsFile())
                  .starts_with("{\n  \"mailbox\": \"ZKWT\",\n  \"base_url\": \"http://y\""));
  EXPECT_TRUE(keptCopies().empty());
}

TEST_F(SettingsFile, UnreadableSettingsAreMovedAsideBeforeAChange) {
  const std::string damaged[] = {"garbage", "null", "[\"api_key\"]", "", "{\"api_key\":\"x\""};
  for (const std::string& content : damaged) {
    for (const bool login : {false, true}) {
      fs::remove_all(world.settingsFile().parent_path());
      world.writeSettings(content);
      const RunResult r = login ? world.run({"auth", "login", "--key", "K"})
                                : world.run({"config", "set", "mailbox", "M"});
      const std::vector<fs::path> copies = keptCopies();
      ASSERT_EQ(copies.size(), 1u) << content;
      EXPECT_TRUE(std::regex_match(copies[0].filename().string(),
                                   std::regex(R"(config\.json\.bak-\d{8}T\d{6}Z)")))
          << copies[0];
      EXPECT_EQ(world.readFile(copies[0]), content);
      EXPECT_EQ(r.err,
                "let op: onleesbaar configbestand bewaard als " + shownPath(copies[0]) + "\n");
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(world.readFile(world.settingsFile())
                      .starts_with(login ? "{\n  \"api_key\": \"K\"" : "{\n  \"mailbox\": \"M\""));
      // File modes are POSIX's; a Windows build has none to set.
      if (!underLauncher()) {
        EXPECT_EQ(modeOf(world.settingsFile()), 0600u);
      }
    }
  }
}

TEST_F(SettingsFile, OnlyRegularFilesAreReadAsSettings) {
  // A folder and a named pipe read as unreadable, without blocking.
  fs::remove(world.settingsFile());
  fs::create_directory(world.settingsFile());
  world.writeFile(world.settingsFile() / "inside", "kept");
  RunResult r = world.run({"config", "show"});
  EXPECT_TRUE(r.out.starts_with("configbestand : " + shownPath(world.settingsFile()) +
                                "\napi_key       : (niet ingesteld)\n"));
  EXPECT_EQ(r.status, 0);

  r = world.run({"auth", "login", "--key", "K"});
  ASSERT_EQ(keptCopies().size(), 1u);
  EXPECT_EQ(world.readFile(keptCopies()[0] / "inside"), "kept");
  EXPECT_EQ(r.err,
            "let op: onleesbaar configbestand bewaard als " + shownPath(keptCopies()[0]) + "\n");
  EXPECT_EQ(r.status, 0);

  fs::remove_all(world.settingsFile().parent_path());
  fs::create_directories(world.settingsFile().parent_path());
  ASSERT_EQ(::mkfifo(world.settingsFile().c_str(), 0600), 0);
  r = world.run({"config", "set", "mailbox", "M"});
  ASSERT_EQ(keptCopies().size(), 1u);
  EXPECT_TRUE(fs::is_fifo(keptCopies()[0]));
  EXPECT_EQ(r.err,
            "let op: onleesbaar configbestand bewaard als " + shownPath(keptCopies()[0]) + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_regular_file(world.settingsFile()));
}

TEST_F(SettingsFile, AFileOverOneMebibyteIsUnreadable) {
  const std::string shown = "configbestand : " + shownPath(world.settingsFile()) +
                            "\napi_key       : (niet ingesteld)\nmailbox       : ";
  // Settings padded with blanks to just the largest size that is read, and
  // one byte over it.
  const std::string settings = R"({"mailbox":"M"})";
  for (const auto& [size, mailbox] :
       {std::pair{std::size_t{1} << 20, "M"}, std::pair{(std::size_t{1} << 20) + 1, "-"}}) {
    world.writeSettings(settings + std::string(size - settings.size(), ' '));
    const RunResult r = world.run({"config", "show"});
    EXPECT_TRUE(r.out.starts_with(shown + mailbox + "\n")) << size << r.out;
    EXPECT_EQ(r.err, "") << size;
    EXPECT_EQ(r.status, 0) << size;
  }

  // A sparse file that claims 200 GB is not read at all.
  world.writeSettings(settings);
  fs::resize_file(world.settingsFile(), std::uintmax_t{200} << 30);
  RunResult r = world.run({"config", "show"});
  EXPECT_TRUE(r.out.starts_with(shown + "-\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // A change sets it aside whole and starts anew.
  r = world.run({"config", "set", "mailbox", "N"});
  EXPECT_EQ(r.out, "opgeslagen\n");
  ASSERT_EQ(keptCopies().size(), 1u);
  EXPECT_EQ(r.err,
            "let op: onleesbaar configbestand bewaard als " + shownPath(keptCopies()[0]) + "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(fs::file_size(keptCopies()[0]), std::uintmax_t{200} << 30);
  EXPECT_TRUE(world.readFile(world.settingsFile()).starts_with("{\n  \"mailbox\": \"N\",\n"));
}

// A file the system does not let be read is no damaged file: what it holds
// is unknown, so a change fails and leaves it exactly as it is; a command
// that only reads settings goes on without them.
TEST_F(SettingsFile, SettingsTheSystemWillNotReadAreLeftAlone) {
  const std::string content = "{\"api_key\":\"OUD\",\"mailbox\":\"M\"}";
  world.writeSettings(content);
  world.runAsUnprivilegedUser();
  fs::permissions(world.settingsFile(), fs::perms::none);
  const fs::path folder = world.settingsFile().parent_path();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"config", "set", "mailbox", "N"},
        {"auth", "login", "--key", "NIEUW"}}) {
    const RunResult r = world.run(args);
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "fout: kan configbestand niet lezen: open " + world.settingsFile().string() +
                         ": Permission denied\n")
        << args[0];
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(world.readFile(world.settingsFile()), content);
    EXPECT_EQ(modeOf(world.settingsFile()), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "nothing set aside, nothing left behind";
  }
  const RunResult shown = world.run({"config", "show"});
  EXPECT_TRUE(shown.out.starts_with("configbestand : " + world.settingsFile().string() +
                                    "\napi_key       : (niet ingesteld)\nmailbox       : -\n"))
      << shown.out;
  EXPECT_EQ(shown.status, 0);
}

// Runs that change the settings at the same time each read, change and write
// the file under its folder's lock: none undoes another's change.
TEST_F(SettingsFile, ConcurrentChangesKeepEveryValue) {
  world.writeSettings("{\n  " + kChecked + "\n}");
  std::map<std::string, std::string> env = world.env();
  std::vector<std::unique_ptr<BackgroundRun>> runs;
  for (int i = 0; i < 50; ++i) {
    const std::string n = std::to_string(i);
    runs.push_back(std::make_unique<BackgroundRun>(
        programUnderTest(),
        i % 2 == 0 ? std::vector<std::string>{"config", "set", "mailbox", "M" + n}
                   : std::vector<std::string>{"config", "set", "base-url", "http://u" + n},
        env, world.workDir()));
    if (i == 25) {
      runs.push_back(std::make_unique<BackgroundRun>(
          programUnderTest(), std::vector<std::string>{"auth", "login", "--key", "NIEUW"}, env,
          world.workDir()));
    }
  }
  for (const auto& run : runs) EXPECT_EQ(run->wait(), 0);
  const std::string settings = world.readFile(world.settingsFile());
  EXPECT_TRUE(std::regex_match(settings, std::regex("\\{\n  \"api_key\": \"NIEUW\",\n"
                                                    "  \"mailbox\": \"M[0-9]+\",\n"
                                                    "  \"base_url\": \"http://u[0-9]+\",\n"
                                                    "  \"last_update_check\": 4102444800\n\\}")))
      << settings;
  EXPECT_EQ(std::distance(fs::directory_iterator(world.settingsFile().parent_path()),
                          fs::directory_iterator()),
            1);
}

// Another process that holds the settings folder's lock (here the test
// itself) makes a change wait, and after ten seconds fail without writing.
TEST_F(SettingsFile, AChangeGivesUpWhenTheSettingsStayLocked) {
  const std::string before = world.readFile(world.settingsFile());
  const int folder = ::open(world.settingsFile().parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(::flock(folder, LOCK_EX), 0);
  const RunResult r = world.run({"config", "set", "mailbox", "M"});
  ::close(folder);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: configbestand is bezet door een ander marvolin-proces\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(world.readFile(world.settingsFile()), before);
}

TEST_F(SettingsFile, ASaveThatCannotWriteReportsTheSystemError) {
  const fs::path folder = world.settingsFile().parent_path();
  fs::remove_all(folder);
  world.writeFile(folder, "a file where the folder belongs");
  const RunResult r = world.run({"config", "set", "mailbox", "M"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "fout: mkdir " + shownPath(folder) + ": Not a directory\n");
  EXPECT_EQ(r.status, 1);
}

// Settings that another local user could change are refused by every
// command that reads them, before anything is sent or written: through
// base_url such a user could send the key anywhere.
class PrivateSettings : public ::testing::Test {
 protected:
  PrivateSettings() {
    world.setEnv("https_proxy", "http://127.0.0.1:9");
    service.json("GET", "/api/v2/mailboxes", "[]");
    world.writeSettings(settings);
  }

  fs::path folder() const { return world.settingsFile().parent_path(); }

  // Every command that reads the settings fails with the same message, and
  // nothing reaches the service or the file.
  void expectRefused(const std::string& situation) const {
    const std::string message = "fout: instellingen in " + shownPath(folder()) +
                                " zijn niet privé; herstel met: chmod 700 " + shownPath(folder()) +
                                " && chmod 600 " + shownPath(world.settingsFile()) + "\n";
    const bool fileThere = fs::exists(world.settingsFile());
    const std::size_t requestsBefore = service.requests().size();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"mailboxes", "--json"},
                                                 {"config", "show"},
                                                 {"config", "set", "mailbox", "N"},
                                                 {"auth", "login", "--key", "NIEUW"}}) {
      const RunResult r = world.run(args);
      EXPECT_EQ(r.out, "") << situation << ": " << args[0];
      EXPECT_EQ(r.err, message) << situation << ": " << args[0];
      EXPECT_EQ(r.status, 1) << situation << ": " << args[0];
    }
    EXPECT_EQ(service.requests().size(), requestsBefore) << situation;
    if (fileThere) {
      EXPECT_EQ(world.readFile(world.settingsFile()), settings) << situation;
    } else {
      EXPECT_FALSE(fs::exists(world.settingsFile())) << situation;
    }
  }

  // The settings are used: the request went to their base URL with their key.
  void expectUsed(const std::string& situation) const {
    const std::size_t requestsBefore = service.requests().size();
    const RunResult r = world.run({"mailboxes", "--json"});
    EXPECT_EQ(r.out, "[]\n") << situation;
    EXPECT_EQ(r.err, "") << situation;
    EXPECT_EQ(r.status, 0) << situation;
    const std::vector<RecordedRequest> requests = service.requests();
    ASSERT_EQ(requests.size(), requestsBefore + 1) << situation;
    EXPECT_EQ(requests.back().target, "/api/v2/mailboxes") << situation;
    EXPECT_EQ(requests.back().header("Authorization"), "Bearer k") << situation;
  }

  FakeService service;
  TestWorld world;
  const std::string settings =
      "{\"api_key\":\"k\",\"base_url\":\"" + service.baseURL() + "\"," + kChecked + "}";
};

TEST_F(PrivateSettings, WhatOthersMayWriteIsRefused) {
  struct modes {
    unsigned folder, file;
    bool refused;
  };
  // Only the bit for others counts: a group may share the settings.
  const modes cases[] = {
      {0777, 0600, true}, {0700, 0666, true},  {0703, 0600, true},
      {0700, 0602, true}, {0770, 0660, false}, {0755, 0644, false},
  };
  for (const modes& c : cases) {
    ::chmod(folder().c_str(), c.folder);
    ::chmod(world.settingsFile().c_str(), c.file);
    std::ostringstream situation;
    situation << std::oct << c.folder << "/" << c.file;
    if (c.refused) {
      expectRefused(situation.str());
    } else {
      expectUsed(situation.str());
    }
  }
  // Others may write the folder: no file of theirs may be read from it
  // later, so none of ours is written there now.
  fs::remove(world.settingsFile());
  ::chmod(folder().c_str(), 0777);
  expectRefused("0777 folder without a file");
}

TEST_F(PrivateSettings, OnlyTheUserAndRootMayOwnThem) {
  // Run as root: the file or the folder of another user is refused.
  ASSERT_EQ(::chown(world.settingsFile().c_str(), 12345, 12345), 0);
  expectRefused("file of user 12345");
  ASSERT_EQ(::chown(world.settingsFile().c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(folder().c_str(), 12345, 12345), 0);
  expectRefused("folder of user 12345");
  ASSERT_EQ(::chown(folder().c_str(), 0, 0), 0);
  expectUsed("root's own settings");
}

TEST_F(PrivateSettings, AnUnprivilegedUserTrustsItselfAndRootOnly) {
  world.runAsUnprivilegedUser();
  ASSERT_EQ(::chown(world.settingsFile().c_str(), 12345, 12345), 0);
  expectRefused("file of user 12345");
  // Root's file, readable to all, is trusted as the system's.
  ASSERT_EQ(::chown(world.settingsFile().c_str(), 0, 0), 0);
  ::chmod(world.settingsFile().c_str(), 0644);
  expectUsed("root's file");
}

// What counts is the file that is read: a link's own mode (always 0777 on
// Linux) says nothing.
TEST_F(PrivateSettings, ALinkedFileCountsByItsTarget) {
  const fs::path target = world.root() / "elders.json";
  fs::rename(world.settingsFile(), target);
  fs::create_symlink(target, world.settingsFile());
  expectUsed("link to a 0600 file");

  ::chmod(target.c_str(), 0666);
  expectRefused("link to a 0666 file");
}

}  // namespace
}  // namespace marvolin::test
