#include "platform/executable_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/executable.h"
#include "platform/files.h"

namespace marvolin {
namespace {

constexpr std::uint16_t kX86_64 = 62;

// Writes `length` bytes of the little-endian `value` at `at`.
void put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The header of a 64-bit x86-64 ELF executable with 3 program headers
// right after it, in a file of 4096 bytes.
std::string elfFile() {
  std::string file(4096, '\0');
  file.replace(0, 4, "\177ELF");
  file[4] = 2;          // 64-bit
  file[5] = 1;          // little-endian
  file[6] = 1;          // version
  put(file, 16, 2, 2);  // executable
  put(file, 18, kX86_64, 2);
  put(file, 20, 1, 4);
  put(file, 32, 64, 8);  // program headers' offset
  put(file, 54, 56, 2);  // their size
  put(file, 56, 3, 2);   // their count
  return file;
}

TEST(ELFHeader, TakesAProgramOrSharedObjectOfThisMachine) {
  const std::string file = elfFile();
  const std::string head = file.substr(0, kELFHeadSize);
  EXPECT_TRUE(elfHeaderMatches(head, file.size(), kX86_64));
  EXPECT_TRUE(elfHeaderMatches(head, std::nullopt, kX86_64));
  std::string shared = head;
  put(shared, 16, 3, 2);
  EXPECT_TRUE(elfHeaderMatches(shared, file.size(), kX86_64));
  // Program headers that end exactly at the end of the file.
  EXPECT_TRUE(elfHeaderMatches(head, 64 + 3 * 56, kX86_64));
}

TEST(ELFHeader, RefusesWhatTheSystemWouldNotRun) {
  struct change {
    const char* name;
    std::size_t at;
    std::uint64_t value;
    std::size_t length;
  };
  const change changes[] = {
      {"another magic", 1, 'e', 1},
      {"32-bit", 4, 1, 1},
      {"big-endian", 5, 2, 1},
      {"an object file", 16, 1, 2},
      {"a core dump", 16, 4, 2},
      {"another machine", 18, 183, 2},
      {"another version", 20, 2, 4},
      {"no program headers", 56, 0, 2},
      {"program headers of another size", 54, 32, 2},
      {"program headers inside the header", 32, 8, 8},
  };
  for (const change& c : changes) {
    std::string head = elfFile().substr(0, kELFHeadSize);
    put(head, c.at, c.value, c.length);
    EXPECT_FALSE(elfHeaderMatches(head, 4096, kX86_64)) << c.name;
    EXPECT_FALSE(elfHeaderMatches(head, std::nullopt, kX86_64)) << c.name;
  }
  const std::string head = elfFile().substr(0, kELFHeadSize);
  EXPECT_FALSE(elfHeaderMatches(head.substr(0, 63), 63, kX86_64)) << "too short";
  EXPECT_FALSE(elfHeaderMatches("\177ELF", 4, kX86_64)) << "a bare mark";
  EXPECT_FALSE(elfHeaderMatches(head, 64 + 3 * 56 - 1, kX86_64)) << "program headers cut off";
  EXPECT_FALSE(elfHeaderMatches(head, 10, kX86_64)) << "offset beyond the end";
}

TEST(ExecutableHeader, TakesTheRunningTestProgramOfThisSystemOnly) {
  const std::string file = readFile(runningExecutablePath());
  const std::string head = file.substr(0, executableHeaderSize());
  EXPECT_TRUE(executableHeaderMatches(head, file.size()));
  EXPECT_TRUE(executableHeaderMatches(head, std::nullopt));
  // And it is no program of the other system.
  const bool elf = elfHeaderMatches(file.substr(0, kELFHeadSize), file.size(), kX86_64);
  const bool pe = peHeaderMatches(file.substr(0, kPEHeadSize), file.size(), kPEMachineAMD64);
  EXPECT_FALSE(elf && pe);
  EXPECT_EQ(pe, executableFormatName() == "PE");
}

// Where the pieces of the PE image below lie.
constexpr std::size_t kPEAt = 0x80;
constexpr std::size_t kFileHeaderAt = kPEAt + 4;
constexpr std::size_t kOptionalAt = kFileHeaderAt + 20;
constexpr std::size_t kOptionalSize = 240;  // with its 16 data directories
constexpr std::size_t kSectionsAt = kOptionalAt + kOptionalSize;
constexpr std::size_t kImageSize = 0x1400;

// A PE32+ x86-64 console program as a linker lays it out: headers in the
// first 0x400 bytes, then two sections of 0x800 bytes each, and a third
// that takes no room in the file.
std::string peFile() {
  std::string file(kImageSize, '\0');
  file.replace(0, 2, "MZ");
  put(file, 0x3C, kPEAt, 4);
  file.replace(kPEAt, 4, std::string("PE\0\0", 4));
  put(file, kFileHeaderAt, kPEMachineAMD64, 2);
  put(file, kFileHeaderAt + 2, 3, 2);  // sections
  put(file, kFileHeaderAt + 16, kOptionalSize, 2);
  put(file, kFileHeaderAt + 18, 0x0022, 2);  // executable image, large addresses
  put(file, kOptionalAt, 0x20B, 2);
  put(file, kOptionalAt + 60, 0x400, 4);  // size of the headers
  const std::uint64_t raw[3][2] = {{0x800, 0x400}, {0x800, 0xC00}, {0, 0}};
  const char* names[3] = {".text", ".data", ".bss"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t at = kSectionsAt + i * 40;
    const std::string_view name = names[i];
    file.replace(at, name.size(), name);
    put(file, at + 16, raw[i][0], 4);
    put(file, at + 20, raw[i][1], 4);
  }
  return file;
}

std::string peHead(const std::string& file) { return file.substr(0, kPEHeadSize); }

TEST(PEHeader, TakesAnImageOfThisMachine) {
  const std::string file = peFile();
  EXPECT_TRUE(peHeaderMatches(peHead(file), file.size(), kPEMachineAMD64));
  EXPECT_TRUE(peHeaderMatches(peHead(file), std::nullopt, kPEMachineAMD64));
  // Data after the last section (a signature) does no harm.
  EXPECT_TRUE(peHeaderMatches(peHead(file), file.size() + 100, kPEMachineAMD64));
  EXPECT_FALSE(elfHeaderMatches(file.substr(0, kELFHeadSize), file.size(), kX86_64));
}

TEST(PEHeader, RefusesWhatTheSystemWouldNotRun) {
  struct change {
    const char* name;
    std::size_t at;
    std::uint64_t value;
    std::size_t length;
  };
  const change changes[] = {
      {"no DOS mark", 0, 'Z', 1},
      {"no PE signature", kPEAt + 2, 'X', 1},
      {"the signature pointed to elsewhere", 0x3C, kPEAt + 8, 4},
      {"a new header beyond the head", 0x3C, kPEHeadSize - 8, 4},
      {"a new header far beyond the file", 0x3C, 0xFFFFFFF0, 4},
      {"32-bit x86", kFileHeaderAt, 0x14C, 2},
      {"ARM64", kFileHeaderAt, 0xAA64, 2},
      {"not an executable image (an object file)", kFileHeaderAt + 18, 0x0020, 2},
      {"a DLL", kFileHeaderAt + 18, 0x2022, 2},
      {"no sections", kFileHeaderAt + 2, 0, 2},
      {"a section table beyond the head", kFileHeaderAt + 2, 96, 2},
      {"an optional header too small for PE32+", kFileHeaderAt + 16, 96, 2},
      {"a PE32 optional header", kOptionalAt, 0x10B, 2},
      {"a ROM image", kOptionalAt, 0x107, 2},
  };
  for (const change& c : changes) {
    std::string file = peFile();
    put(file, c.at, c.value, c.length);
    EXPECT_FALSE(peHeaderMatches(peHead(file), file.size(), kPEMachineAMD64)) << c.name;
    EXPECT_FALSE(peHeaderMatches(peHead(file), std::nullopt, kPEMachineAMD64)) << c.name;
  }
}

TEST(PEHeader, RefusesAnImageCutShort) {
  const std::string file = peFile();
  // The headers decide early; what lies beyond them only once the size is known.
  for (const std::size_t cut :
       {std::size_t{1}, std::size_t{63}, kFileHeaderAt + 10, kSectionsAt + 2 * 40}) {
    const std::string part = file.substr(0, cut);
    EXPECT_FALSE(peHeaderMatches(part, part.size(), kPEMachineAMD64)) << cut;
  }
  for (const std::size_t cut : {std::size_t{0x3FF}, std::size_t{0x401}, kImageSize - 1}) {
    EXPECT_FALSE(peHeaderMatches(peHead(file), cut, kPEMachineAMD64)) << cut;
    EXPECT_TRUE(peHeaderMatches(peHead(file), std::nullopt, kPEMachineAMD64)) << cut;
  }
  // A section whose bytes would lie past 4 GiB.
  std::string far = peFile();
  put(far, kSectionsAt + 40 + 20, 0xFFFFFF00, 4);
  EXPECT_FALSE(peHeaderMatches(peHead(far), far.size(), kPEMachineAMD64));
}

}  // namespace
}  // namespace marvolin
