/*
 * Checks outputFile, which writes a target through a hidden temporary file beside it, named with
 * the prefix .name.tmp-, which is made on the first write and renamed over the target by commit.
 * Dropping the object without commit leaves the target as it was and no temporary behind. A new
 * file takes its mode from the file-creation mask, while a replaced one keeps its mode and a link
 * keeps pointing at its replaced file. Devices, standard output and files in folders that take no
 * new entry are written in place. Failures are systemError values quoting the path as given.
 */
#include "platform/output_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "error.h"
#include "platform/system_error.h"
#include "test_support.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

class OutputFile : public test::TemporaryFolder {
 protected:
#ifndef _WIN32
  // The mask 027 clears group write and all other-user bits, giving the 0640 the first test
  // expects.
  test::scopedUmask mask_{027};
#endif
};

TEST_F(OutputFile, NewFileAppearsOnlyAtCommitWithItsWholeContent) {
  {
    outputFile out(path("bewijs.pdf"));
    EXPECT_TRUE(entries().empty()) << "nothing is made before the first write";
    out.write("%PDF");
    out.write("-1.7");
    const std::set<std::string> during = entries();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_TRUE(during.begin()->starts_with(".bewijs.pdf.tmp-"));
    out.commit();
    // written counts the bytes of both writes, 4 + 4 = 8.
    EXPECT_EQ(out.written(), 8);
    EXPECT_FALSE(out.toStandardOutput());
  }
  EXPECT_EQ(read("bewijs.pdf"), "%PDF-1.7");
  EXPECT_EQ(entries(), std::set<std::string>{"bewijs.pdf"});
#ifndef _WIN32
  EXPECT_EQ(modeOf("bewijs.pdf"), 0640u) << "a new file follows the file-creation mask";
#endif

  // An empty content still makes the file.
  outputFile empty(path("leeg.pdf"));
  empty.commit();
  EXPECT_EQ(entries(), (std::set<std::string>{"bewijs.pdf", "leeg.pdf"}));
  EXPECT_EQ(read("leeg.pdf"), "");
}

TEST_F(OutputFile, ExistingFileIsReplacedWholeOrNotAtAll) {
  // Mode 0604 differs from what the mask would give a new file, so a kept mode is visible after
  // replacement.
  write("bewijs.pdf", "oud");
#ifndef _WIN32
  ::chmod(path("bewijs.pdf").c_str(), 0604);
#endif
  {
    outputFile unfinished(path("bewijs.pdf"));
    unfinished.write("half");
    EXPECT_EQ(read("bewijs.pdf"), "oud");
  }
  EXPECT_EQ(read("bewijs.pdf"), "oud") << "without commit the old file stays";
  EXPECT_EQ(entries(), std::set<std::string>{"bewijs.pdf"});

  outputFile out(path("bewijs.pdf"));
  out.write("nieuw");
  out.commit();
  EXPECT_EQ(read("bewijs.pdf"), "nieuw");
  EXPECT_EQ(entries(), std::set<std::string>{"bewijs.pdf"});
#ifndef _WIN32
  EXPECT_EQ(modeOf("bewijs.pdf"), 0604u) << "the replacement keeps the file's permissions";
#endif

  // A commit with no write empties the existing file rather than leaving it.
  outputFile emptied(path("bewijs.pdf"));
  emptied.commit();
  EXPECT_EQ(read("bewijs.pdf"), "");
}

TEST_F(OutputFile, FailuresNameThePathTheUserGave) {
  const std::string target = path("ontbreekt/bewijs.pdf");
  // The failure may come when the object is made or at the first write; the try covers both.
  try {
    outputFile out(target);
    out.write("x");
    ADD_FAILURE() << "a file in a missing folder was written";
  } catch (const systemError& error) {
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.message(), "open " + target + ": " + std::strerror(ENOENT));
    // The code stays reachable through a wrapping error.
    const Error wrapped("download", error);
    ASSERT_NE(wrapped.find<systemError>(), nullptr);
    EXPECT_EQ(wrapped.find<systemError>()->code(), ENOENT);
  }
}

#ifndef _WIN32
TEST_F(OutputFile, LinkStaysALinkAndItsFileIsReplaced) {
  write("doel.pdf", "oud");
  fs::create_symlink("doel.pdf", folder() / "link.pdf");
  // The link is relative, and the new content must land in the file it names, with no temporary
  // left in the folder.
  outputFile out(path("link.pdf"));
  out.write("nieuw");
  out.commit();
  EXPECT_TRUE(fs::is_symlink(folder() / "link.pdf"));
  EXPECT_EQ(read("doel.pdf"), "nieuw");
  EXPECT_EQ(entries(), (std::set<std::string>{"doel.pdf", "link.pdf"}));
}

TEST_F(OutputFile, DeviceIsWrittenDirectlyAndNeverReplaced) {
  // A character device is written straight through, and written still counts its three bytes.
  outputFile out("/dev/null");
  out.write("weg");
  out.commit();
  EXPECT_EQ(out.written(), 3);
  EXPECT_FALSE(out.toStandardOutput());
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Standard output redirected to a file that is opened for appending, as
// `>> log.txt` does: the target is that file, by any name, and what it held
// stays.
TEST_F(OutputFile, StandardOutputItselfIsWrittenThroughStandardOutput) {
  for (const std::string& name : {path("log.txt"), std::string("/dev/stdout")}) {
    SCOPED_TRACE(name);
    write("log.txt", "eerder\n");
    const int log = ::open(path("log.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    // Standard output is saved and put back so that the test's own output does not go to the log
    // after the loop.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(log, STDOUT_FILENO);
    bool toStandardOutput = false;
    {
      outputFile out(name);
      toStandardOutput = out.toStandardOutput();
      out.write("nieuw");
      out.commit();
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(log);
    EXPECT_TRUE(toStandardOutput);
    EXPECT_EQ(read("log.txt"), "eerder\nnieuw");
    EXPECT_EQ(entries(), std::set<std::string>{"log.txt"});
  }
}

// Run as an unprivileged user: a file the user may not write is refused
// before anything is written; a file the user may write in a folder that
// takes no new file is written in place.
TEST_F(OutputFile, PermissionsDecideBetweenRefusalAndWritingInPlace) {
  write("alleen-lezen.pdf", "oud");
  ::chmod(path("alleen-lezen.pdf").c_str(), 0444);
  ::chmod(folder().c_str(), 0777);
  // The folder is opened to all, so only the file's own mode explains the refusal, which comes at
  // construction before any write.
  EXPECT_EQ(test::inChild([&] { outputFile out(path("alleen-lezen.pdf")); }, true),
            "open " + path("alleen-lezen.pdf") + ": Permission denied");
  EXPECT_EQ(read("alleen-lezen.pdf"), "oud");

  fs::create_directory(folder() / "map");
  write("map/beschrijfbaar.pdf", "oud");
  ::chmod(path("map/beschrijfbaar.pdf").c_str(), 0666);
  ::chmod(path("map").c_str(), 0555);
  // A folder with mode 0555 cannot take a temporary file, so the writable file is changed in
  // place. The empty result means the child gave no error message.
  EXPECT_EQ(test::inChild(
                [&] {
                  outputFile out(path("map/beschrijfbaar.pdf"));
                  out.write("nieuw");
                  out.commit();
                },
                true),
            "");
  EXPECT_EQ(read("map/beschrijfbaar.pdf"), "nieuw");
  EXPECT_EQ(entries("map"), std::set<std::string>{"beschrijfbaar.pdf"});
  ::chmod(path("map").c_str(), 0755);
}
#endif

}  // namespace
}  // namespace marvolin
