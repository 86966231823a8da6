#include "update/notice.h"

#include <optional>
#include <string>

#include "build_info.h"
#include "platform/environment.h"
#include "platform/stdio.h"
#include "settings/config_file.h"
#include "text/shown_text.h"
#include "update/feed.h"
#include "update/version.h"

namespace marvolin {
namespace {

constexpr std::int64_t kDay = 86400;

std::int64_t wallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whether a day or more passed since `last` (a check time in the future
// counts as recent).
bool dayPassed(std::int64_t now, std::int64_t last) {
  if (last > now) return false;
  std::int64_t elapsed = 0;
  if (__builtin_sub_overflow(now, last, &elapsed)) return true;  // `last` far in the past
  return elapsed >= kDay;
}

void notify(const noticeSetup& setup) {
  if (setup.ownVersion == "dev") return;

  const loadedConfig settings = loadConfigChecked();
  std::string latest = settings.config.LatestVersion;
  const std::int64_t now = setup.now();

  // A settings file that exists but cannot be read is left exactly as it is.
  // The feed is not read either: its time could not be remembered, so every
  // command would wait for it.
  if (dayPassed(now, settings.config.LastUpdateCheck) && !settings.damaged &&
      !settings.unreadable) {
    std::optional<std::string> found;
    try {
      found = fetchLatest(setup.site, setup.feedLimit).Version;
    } catch (...) {
      // The remembered version stays; the next try is a day later.
    }
    // Only now, the feed read, is the file locked, read again and changed in
    // its two members: what other runs wrote meanwhile stays.
    try {
      changeConfig(
          [&](Config& config) {
            config.LastUpdateCheck = now;
            if (found) config.LatestVersion = *found;
            latest = config.LatestVersion;
          },
          damagedConfig::keep);
    } catch (...) {
    }
    if (found) latest = *found;
  }

  if (latest.empty() || compareVersions(latest, setup.ownVersion) <= 0) return;
  writeErr("\n\u2192 Er is een nieuwe versie beschikbaar: " + shownText(latest) + " (jij hebt " +
           std::string(setup.ownVersion) + "). Werk bij met: marvolin update\n");
}

}  // namespace

void maybeNotifyUpdate(const noticeSetup& setup) {
  try {
    notify(setup);
  } catch (...) {
    // The notice is a courtesy: nothing here may change the command's outcome.
  }
}

void maybeNotifyUpdate() {
  // Off in a build that leaves updates to a package manager, for a run whose
  // environment asks for quiet, and in continuous integration ("CI" set, as
  // build services do): no feed read, no settings written, no line.
  if (!selfUpdateBuilt || !environmentValue("MARVOLIN_NO_UPDATE_NOTIFIER").empty() ||
      !environmentValue("CI").empty()) {
    return;
  }
  maybeNotifyUpdate(noticeSetup{downloadSite, wallClockSeconds, version});
}

}  // namespace marvolin
