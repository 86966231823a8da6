#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvolin {

// What the self-update needs to know and do that depends on the system it
// runs on. Everything else about replacing the program is the same everywhere.

// The key under which the release feed lists this build's executable
// ("linux-amd64", "windows-amd64").
std::string_view platformKey();

// The file name the download site gives this platform's executable when the
// feed lists none: "marvolin-cli-<version>-<key>" plus an extension where the
// system wants one.
std::string fallbackExecutableName(std::string_view version);

// How many leading bytes executableHeaderMatches needs.
std::size_t executableHeaderSize();

// Whether a file of `size` bytes that begins with `head` (its first
// executableHeaderSize() bytes, or the whole file when it is shorter) is an
// executable of this system by its whole header: on Linux an ELF file of
// this processor's class, byte order and machine, of type executable or
// shared object, with its program headers inside the file; on Windows a
// PE32+ image for x86-64 with its sections inside the file (see
// executable_header.h). With `size` unknown (std::nullopt, while a download
// is still under way), the parts that do not depend on it.
bool executableHeaderMatches(std::string_view head, std::optional<std::uint64_t> size);

// The name of that executable format for messages ("ELF", "PE").
std::string_view executableFormatName();

// The path of the running program's file as the system reports it. Throws
// Error with the system's message when it cannot tell.
std::string runningExecutablePath();

// Whether runningExecutablePath() still names the running program's file:
// false when that file was removed, or another file was put in its place,
// since the program started. Throws Error with the system's message when it
// cannot tell. On Windows, where the file of a running program can only be
// renamed, true also when the system does not say which file the program
// runs from.
bool programFileIsStillTheProgram();

// Replacing the program's file, so that there is never a moment without a
// program file where the system allows it. The new file is an atomicFile in
// the program's folder; around its commit():
//
// keepPrevious keeps the current file under `old`: on Linux a hard link, or a
// copy where links are impossible, and the program's file stays in place; on
// Windows, which neither replaces nor removes the file of a running program
// but lets it be renamed, the file is moved to `old` and the target is free
// until the commit. Throws Error with the system's message.
void keepPrevious(const std::string& target, const std::string& old);
// restorePrevious undoes keepPrevious after the commit failed; best effort,
// never throws.
void restorePrevious(const std::string& old, const std::string& target) noexcept;
// For the interrupt handler: where keepPrevious moved the program's file
// aside (Windows) and no new file has taken its place yet, moves it back.
// Does nothing otherwise, and on Linux.
void restoreMovedProgram() noexcept;
// Removes a file; failures are ignored.
void removeQuietly(const std::string& path) noexcept;
// Removes "<program>.old", the previous program that an update moved aside
// and could not remove while it still ran (Windows); run at the start of the
// next run. Does nothing on Linux, where the update removes it itself.
void removeOldProgram() noexcept;

}  // namespace marvolin
