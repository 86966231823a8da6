#include "update/self_replace.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "api/http_session.h"
#include "error.h"
#include "platform/atomic_file.h"
#include "platform/executable.h"
#include "platform/files.h"
#include "platform/stdio.h"
#include "text/sha256.h"

namespace marvolin {
namespace {

constexpr std::chrono::seconds kDownloadLimit{300};
constexpr std::string_view kTempPrefix = ".marvolin-update-";

bool hasSchemeIgnoringCase(std::string_view address, std::string_view scheme) {
  if (address.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != scheme[i]) return false;
  }
  return true;
}

void checkAddress(std::string_view address, bool allowHTTP) {
  if (hasSchemeIgnoringCase(address, "https://")) return;
  if (allowHTTP && hasSchemeIgnoringCase(address, "http://")) return;
  throw Error("downloadadres geweigerd, alleen " + std::string(allowHTTP ? "http(s)" : "https") +
              " is toegestaan: " + std::string(address));
}

bool sameHexDigest(std::string_view expected, std::string_view actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    char c = expected[i];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c + ('a' - 'A'));
    if (c != actual[i]) return false;
  }
  return true;
}

Error notAnExecutable() {
  return Error("download geweigerd: het bestand is geen " + std::string(executableFormatName()) +
               "-programma voor " + std::string(platformKey()) + "; er is niets vervangen");
}

}  // namespace

bool isPlainHTTP(std::string_view site) { return hasSchemeIgnoringCase(site, "http://"); }

void selfReplace(std::string_view address, const downloadChecks& checks) {
  checkAddress(address, checks.allowHTTP);

  // A program started through a symbolic link replaces the file the link
  // points to; the link stays.
  const std::string target = resolveLinks(runningExecutablePath());
  const std::string folder = folderOf(target);

  // The new program is written beside the old one and renamed over it. When
  // it cannot be created, the message names the pattern: no file exists.
  atomicFile::options settings;
  settings.temporaryPrefix = folder + "/" + std::string(kTempPrefix);
  settings.describe = [pattern = settings.temporaryPrefix + "*"](const atomicFile::failure& f) {
    if (f.what == atomicFile::step::create) return systemError("open", pattern, f.code);
    return atomicFile::describeByTemporaryFile(f);
  };
  std::optional<atomicFile> temp;
  try {
    temp.emplace(target, std::move(settings));
    // Only the owner may read or run it until every check has passed.
    temp->setMode(0600);
  } catch (const Error& e) {
    throw Error("kan niet schrijven in " + folder + " (rechten?)", e);
  }

  writeOut("downloaden: " + std::string(address) + "\n");

  httpSession session(kDownloadLimit);
  const httpRequest request{"GET", address, {"Accept:"}, std::nullopt, !checks.allowHTTP};
  sha256Hasher hasher;
  std::string head;  // the first bytes, for the signature check
  std::int64_t written = 0;
  const httpOutcome outcome = session.perform(request, [&](int status, std::string_view chunk) {
    if (status != 200) return false;  // only the status matters then
    if (head.size() < executableSignatureSize()) {
      head.append(chunk.substr(0, executableSignatureSize() - head.size()));
      // Something else (an error page) is refused before the rest arrives.
      if (head.size() == executableSignatureSize() && !executableSignatureMatches(head)) {
        throw notAnExecutable();
      }
    }
    hasher.update(chunk);
    temp->write(chunk);
    written += static_cast<std::int64_t>(chunk.size());
    return true;
  });

  // An answer that came with an error status is reported as such, even when
  // its body broke off; a redirect whose next hop failed is the transport's.
  const bool redirectFailed = outcome.failed() && outcome.status >= 300 && outcome.status < 400;
  if (outcome.status != 200 && outcome.status != 0 && !redirectFailed) {
    throw Error("download mislukt: HTTP " + std::to_string(outcome.status) + " (" +
                std::string(address) + ")");
  }
  outcome.throwIfFailed();  // includes a body shorter than announced
  temp->finish();

  if (written == 0) throw Error("download geweigerd: het bestand is leeg; er is niets vervangen");
  if (!executableSignatureMatches(head)) throw notAnExecutable();
  if (!checks.sha256.empty()) {
    const std::string actual = hasher.hexDigest();
    if (!sameHexDigest(checks.sha256, actual)) {
      throw Error("download geweigerd: SHA-256 " + actual + " komt niet overeen met " +
                  checks.sha256 + " uit latest.json; er is niets vervangen");
    }
  }

  temp->setMode(0755);

  // The old file stays reachable as ".old" until the new one is in place; one
  // left behind by an earlier update goes first.
  const std::string old = target + ".old";
  removeQuietly(old);
  try {
    keepPrevious(target, old);
  } catch (const Error& e) {
    throw Error("kan huidige binary niet verplaatsen", e);
  }
  try {
    temp->commit();
  } catch (const Error& e) {
    restorePrevious(old, target);
    throw Error("kan nieuwe binary niet plaatsen", e);
  }
  removeQuietly(old);

  writeOut("Bijgewerkt: " + target + " (" + std::to_string(written) +
           " bytes). De nieuwe versie is actief bij de volgende aanroep.\n");
}

}  // namespace marvolin
