#pragma once

#include <string>
#include <string_view>

namespace marvolin {

// What the self-update needs to know and do that depends on the system it
// runs on. Everything else about replacing the program is the same everywhere.

// The key under which the release feed lists this build's executable
// ("linux-amd64").
std::string_view platformKey();

// The file name the download site gives this platform's executable when the
// feed lists none: "marvolin-cli-<version>-<key>" plus an extension where the
// system wants one.
std::string fallbackExecutableName(std::string_view version);

// How many leading bytes executableSignatureMatches needs.
std::size_t executableSignatureSize();

// Whether a file that begins with `head` (at least executableSignatureSize()
// bytes, or the whole file when it is shorter) is an executable of this
// system.
bool executableSignatureMatches(std::string_view head);

// The name of that executable format for messages ("ELF").
std::string_view executableFormatName();

// The path of the running program's file as the system reports it. Throws
// Error with the system's message when it cannot tell.
std::string runningExecutablePath();

// A new file with a unique name in a folder, written from the start; its name
// is removed when the object goes, unless it was handed over by release().
class newExecutableFile {
 public:
  // Creates "<folder>/<prefix><random>". Throws Error with the system's message.
  newExecutableFile(const std::string& folder, std::string_view prefix);
  ~newExecutableFile();
  newExecutableFile(const newExecutableFile&) = delete;
  newExecutableFile& operator=(const newExecutableFile&) = delete;

  const std::string& path() const { return path_; }

  // Appends bytes. Throws Error with the system's message.
  void write(std::string_view bytes);
  // Closes the file; a failure to close is ignored.
  void close();
  // Gives the file the mode of a program (owner rwx, group and others r-x).
  // Throws Error with the system's message.
  void makeExecutable();
  // The name now belongs to someone else (the file was renamed); it is no
  // longer removed.
  void release() { path_.clear(); }

 private:
  std::string path_;
  int fd_ = -1;
};

// Replacing the program's file, in three steps, so that there is never a
// moment without a program file where the system allows it:
//
// keepPrevious keeps the current file under `old` (on Linux a hard link, or a
// copy where links are impossible; the program's file stays in place).
void keepPrevious(const std::string& target, const std::string& old);
// putInPlace moves the new file over the program's file in one step.
void putInPlace(const std::string& fresh, const std::string& target);
// restorePrevious undoes keepPrevious after putInPlace failed; best effort,
// never throws.
void restorePrevious(const std::string& old, const std::string& target) noexcept;
// Removes a file; failures are ignored.
void removeQuietly(const std::string& path) noexcept;
//
// keepPrevious and putInPlace throw Error with the system's message.

}  // namespace marvolin
