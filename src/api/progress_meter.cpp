/*
 * Throttles drawing of the transfer line: the line stays hidden for the first second after
 * construction, then is redrawn at most every 250 ms with an average byte rate, and is erased only
 * if it was drawn.
 */
#include "api/progress_meter.h"

#include <string>

#include "platform/progress_line.h"
#include "platform/terminal.h"
#include "text/progress_text.h"

namespace marvolin {
namespace {

// Short transfers show nothing; longer ones are redrawn at this pace.
constexpr std::chrono::milliseconds kQuietStart{1000};
constexpr std::chrono::milliseconds kRedrawEvery{250};

}  // namespace

progressMeter::progressMeter(bool wanted) : active_(wanted && standardErrorIsTerminal()) {}

progressMeter::~progressMeter() { erase(); }

void progressMeter::update(bool sending, std::int64_t done, std::int64_t total) {
  if (!active_) return;
  const clock::time_point now = clock::now();
  const auto elapsed = now - start_;
  // The `drawn_` check lets the first draw happen as soon as the quiet second ends, since
  // `lastDrawn_` is not yet set.
  if (elapsed < kQuietStart || (drawn_ && now - lastDrawn_ < kRedrawEvery)) return;
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // `seconds` is at least 1 here, so it never divides by zero; for example, 3,000,000 bytes after
  // 1.5 s gives 2,000,000 bytes per second.
  const double rate = static_cast<double>(done) / seconds;
  drawProgressLine(progressText(sending, done, total, rate));
  drawn_ = true;
  lastDrawn_ = now;
}

void progressMeter::erase() {
  if (!drawn_) return;
  eraseProgressLine();
  drawn_ = false;
}

}  // namespace marvolin
