#pragma once

#include <chrono>
#include <cstdint>

namespace marvolin {

// One line on standard error that shows a transfer while it lasts: drawn
// only when standard error is a terminal and the transfer has taken longer
// than a second, redrawn in place a few times a second, and erased when the
// meter ends or an interrupt ends the program (platform/progress_line.h), so
// that what follows looks as if it had never been there.
class progressMeter {
 public:
  // `wanted` false makes a meter that never draws.
  explicit progressMeter(bool wanted);
  ~progressMeter();
  progressMeter(const progressMeter&) = delete;
  progressMeter& operator=(const progressMeter&) = delete;

  // The transfer's state: bytes done, the total when known (-1 otherwise),
  // and whether they are being sent or received.
  void update(bool sending, std::int64_t done, std::int64_t total);

  // Erases the line, if one was drawn.
  void erase();

 private:
  using clock = std::chrono::steady_clock;
  bool active_;
  bool drawn_ = false;
  clock::time_point start_ = clock::now();
  clock::time_point lastDrawn_{};
};

}  // namespace marvolin
