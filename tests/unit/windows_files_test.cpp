// The Windows side of the platform layer: paths in UTF-8 that reach the
// wide-character calls intact, both separators, and the system's errors worded
// as on Linux. Built on Windows only.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <filesystem>

#include "error.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/wide_text.h"
#include "test_support.h"

namespace marvolin {
namespace {

namespace fs = std::filesystem;

TEST(WideText, RoundTripsEveryPlane) {
  // The sample has two-, three- and four-byte UTF-8. The last needs a surrogate pair in UTF-16, so
  // the round trip covers each length.
  const std::string text = "\xC3\xA9\xC3\xA9n \xE2\x82\xAC \xF0\x9F\x93\xAE";  // één € 📮
  EXPECT_EQ(wideFrom(text), L"\u00e9\u00e9n \u20ac \U0001F4EE");
  EXPECT_EQ(utf8From(wideFrom(text)), text);
  EXPECT_EQ(wideFrom(""), L"");
  EXPECT_EQ(utf8From(L""), "");
  // A byte that starts no character becomes U+FFFD.
  EXPECT_EQ(wideFrom("a\xFF"), L"a\uFFFD");
}

TEST(PathParts, BothSeparatorsAndDriveRoots) {
  const std::pair<const char*, const char*> folders[] = {
      {"C:\\Users\\x\\brief.pdf", "C:\\Users\\x"},
      {"docs/brief.pdf", "docs"},
      {"C:\\brief.pdf", "C:\\"},
      {"C:/brief.pdf", "C:/"},
      {"C:brief.pdf", "C:"},
      {"\\brief.pdf", "\\"},
      {"brief.pdf", "."},
      {"\\\\server\\share\\brief.pdf", "\\\\server\\share"},
  };
  for (const auto& [path, folder] : folders) EXPECT_EQ(folderOf(path), folder) << path;
  EXPECT_EQ(baseName("C:\\Users\\x\\brief.pdf"), "brief.pdf");
  EXPECT_EQ(baseName("docs/sub\\brief.pdf"), "brief.pdf");
  EXPECT_EQ(baseName("docs\\"), "docs");
}

TEST(Environment, ValuesArriveAsUtf8) {
  test::setEnvironment("MARVOLIN_TEST_VALUE", "\xC3\xA9\xC3\xA9n \xE2\x82\xAC");
  EXPECT_EQ(environmentValue("MARVOLIN_TEST_VALUE"), "\xC3\xA9\xC3\xA9n \xE2\x82\xAC");
  // Longer than the first buffer the reader tries.
  const std::string longValue(3000, 'x');
  test::setEnvironment("MARVOLIN_TEST_VALUE", longValue);
  EXPECT_EQ(environmentValue("MARVOLIN_TEST_VALUE"), longValue);
  // Removing the variable keeps it from reaching later tests in the same process.
  test::unsetEnvironment("MARVOLIN_TEST_VALUE");
  EXPECT_EQ(environmentValue("MARVOLIN_TEST_VALUE"), "");
}

class WindowsFiles : public test::TemporaryFolder {};

TEST_F(WindowsFiles, NamesBeyondTheCodePageAreWrittenAndRead) {
  const std::string name = "\xC3\xA9\xC3\xA9n \xE2\x82\xAC \xF0\x9F\x93\xAE.txt";  // één € 📮.txt
  // The options start with a temporary-name prefix inside the test folder; the other two fields
  // are left as nullopt and empty.
  atomicFile file(path(name), {path(".tmp-"), std::nullopt, {}});
  file.write("regel 1\nregel 2\n");
  file.commit();
  // The name on disk is the one asked for, and no byte changed ("\n" stays).
  EXPECT_TRUE(fs::exists(folder() / wideFrom(name)));
  EXPECT_EQ(readFile(path(name)), "regel 1\nregel 2\n");
  EXPECT_EQ(kindAt(path(name), "open"), fileKind::regular);
  // 16 bytes is two 7-character lines plus two newlines.
  EXPECT_EQ(regularFileSize(openForReading(path(name))), 16u);

  // A second commit replaces the file that is there now.
  atomicFile again(path(name), {path(".tmp-"), std::nullopt, {}});
  again.write("nieuw");
  again.commit();
  EXPECT_EQ(readFile(path(name)), "nieuw");
  // Exactly one entry means the second commit replaced the file and left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator{}), 1);
}

TEST_F(WindowsFiles, KindsAndErrorsReadAsOnLinux) {
  // A missing name reads as missing, the test folder as a folder, and the NUL device as other
  // rather than regular.
  EXPECT_EQ(kindAt(path("weg"), "open"), fileKind::missing);
  EXPECT_TRUE(nothingAt(path("weg")));
  EXPECT_EQ(kindAt(utf8From(folder().wstring()), "open"), fileKind::folder);
  EXPECT_EQ(kindAt("NUL", "open"), fileKind::other);
  EXPECT_FALSE(openExisting(path("weg")).has_value());
  // A path through a missing folder also gives no handle instead of throwing.
  EXPECT_FALSE(openExisting(path("weg\\ook-weg")).has_value());

  // Turns a thrown Error into its message, and no throw into "(no error)", so a mismatch shows in
  // the failure.
  const auto messageOf = [](const std::function<void()>& action) -> std::string {
    try {
      action();
    } catch (const Error& error) {
      return error.message();
    }
    return "(no error)";
  };
  const std::string here = utf8From(folder().wstring());
  // Messages take the form operation, path, colon, then the Linux wording. A folder fails on read,
  // not on open.
  EXPECT_EQ(messageOf([&] { openForReading(path("weg")); }),
            "open " + path("weg") + ": No such file or directory");
  EXPECT_EQ(messageOf([&] { openForReading(here); }), "read " + here + ": Is a directory");
  EXPECT_EQ(messageOf([&] { openExisting(here); }), "read " + here + ": Is a directory");
}

TEST_F(WindowsFiles, RenameIfFreeNeverReplaces) {
  write("a", "a");
  write("b", "b");
  // b exists, so the rename fails and leaves both files; c is free, so the second call moves a
  // there.
  EXPECT_FALSE(renameIfFree(path("a"), path("b")));
  EXPECT_TRUE(renameIfFree(path("a"), path("c")));
  EXPECT_TRUE(nothingAt(path("a")));
  EXPECT_EQ(readFile(path("b")), "b");
  EXPECT_EQ(readFile(path("c")), "a");
}

TEST_F(WindowsFiles, MakePrivateFoldersMakesEveryMissingLevel) {
  // Mixing both separators checks that the levels are split on either one.
  const std::string deep = path("een\\twee/drie");
  makePrivateFolders(deep);
  EXPECT_TRUE(isFolder(deep));
  makePrivateFolders(deep);  // already there: nothing to do
  write("bestand", "x");
  try {
    // A file in the way stops the walk, and the message names that file rather than the full path
    // asked for.
    makePrivateFolders(path("bestand\\map"));
    ADD_FAILURE() << "made a folder inside a file";
  } catch (const Error& error) {
    EXPECT_EQ(error.message(), "mkdir " + path("bestand") + ": Not a directory");
  }
}

TEST_F(WindowsFiles, ResolveLinksGivesAnAbsolutePath) {
  write("brief.txt", "x");
  const std::string resolved = resolveLinks(path("brief.txt"));
  // The two are compared as fs::path rather than as strings, so the spelling of separators does
  // not count.
  EXPECT_EQ(fs::path(wideFrom(resolved)), fs::path(wideFrom(path("brief.txt"))));
  // A path that does not exist comes back unchanged rather than as an error.
  EXPECT_EQ(resolveLinks(path("weg")), path("weg"));
  // A regular file is no link, so followLink gives its own path.
  EXPECT_EQ(followLink(path("brief.txt"), "open"), path("brief.txt"));
}

}  // namespace
}  // namespace marvolin

#endif
