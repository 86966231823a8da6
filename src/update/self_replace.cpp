#include "update/self_replace.h"

#include <chrono>
#include <cstdint>
#include <optional>

#include "api/http_session.h"
#include "error.h"
#include "platform/atomic_file.h"
#include "platform/executable.h"
#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/stdio.h"
#include "text/ascii.h"
#include "text/base64.h"
#include "text/clip.h"
#include "text/quote.h"
#include "text/shown_text.h"
#include "text/url_parts.h"
#include "update/ed25519.h"

namespace marvolin {
namespace {

// The download of the new program fails after this long without a byte moving.
constexpr std::chrono::seconds kDownloadLimit{120};
// A download that grows past this is no program of ours: refused at once,
// before it fills the program's file system.
constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{128} * 1024 * 1024;
constexpr std::string_view kTempPrefix = ".marvolin-update-";
// The trial run of the new program.
constexpr std::chrono::seconds kTrialLimit{10};
constexpr std::size_t kTrialOutputBytes = 256;
// No message quotes more than this much of what the new program said.
constexpr std::size_t kQuotedBytes = 80;

constexpr std::string_view kNothingReplaced = "; er is niets vervangen";

Error refused(std::string_view reason) {
  return Error("download geweigerd: " + std::string(reason) + std::string(kNothingReplaced));
}

void checkAddress(std::string_view address, bool allowHTTP) {
  if (hasScheme(address, "https://")) return;
  if (allowHTTP && hasScheme(address, "http://")) return;
  throw Error("downloadadres geweigerd, alleen " + std::string(allowHTTP ? "http(s)" : "https") +
              " is toegestaan: " + shownText(clipped(address)));
}

Error notAnExecutable() {
  return refused("het bestand is geen " + std::string(executableFormatName()) + "-programma voor " +
                 std::string(platformKey()));
}

// The release key and the signature, decoded; refuses the update before
// anything is downloaded when a signature is needed and not usable.
struct signatureCheck {
  std::string key;        // empty: the build pins no key
  std::string signature;  // the raw signature when there is a key
};

signatureCheck decodeSignature(const downloadChecks& checks) {
  if (checks.releaseKey.empty()) return {};
  const std::optional<std::string> key = decodeBase64(checks.releaseKey);
  if (!key || key->size() != ed25519KeySize) {
    throw Error("ongeldige releasesleutel in deze build; er is niets vervangen");
  }
  if (checks.signature.empty()) {
    throw refused("latest.json heeft geen handtekening voor " + std::string(platformKey()));
  }
  const std::optional<std::string> signature = decodeBase64(checks.signature);
  if (!signature || signature->size() != ed25519SignatureSize) {
    throw refused("de handtekening voor " + std::string(platformKey()) +
                  " in latest.json is geen base64 van 64 bytes");
  }
  return {*key, *signature};
}

// Whether the file at `path` carries the signature. The file is looked at
// through a read-only map, never copied whole into memory.
bool signedByReleaseKey(const signatureCheck& check, const std::string& path) {
  const mappedFile file(openForReading(path), path);
  return verifyEd25519(check.key, check.signature, file.bytes());
}

// Runs the new program once with "version" and refuses it unless it answers
// exactly with the version the feed announced.
void tryNewProgram(const std::string& path, std::string_view version) {
  const std::string expected = "marvolin " + std::string(version) + "\n";
  const briefRun run = runBriefly(path, {"version"}, kTrialLimit, kTrialOutputBytes);
  std::string problem;
  switch (run.how) {
    case briefRun::end::notStarted:
      problem = "start niet: " + systemError("exec", path, run.code).message();
      break;
    case briefRun::end::timedOut:
      problem = "\"version\" gaf na " + std::to_string(kTrialLimit.count()) +
                " seconden nog geen antwoord";
      break;
    case briefRun::end::killed:
      problem = "\"version\" werd afgebroken door signaal " + std::to_string(run.code);
      break;
    case briefRun::end::exited:
      if (run.code != 0) {
        problem = "\"version\" eindigde met status " + std::to_string(run.code);
      } else if (run.output != expected) {
        problem = "\"version\" gaf " + quote(std::string_view(run.output).substr(0, kQuotedBytes)) +
                  " in plaats van " + quote(expected);
      }
      break;
  }
  if (!problem.empty()) throw refused("de nieuwe versie werkt niet: " + problem);
}

}  // namespace

void selfReplace(std::string_view address, const downloadChecks& checks) {
  if (!checks.unusable.empty()) {
    throw Error("kan download niet controleren: " + checks.unusable +
                std::string(kNothingReplaced));
  }
  checkAddress(address, checks.allowHTTP);
  const signatureCheck signature = decodeSignature(checks);

  // The file at the program's path is what gets replaced, and beside it the
  // new program is written: once that path names another file (or none),
  // an update would replace something other than this program. Asked only
  // now, after the feed, which may have taken its time.
  if (!programFileIsStillTheProgram()) {
    throw Error(
        "kan niet bijwerken: het programmabestand is verplaatst of vervangen sinds de start; "
        "start marvolin opnieuw");
  }

  // A program started through a symbolic link replaces the file the link
  // points to; the link stays.
  const std::string target = resolveLinks(runningExecutablePath());
  const std::string folder = folderOf(target);

  // The new program is written beside the old one and renamed over it. When
  // it cannot be created, the message names the pattern: no file exists.
  atomicFile::options settings;
  settings.temporaryPrefix = folder + "/" + std::string(kTempPrefix);
  settings.describe = [pattern =
                           settings.temporaryPrefix + "*"](const atomicFile::failure& f) -> Error {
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

  // The download is hashed as it arrives when the feed gives its SHA-256;
  // otherwise the crypto library is not even loaded for it.
  std::optional<sha256Hasher> hasher;
  if (!checks.sha256.empty()) hasher.emplace();

  writeOut("downloaden: " + shownText(address) + "\n");

  httpSession session(kDownloadLimit);
  httpRequest request{"GET", address, {"Accept:"}, nullptr, !checks.allowHTTP};
  request.limit = limitKind::stall;
  request.showProgress = true;
  std::string head;  // the first bytes, for the header check
  std::uint64_t written = 0;
  const httpOutcome outcome = session.perform(request, [&](int status, std::string_view chunk) {
    if (status != 200) return false;  // only the status matters then
    if (head.size() < executableHeaderSize()) {
      head.append(chunk.substr(0, executableHeaderSize() - head.size()));
      // Something else (an error page) is refused before the rest arrives.
      if (head.size() == executableHeaderSize() && !executableHeaderMatches(head, std::nullopt)) {
        throw notAnExecutable();
      }
    }
    if (chunk.size() > kMaxDownloadBytes - written) throw refused("groter dan 128 MiB");
    if (hasher) hasher->update(chunk);
    temp->write(chunk);
    written += chunk.size();
    return true;
  });

  // An answer that came with an error status is reported as such, even when
  // its body broke off; a redirect whose next hop failed is the transport's.
  const bool redirectFailed = outcome.failed() && outcome.status >= 300 && outcome.status < 400;
  if (outcome.status != 200 && outcome.status != 0 && !redirectFailed) {
    throw Error("download mislukt: HTTP " + std::to_string(outcome.status) + " (" +
                shownText(clipped(address)) + ")");
  }
  outcome.throwIfFailed();  // includes a body shorter than announced
  temp->finish();

  // What can be checked without running anything comes first.
  if (written == 0) throw refused("het bestand is leeg");
  if (!executableHeaderMatches(head, written)) throw notAnExecutable();
  if (hasher) {
    const std::string actual = hasher->hexDigest();
    if (!equalFoldASCII(checks.sha256, actual)) {
      throw refused("SHA-256 " + actual + " komt niet overeen met " + checks.sha256 +
                    " uit latest.json");
    }
  }
  if (!signature.key.empty() && !signedByReleaseKey(signature, temp->temporaryPath())) {
    throw refused("de handtekening in latest.json klopt niet met de releasesleutel van deze build");
  }

  temp->setMode(0700);
  tryNewProgram(temp->temporaryPath(), checks.version);
  temp->setMode(0755);

  // The old file stays reachable as ".old" until the new one is in place; one
  // left behind by an earlier update goes first. An interrupt removes it:
  // until the commit it is a second name of the program's file, after it the
  // old program.
  const std::string old = target + ".old";
  removeQuietly(old);
  try {
    keepPrevious(target, old);
  } catch (const Error& e) {
    throw Error("kan huidige binary niet verplaatsen", e);
  }
  const removedOnInterrupt keptOld(old);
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
