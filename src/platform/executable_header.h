#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvolin {

// The header checks of the two executable formats the program is built for,
// as byte logic alone so that both can be tried on any system. Each system's
// executable file picks its own format and machine.
//
// Both take `head`, the file's first bytes (as many as the format's head size,
// or the whole file when it is shorter), and `size`, the file's size, or
// std::nullopt while a download is still under way: then only what does not
// depend on the size is checked, so that something else is refused early.

// A 64-bit little-endian ELF file for `machine` (62 x86-64, 183 AArch64), of
// type executable or shared object, with program headers of the size this
// class has, all inside the file.
constexpr std::size_t kELFHeadSize = 64;
bool elfHeaderMatches(std::string_view head, std::optional<std::uint64_t> size,
                      std::uint16_t machine);

// A PE32+ image for `machine` (0x8664 x86-64): the DOS header ("MZ") pointing
// inside the head to "PE\0\0", a file header marked as an executable image
// and not a DLL, a PE32+ optional header (magic 0x20B) and at least one
// section, its section table inside the head and every section's bytes
// inside the file. The head is large enough for the headers of any linker in
// use; an image whose headers reach further is refused.
constexpr std::size_t kPEHeadSize = 4096;
constexpr std::uint16_t kPEMachineAMD64 = 0x8664;
bool peHeaderMatches(std::string_view head, std::optional<std::uint64_t> size,
                     std::uint16_t machine);

}  // namespace marvolin
