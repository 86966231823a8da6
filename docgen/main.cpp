// marvolin-docgen: writes the shell completions and the manual page of this
// build of marvolin into a folder, from the command table and the options
// each command declares.
//   marvolin-docgen FOLDER DATE
// FOLDER receives marvolin.bash, _marvolin (zsh), marvolin.fish and
// marvolin.1; DATE goes in the manual page's footer.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "completions.h"
#include "manual_page.h"
#include "reference.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  if (!file) {
    std::cerr << "marvolin-docgen: cannot write " << path.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: marvolin-docgen FOLDER DATE\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "marvolin-docgen: cannot make " << folder.string() << ": " << error.message()
              << "\n";
    return 1;
  }
  using namespace marvolin::docgen;
  const programReference program = describeProgram();
  const bool written = writeFile(folder / "marvolin.bash", bashCompletion(program)) &&
                       writeFile(folder / "_marvolin", zshCompletion(program)) &&
                       writeFile(folder / "marvolin.fish", fishCompletion(program)) &&
                       writeFile(folder / "marvolin.1", manualPage(program, argv[2]));
  return written ? 0 : 1;
}
