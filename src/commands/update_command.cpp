#include "commands/update_command.h"

#include <chrono>

#include "build_info.h"
#include "cli/flags.h"
#include "commands/commands.h"
#include "error.h"
#include "platform/executable.h"
#include "platform/stdio.h"
#include "text/shown_text.h"
#include "update/feed.h"
#include "update/self_replace.h"
#include "update/version.h"

namespace marvolin {
namespace {

constexpr std::chrono::seconds kFeedLimit{15};

// The entry of `map` under `key`; empty when there is none.
std::string entry(const std::map<std::string, std::string>& map, std::string_view key) {
  const auto it = map.find(std::string(key));
  return it == map.end() ? std::string() : it->second;
}

struct updateOptions {
  bool check = false;
  std::string site;

  void declare(FlagSet& fs) {
    fs.Bool(&check, "check", false, "alleen controleren op een nieuwe versie, niet installeren");
    fs.String(&site, "site", std::string(downloadSite), "basis-URL van de downloadsite");
  }
};

// A build without the self-update refuses every word after "update", so it
// reads no options.
std::vector<optionInfo> updateOptionList() {
  if (!selfUpdateBuilt) return {};
  return optionsOf(updateOptions{});
}

void updateUnlessOff(words args) {
  if (!selfUpdateBuilt) {
    throw Error(std::string(selfUpdateOffMessage));
  }
  runUpdate(args, version);
}

}  // namespace

void runUpdate(words args, std::string_view ownVersion) {
  updateOptions own;
  FlagSet options = newFlagSet("update");
  own.declare(options);
  options.parse(args);
  const bool check = own.check;
  const std::string& site = own.site;

  latestInfo latest;
  try {
    latest = fetchLatest(site, kFeedLimit);
  } catch (const Error& e) {
    throw Error("kon laatste versie niet ophalen", e);
  }

  // The feed's version is shown with its control characters made harmless.
  const std::string shownLatest = shownText(latest.Version);
  writeOut("huidige versie : " + std::string(ownVersion) + "\nlaatste versie : " + shownLatest +
           "\n");

  // Only a newer version is installed, never an older one; a build without a
  // release version always takes the feed's.
  const bool upToDate = ownVersion != "dev" && compareVersions(latest.Version, ownVersion) <= 0;
  if (upToDate) {
    writeOut("Je hebt al de laatste versie.\n");
    return;
  }
  if (check) {
    writeOut("Er is een nieuwe versie beschikbaar: " + shownLatest + "\n");
    return;
  }

  std::string address = entry(latest.Downloads, platformKey());
  if (address.empty()) {
    address = trimSite(site) + "/downloads/" + fallbackExecutableName(latest.Version);
  }
  // The signatures only matter to a build that pins a release key.
  const bool signedReleases = !updatePublicKey.empty();
  std::string unusable = latest.SHA256Problem;
  if (unusable.empty() && signedReleases) unusable = latest.SignaturesProblem;
  selfReplace(address,
              downloadChecks{
                  .allowHTTP = isPlainHTTP(site),
                  .version = latest.Version,
                  .sha256 = entry(latest.SHA256, platformKey()),
                  .releaseKey = std::string(updatePublicKey),
                  .signature = signedReleases ? entry(latest.Signatures, platformKey()) : "",
                  .unusable = unusable,
              });
}

const commandDefinition updateCommand{.run = updateUnlessOff, .options = updateOptionList};

}  // namespace marvolin
