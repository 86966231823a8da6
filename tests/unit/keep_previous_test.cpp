#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "error.h"
#include "platform/executable.h"
#include "portable.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

// The program's file and the name it is kept under, in a folder of their own.
class KeepPrevious : public ::testing::Test {
 protected:
  KeepPrevious() { write("marvolin", "oud"); }
  ~KeepPrevious() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

  const fs::path dir_ = test::makeTemporaryFolder();
  const std::string target = path("marvolin");
  const std::string old = path("marvolin.old");
};

TEST_F(KeepPrevious, KeepsTheFileAndPutsItBackWhenTheNewOneFailed) {
  keepPrevious(target, old);
  EXPECT_EQ(read("marvolin.old"), "oud");
  restorePrevious(old, target);
  EXPECT_EQ(read("marvolin"), "oud");
  EXPECT_FALSE(exists("marvolin.old"));
}

TEST_F(KeepPrevious, AnInterruptLeavesAProgramInPlace) {
  // Before the new file took its place: the previous one is there.
  keepPrevious(target, old);
  restoreMovedProgram();
  EXPECT_EQ(read("marvolin"), "oud");

  // After: the new one stays.
  removeQuietly(old);
  keepPrevious(target, old);
  write("nieuw", "nieuw");
  fs::rename(dir_ / "nieuw", target);
  restoreMovedProgram();
  EXPECT_EQ(read("marvolin"), "nieuw");
  EXPECT_EQ(read("marvolin.old"), "oud");
}

TEST_F(KeepPrevious, FailsWithTheSystemsMessageAndRemovesQuietly) {
  EXPECT_THROW(keepPrevious(path("nergens"), path("nergens.old")), Error);
  // A kept file that still exists is not replaced.
  write("marvolin.old", "ouder");
  EXPECT_THROW(keepPrevious(target, old), Error);
  EXPECT_EQ(read("marvolin"), "oud");
  EXPECT_EQ(read("marvolin.old"), "ouder");

  removeQuietly(old);
  EXPECT_FALSE(exists("marvolin.old"));
  removeQuietly(old);  // nothing there: no failure either
}

}  // namespace
}  // namespace marvolin
