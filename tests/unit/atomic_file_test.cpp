/*
 * Tests atomicFile, which writes into a temporary file next to the target and moves it over the
 * target only at commit. An abandoned file, or one whose write or rename fails, removes its
 * temporary file and leaves the target as it was. Each open temporary file is listed by
 * liveTemporaryFiles, and removeLiveTemporaryFiles deletes them all at once. A failure is thrown
 * as an Error of the form "step path: reason", unless the options supply a describe function that
 * words it instead.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <functional>
#include <set>

#include "error.h"
#include "test_support.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

// The fixture gives each test an empty folder, with path, read, entries and folder working inside
// it.
class AtomicFile : public test::TemporaryFolder {
 protected:
  // The options place the temporary file in the target's folder under the prefix ".<name>.tmp-",
  // with no mode for new files and no describe function.
  atomicFile::options beside(const std::string& name) const {
    return {path("." + name + ".tmp-"), std::nullopt, {}};
  }

  // The file is written first and chmod is applied after, so mode is not reduced by the umask.
  void write(const std::string& name, const std::string& bytes, unsigned mode = 0644) const {
    TemporaryFolder::write(name, bytes);
#ifdef _WIN32
    (void)mode;  // Windows files have no permission bits
#else
    ::chmod(path(name).c_str(), mode);
#endif
  }
#ifndef _WIN32
  // Holds the umask at 022 for the fixture, so modes of new files do not depend on the umask the
  // tests start with.
  test::scopedUmask mask_{022};
#endif
};

TEST_F(AtomicFile, CommitReplacesTheTargetAndLeavesNothingElse) {
  write("brief.txt", "oude inhoud");
  {
    atomicFile file(path("brief.txt"), beside("brief.txt"));
    const std::string temporary = file.temporaryPath();
    EXPECT_EQ(fs::path(temporary).parent_path(), folder());
    EXPECT_TRUE(fs::path(temporary).filename().string().starts_with(".brief.txt.tmp-"));
    // The temporary file is listed as live from construction, before anything is written.
    EXPECT_EQ(liveTemporaryFiles(), std::vector<std::string>{temporary});

    file.write("nieuwe ");
    file.write("inhoud");
    EXPECT_EQ(read("brief.txt"), "oude inhoud") << "the target changes only at commit";
    file.commit();
    EXPECT_EQ(read("brief.txt"), "nieuwe inhoud");
    EXPECT_TRUE(liveTemporaryFiles().empty());
  }
  // After the file goes out of scope, only the target is left, with no temporary file beside it.
  EXPECT_EQ(entries(), std::set<std::string>{"brief.txt"});

  // An empty file replaces too.
  atomicFile empty(path("brief.txt"), beside("brief.txt"));
  empty.commit();
  EXPECT_EQ(read("brief.txt"), "");
}

TEST_F(AtomicFile, AbandonedFileLeavesTheTargetAlone) {
  write("brief.txt", "oude inhoud");
  // Covers an existing and a new target, each with the file open and with it finished. In all four
  // cases the destructor runs without a commit.
  for (const char* name : {"brief.txt", "nieuw.txt"}) {
    for (const bool finished : {false, true}) {
      SCOPED_TRACE(std::string(name) + (finished ? " finished" : " open"));
      atomicFile file(path(name), beside(name));
      file.write("half");
      if (finished) file.finish();
    }
  }
  EXPECT_EQ(read("brief.txt"), "oude inhoud");
  EXPECT_EQ(entries(), std::set<std::string>{"brief.txt"});
  EXPECT_TRUE(liveTemporaryFiles().empty());
}

// Permission bits, other users and file size limits are Linux's.
#ifndef _WIN32
TEST_F(AtomicFile, PermissionsOfTheResult) {
  struct Case {
    const char* name;
    std::optional<unsigned> existing, newFileMode;
    mode_t mask;
    unsigned expected;
  };
  // An existing target's mode wins over both newFileMode and the umask. A new file without a mode
  // gets 0666 under the mask, e.g. 0666 & ~027 = 0640.
  const Case cases[] = {
      {"existing file keeps its mode", 0640, 0600, 022, 0640},
      {"existing executable", 0755, std::nullopt, 077, 0755},
      {"new file with a given mode", std::nullopt, 0600, 0, 0600},
      {"new file under the mask", std::nullopt, std::nullopt, 027, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first, so the rows without an existing mode start from no target.
    fs::remove(path("f"));
    if (c.existing) write("f", "oud", *c.existing);
    ::umask(c.mask);
    atomicFile::options settings = beside("f");
    settings.newFileMode = c.newFileMode;
    atomicFile file(path("f"), settings);
    file.write("nieuw");
    file.commit();
    EXPECT_EQ(modeOf("f"), c.expected);
  }

  // A mode set after the file is finished still applies.
  atomicFile file(path("f"), beside("f"));
  file.finish();
  // setMode after finish still takes effect at commit.
  file.setMode(0700);
  file.commit();
  EXPECT_EQ(modeOf("f"), 0700u);
}

TEST_F(AtomicFile, FolderThatCannotBeWrittenLeavesTheTargetAlone) {
  fs::create_directory(path("alleen-lezen"));
  write("alleen-lezen/brief.txt", "oude inhoud");
  // Others may look into the folders, but nobody may write the inner one.
  const fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
  // The outer folder keeps owner write, and only the inner folder loses it, so opening the
  // temporary file there fails.
  fs::permissions(folder(), readable | fs::perms::owner_write);
  fs::permissions(path("alleen-lezen"), readable);
  const std::string target = path("alleen-lezen/brief.txt");
  const std::string prefix = path("alleen-lezen/.brief.txt.tmp-");

  const std::string message = test::inChild(
      [&] {
        atomicFile file(target, {prefix, std::nullopt, {}});
        file.write("nieuw");
        file.commit();
      },
      true);
  // The failure is reported at the open step with the temporary path and the system's reason, and
  // nothing is left in the inner folder.
  EXPECT_TRUE(message.starts_with("open " + prefix)) << message;
  EXPECT_TRUE(message.ends_with(": Permission denied")) << message;
  EXPECT_EQ(read("alleen-lezen/brief.txt"), "oude inhoud");
  EXPECT_EQ(entries("alleen-lezen"), std::set<std::string>{"brief.txt"});
  // Gives owner write back to the inner folder once the checks are done.
  fs::permissions(path("alleen-lezen"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(AtomicFile, FailedWriteRemovesTheTemporaryFile) {
  write("brief.txt", "oude inhoud");
  // The process may not write files larger than 16 bytes.
  const std::string message = test::inChild(
      [&] {
        atomicFile file(path("brief.txt"), beside("brief.txt"));
        file.write(std::string(100, 'x'));
        file.commit();
      },
      false, 16);
  EXPECT_TRUE(message.starts_with("write " + path(".brief.txt.tmp-"))) << message;
  EXPECT_TRUE(message.ends_with(": File too large")) << message;
  EXPECT_EQ(read("brief.txt"), "oude inhoud");
  EXPECT_EQ(entries(), std::set<std::string>{"brief.txt"});
}

#endif

TEST_F(AtomicFile, FailedRenameRemovesTheTemporaryFile) {
  // The target's folder is missing, so the temporary file cannot be put there.
  const std::string target = path("weg/brief.txt");
  std::string temporary;
  try {
    atomicFile file(target, beside("brief.txt"));
    // Taken before commit, so the expected error text can name the temporary path.
    temporary = file.temporaryPath();
    file.write("inhoud");
    file.commit();
    ADD_FAILURE() << "commit succeeded";
  } catch (const Error& e) {
    // The message names both paths: the temporary file and the target.
    EXPECT_EQ(e.message(), "rename " + temporary + " " + target + ": No such file or directory");
  }
  EXPECT_TRUE(entries().empty());
  EXPECT_TRUE(liveTemporaryFiles().empty());

  // A caller words the failures itself.
  atomicFile::options settings = beside("brief.txt");
  std::optional<atomicFile::step> seen;
  // The describe function gets the failing step and the target, and the Error it returns is what
  // commit throws.
  settings.describe = [&seen](const atomicFile::failure& f) {
    seen = f.what;
    return Error("mislukt: " + f.target);
  };
  atomicFile file(target, settings);
  try {
    // No write was made, yet commit still reaches the rename and fails there.
    file.commit();
    ADD_FAILURE() << "commit succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "mislukt: " + target);
  }
  EXPECT_EQ(seen, atomicFile::step::rename);
  EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFile, LiveTemporaryFilesCanBeRemovedAtOnce) {
  atomicFile first(path("a"), beside("a"));
  atomicFile second(path("b"), beside("b"));
#ifdef _WIN32
  // Windows removes an open file only once it is closed.
  first.finish();
  second.finish();
#endif
  const std::vector<std::string> live = liveTemporaryFiles();
  EXPECT_EQ(std::set<std::string>(live.begin(), live.end()),
            (std::set<std::string>{first.temporaryPath(), second.temporaryPath()}));
  // Deletes both temporary files from disk and from the live list, which the two checks below
  // confirm.
  removeLiveTemporaryFiles();
  EXPECT_TRUE(liveTemporaryFiles().empty());
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace marvolin
