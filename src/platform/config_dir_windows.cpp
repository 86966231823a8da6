#include "platform/config_dir.h"

#include <shlobj.h>
#include <windows.h>

#include "error.h"
#include "platform/environment.h"
#include "platform/wide_text.h"

namespace marvolin {

// Windows: the user's roaming application data folder (%AppData%), as the
// shell names it; the APPDATA variable when the shell cannot tell.
result<std::string> userConfigDir() {
  PWSTR folder = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    std::string dir = utf8From(folder);
    CoTaskMemFree(folder);
    if (!dir.empty()) return dir;
  } else {
    CoTaskMemFree(folder);
  }
  std::string dir = environmentValue("APPDATA");
  if (dir.empty()) return Error("the AppData folder is unknown and %APPDATA% is not defined");
  return dir;
}

}  // namespace marvolin
