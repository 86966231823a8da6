#include "platform/temporary_files.h"

#include <array>
#include <atomic>

#include "platform/random_bytes.h"

namespace marvolin::temporaryFiles {
namespace {

// A fixed set of slots that hold the path of a temporary file while it
// exists, so that a signal handler can read and empty it without taking a
// lock or allocating. The paths belong to the atomicFile objects, which stay
// where they are (they cannot be moved).
constexpr std::size_t kSlots = 64;
std::atomic<const char*> liveFiles[kSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

void remember(const char* path) noexcept {
  for (auto& slot : liveFiles) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, path)) return;
  }
}

void forget(const char* path) noexcept {
  for (auto& slot : liveFiles) {
    const char* expected = path;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
}

void takeAll(void (*remove)(const char* path) noexcept) noexcept {
  for (auto& slot : liveFiles) {
    if (const char* path = slot.exchange(nullptr); path != nullptr) remove(path);
  }
}

std::vector<std::string> listed() {
  std::vector<std::string> paths;
  for (const auto& slot : liveFiles) {
    if (const char* path = slot.load(); path != nullptr) paths.emplace_back(path);
  }
  return paths;
}

// A name already taken is rare, and is followed by another try.
std::string randomName() {
  static constexpr char kCharacters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 6> bytes;
  fillRandom(bytes);
  std::string name;
  for (const unsigned char byte : bytes) name += kCharacters[byte % (sizeof kCharacters - 1)];
  return name;
}

}  // namespace marvolin::temporaryFiles
