// elfHeaderMatches and peHeaderMatches (both compiled on every system) over
// any file: the first 9 bytes of the input choose how the checks are asked
// (byte 0: bit 0 the size is not known yet, bit 1 the ELF machine, bits 2-3
// the PE machine, bit 4 the file is longer than the rest of the input by the
// little-endian number in bytes 1 to 8, its further bytes zero); the rest is
// the start of the file. Each check gets the file's head in a heap block of
// exactly its size, so that AddressSanitizer sees any read past it, and must
// agree with a plain reading of the format:
// - ELF: "\x7f" "ELF", 64-bit class, little-endian, version 1 (in the
//   identification and in e_version), type executable (2) or shared object
//   (3), the machine asked for; program headers of 56 bytes, at least one,
//   after the 64-byte header and, when the size is known, inside the file.
// - PE: "MZ" and a 64-byte DOS header whose e_lfanew points to "PE\0\0"
//   followed by the 20-byte file header, all inside the head; the machine
//   asked for; 1 to 96 sections; characteristics of an executable image and
//   not a DLL; an optional header of at least the 112 bytes of the PE32+
//   fixed part, with magic 0x20B; the section table (40 bytes a section)
//   inside the head; when the size is known, SizeOfHeaders and every
//   section's raw data (those of size 0 aside) inside the file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "json_reference.h"
#include "platform/executable_header.h"

namespace {

// Offsets and sizes without overflow.
__extension__ typedef unsigned __int128 bigSize;

// A little-endian field of the head, or nothing when it does not lie inside.
class fields {
 public:
  explicit fields(std::string_view head) : head_(head) {}

  std::optional<std::uint64_t> at(bigSize offset, std::size_t length) const {
    if (offset + length > head_.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const auto byte = static_cast<unsigned char>(head_[static_cast<std::size_t>(offset) + i]);
      value |= std::uint64_t{byte} << (8 * i);
    }
    return value;
  }

 private:
  std::string_view head_;
};

bool plainELF(std::string_view head, std::optional<std::uint64_t> size, std::uint16_t machine) {
  const fields f(head);
  if (head.size() < 64 || head.substr(0, 4) != "\177ELF") return false;
  if (f.at(4, 1) != 2u || f.at(5, 1) != 1u || f.at(6, 1) != 1u || f.at(20, 4) != 1u) return false;
  if (f.at(16, 2) != 2u && f.at(16, 2) != 3u) return false;
  if (f.at(18, 2) != machine) return false;
  const std::uint64_t phoff = *f.at(32, 8);
  const std::uint64_t phentsize = *f.at(54, 2);
  const std::uint64_t phnum = *f.at(56, 2);
  if (phentsize != 56 || phnum == 0 || phoff < 64) return false;
  return !size || bigSize{phoff} + bigSize{phnum} * 56 <= *size;
}

bool plainPE(std::string_view head, std::optional<std::uint64_t> size, std::uint16_t machine) {
  const fields f(head);
  if (head.size() < 64 || head.substr(0, 2) != "MZ") return false;
  const bigSize pe = *f.at(0x3C, 4);
  const bigSize fileHeader = pe + 4;
  const bigSize optional = fileHeader + 20;
  if (optional > head.size() ||
      head.substr(static_cast<std::size_t>(pe), 4) != std::string_view("PE\0\0", 4)) {
    return false;
  }
  if (f.at(fileHeader, 2) != machine) return false;
  const std::uint64_t sections = *f.at(fileHeader + 2, 2);
  const std::uint64_t optionalSize = *f.at(fileHeader + 16, 2);
  const std::uint64_t characteristics = *f.at(fileHeader + 18, 2);
  if ((characteristics & 0x0002) == 0 || (characteristics & 0x2000) != 0) return false;
  if (sections < 1 || sections > 96 || optionalSize < 112) return false;
  const bigSize table = optional + optionalSize;
  if (table + sections * 40 > head.size()) return false;
  if (f.at(optional, 2) != 0x20Bu) return false;
  if (!size) return true;
  if (*f.at(optional + 60, 4) > *size) return false;
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t rawSize = *f.at(table + 40 * i + 16, 4);
    const std::uint64_t rawAt = *f.at(table + 40 * i + 20, 4);
    if (rawSize != 0 && bigSize{rawAt} + rawSize > *size) return false;
  }
  return true;
}

// The first `length` bytes of the file in a heap block of exactly that size.
std::unique_ptr<char[]> headOf(std::string_view given, std::size_t length) {
  std::unique_ptr<char[]> head(new char[length]());
  std::copy_n(given.data(), std::min(length, given.size()), head.get());
  return head;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const unsigned how = data[0];
  std::uint64_t extra = 0;
  for (std::size_t i = 8; i >= 1; --i) extra = extra << 8 | data[i];
  const std::string_view given(reinterpret_cast<const char*>(data) + 9, size - 9);
  std::uint64_t fileSize = given.size();
  if ((how & 0x10) != 0) fileSize = std::max(fileSize, fileSize + extra);  // at most 2^64-1
  const std::optional<std::uint64_t> known =
      (how & 1) != 0 ? std::nullopt : std::optional<std::uint64_t>(fileSize);
  const std::uint16_t elfMachine = (how & 2) != 0 ? 183 : 62;
  static constexpr std::uint16_t peMachines[] = {marvolin::kPEMachineAMD64, 0xAA64, 0x14C,
                                                 marvolin::kPEMachineAMD64};
  const std::uint16_t peMachine = peMachines[how >> 2 & 3];

  const std::size_t elfLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(marvolin::kELFHeadSize, fileSize));
  const std::unique_ptr<char[]> elfHead = headOf(given, elfLength);
  const std::string_view elf(elfHead.get(), elfLength);
  FUZZ_CHECK(marvolin::elfHeaderMatches(elf, known, elfMachine) ==
             plainELF(elf, known, elfMachine));

  const std::size_t peLength =
      static_cast<std::size_t>(std::min<std::uint64_t>(marvolin::kPEHeadSize, fileSize));
  const std::unique_ptr<char[]> peHead = headOf(given, peLength);
  const std::string_view pe(peHead.get(), peLength);
  FUZZ_CHECK(marvolin::peHeaderMatches(pe, known, peMachine) == plainPE(pe, known, peMachine));
  return 0;
}
