#include <gtest/gtest.h>

#include <filesystem>

#include "error.h"
#include "platform/executable.h"
#include "test_support.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

// The program's file and the name it is kept under, in a folder of their own.
class KeepPrevious : public test::TemporaryFolder {
 protected:
  KeepPrevious() { write("marvolin", "oud"); }

  bool exists(const std::string& name) const { return fs::exists(path(name)); }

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
  fs::rename(path("nieuw"), target);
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
