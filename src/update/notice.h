#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace marvolin {

// After a successful command: reads the release feed of the built-in download
// site at most once a day (remembering the time and the version found in the
// settings file) and, when the remembered version is newer than this
// program's, prints a notice to standard error. Never fails, never prints
// anything else; off in a build without a release version ("dev"), in a
// build without the self-update, and when $MARVOLIN_NO_UPDATE_NOTIFIER is set
// and not empty (then neither the feed nor the settings file is touched).
void maybeNotifyUpdate();

// What maybeNotifyUpdate works with.
struct noticeSetup {
  std::string_view site;              // the download site whose feed is read
  std::function<std::int64_t()> now;  // the wall clock, seconds since 1970
  std::string_view ownVersion;        // this program's version
  std::chrono::milliseconds feedLimit{2000};
};

// maybeNotifyUpdate with everything it depends on given.
void maybeNotifyUpdate(const noticeSetup& setup);

}  // namespace marvolin
