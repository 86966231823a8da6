#include "platform/executable_header.h"

namespace marvolin {
namespace {

// The little-endian number of `length` bytes at `at`.
std::uint64_t littleEndian(std::string_view bytes, std::size_t at, std::size_t length) {
  std::uint64_t value = 0;
  for (std::size_t i = length; i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// The parts of a 64-bit ELF header that make a file a program a system can run.
constexpr std::string_view kELFMagic = "\177ELF";
constexpr unsigned kClass64 = 2;
constexpr unsigned kLittleEndian = 1;
constexpr unsigned kCurrentVersion = 1;
constexpr std::uint64_t kTypeExecutable = 2;
constexpr std::uint64_t kTypeShared = 3;
constexpr std::uint64_t kProgramHeaderSize = 56;

// The parts of a PE image's headers.
constexpr std::string_view kDOSMagic = "MZ";
constexpr std::size_t kDOSHeaderSize = 64;
constexpr std::size_t kNewHeaderOffsetAt = 0x3C;  // e_lfanew
constexpr std::string_view kPESignature{"PE\0\0", 4};
constexpr std::size_t kFileHeaderSize = 20;  // after the signature
constexpr std::uint64_t kExecutableImage = 0x0002;
constexpr std::uint64_t kDLL = 0x2000;
constexpr std::uint64_t kPE32PlusMagic = 0x20B;
// The fixed part of a PE32+ optional header, before its data directories.
constexpr std::uint64_t kOptionalHeaderMinimum = 112;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::uint64_t kMostSections = 96;  // what the system loads at most

}  // namespace

bool elfHeaderMatches(std::string_view head, std::optional<std::uint64_t> size,
                      std::uint16_t machine) {
  if (head.size() < kELFHeadSize || !head.starts_with(kELFMagic)) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  if (byte(4) != kClass64 || byte(5) != kLittleEndian || byte(6) != kCurrentVersion) return false;
  const std::uint64_t type = littleEndian(head, 16, 2);
  if (type != kTypeExecutable && type != kTypeShared) return false;
  if (littleEndian(head, 18, 2) != machine || littleEndian(head, 20, 4) != kCurrentVersion) {
    return false;
  }
  // The program headers tell the system what to load: there must be some,
  // of the size this class of file has.
  const std::uint64_t offset = littleEndian(head, 32, 8);
  const std::uint64_t entrySize = littleEndian(head, 54, 2);
  const std::uint64_t count = littleEndian(head, 56, 2);
  if (entrySize != kProgramHeaderSize || count == 0 || offset < kELFHeadSize) return false;
  if (!size) return true;
  return offset <= *size && count * entrySize <= *size - offset;
}

bool peHeaderMatches(std::string_view head, std::optional<std::uint64_t> size,
                     std::uint16_t machine) {
  if (head.size() < kDOSHeaderSize || !head.starts_with(kDOSMagic)) return false;
  // Every header up to the end of the section table lies in the head.
  const std::uint64_t peAt = littleEndian(head, kNewHeaderOffsetAt, 4);
  const std::uint64_t fileHeaderAt = peAt + kPESignature.size();
  const std::uint64_t optionalAt = fileHeaderAt + kFileHeaderSize;
  if (optionalAt > head.size() || head.substr(peAt, kPESignature.size()) != kPESignature) {
    return false;
  }
  if (littleEndian(head, fileHeaderAt, 2) != machine) return false;
  const std::uint64_t sections = littleEndian(head, fileHeaderAt + 2, 2);
  const std::uint64_t optionalSize = littleEndian(head, fileHeaderAt + 16, 2);
  const std::uint64_t characteristics = littleEndian(head, fileHeaderAt + 18, 2);
  if ((characteristics & kExecutableImage) == 0 || (characteristics & kDLL) != 0) return false;
  if (sections == 0 || sections > kMostSections || optionalSize < kOptionalHeaderMinimum) {
    return false;
  }
  const std::uint64_t sectionsAt = optionalAt + optionalSize;
  if (sectionsAt + sections * kSectionHeaderSize > head.size()) return false;
  if (littleEndian(head, optionalAt, 2) != kPE32PlusMagic) return false;
  if (!size) return true;

  // The headers the system maps, and the bytes of every section, are in the file.
  const std::uint64_t headersSize = littleEndian(head, optionalAt + 60, 4);  // SizeOfHeaders
  if (headersSize > *size) return false;
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::size_t at = sectionsAt + i * kSectionHeaderSize;
    const std::uint64_t rawSize = littleEndian(head, at + 16, 4);
    const std::uint64_t rawAt = littleEndian(head, at + 20, 4);
    if (rawSize != 0 && (rawAt > *size || rawSize > *size - rawAt)) return false;
  }
  return true;
}

}  // namespace marvolin
