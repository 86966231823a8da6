// marvolin-sandbox: a stand-in for the letter-sending service on the loopback
// address. It keeps mailboxes, envelopes, letters and the catalogues in memory,
// answers the API below /api/v2 for one fixed key, and serves a release feed
// (/latest.json) and its download so that "marvolin update --site" can be
// tried, with a signed release as well.
#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sha256.h"
#include "routes.h"
#include "store.h"

namespace {

// A client must send this key as "Bearer sandbox-sleutel" unless --key replaces it.
constexpr const char* kDefaultKey = "sandbox-sleutel";
constexpr int kDefaultPort = 8765;

// Printed on stdout for --help, and on stderr after every usage error.
const char* const kUsage =
    "gebruik: marvolin-sandbox [--address ADRES] [--port POORT] [--key SLEUTEL] [--seed BESTAND]\n"
    "                          [--state BESTAND] [--release-version VERSIE]\n"
    "                          [--release-file BESTAND] [--release-signature BESTAND]\n"
    "  --address          adres om op te luisteren (default 127.0.0.1)\n"
    "  --port             poort (default 8765; 0 = een vrije poort, die op standaarduitvoer komt)\n"
    "  --key              de geaccepteerde API-sleutel (default sandbox-sleutel)\n"
    "  --seed             JSON-bestand met begindata (mailboxes, envelopes, products, tags,\n"
    "                     paper_types, addresses, shipments)\n"
    "  --state            JSON-bestand dat de toestand bewaart: gelezen bij de start als het\n"
    "                     bestaat, herschreven na elke wijziging (default geen)\n"
    "  --release-version  versie die /latest.json aankondigt (default v0.2.0)\n"
    "  --release-file     programma dat /downloads/ serveert; /latest.json geeft dan ook\n"
    "                     zijn SHA-256 (default geen)\n"
    "  --release-signature\n"
    "                     bestand met de base64-handtekening van --release-file, zoals\n"
    "                     scripts/release.sh sign die naast het programma schrijft\n"
    "                     (PROGRAMMA.sig); /latest.json geeft haar dan onder \"signatures\"\n"
    "                     (default geen)\n";

// An empty seed, releaseFile, releaseSignature or state means the option was not given; the code
// below tests them that way.
struct Options {
  std::string address = "127.0.0.1";
  int port = kDefaultPort;
  std::string key = kDefaultKey;
  std::string seed;
  std::string releaseVersion = "v0.2.0";
  std::string releaseFile;
  std::string releaseSignature;
  std::string state;
};

// All messages and the request log go to stderr, flushed at once. That leaves stdout to carry only
// the port number printed when --port is 0.
void say(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// Exit status 2 marks a bad command line, while failures at start return 1.
[[noreturn]] void usageError(const std::string& complaint) {
  say("marvolin-sandbox: " + complaint + "\n" + kUsage);
  std::exit(2);
}

// Accepts both "--name=value" and "--name value", and a later repeat of an option overwrites the
// earlier one. For example, "--port=0 --key abc" gives port 0 and key "abc", while "--port" as the
// last argument stops with "heeft een waarde nodig".
Options parseOptions(int argc, char** argv) {
  Options options;
  // Text options are written into options through these pointers, so a new text option needs only
  // a field and a pair here.
  const std::vector<std::pair<std::string, std::string*>> texts = {
      {"address", &options.address},
      {"key", &options.key},
      {"seed", &options.seed},
      {"release-version", &options.releaseVersion},
      {"release-file", &options.releaseFile},
      {"release-signature", &options.releaseSignature},
      {"state", &options.state}};
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    }
    // Bare words, and single-dash flags other than -h, are refused.
    if (word.rfind("--", 0) != 0) usageError("onbekend argument: " + word);
    word.erase(0, 2);
    std::string value;
    const size_t equals = word.find('=');
    if (equals != std::string::npos) {
      value = word.substr(equals + 1);
      word.erase(equals);
    } else if (i + 1 < argc) {
      // The next argument is taken as the value, whatever it looks like.
      value = argv[++i];
    } else {
      usageError("--" + word + " heeft een waarde nodig");
    }
    bool known = false;
    for (const auto& [name, target] : texts) {
      if (name == word) {
        *target = value;
        known = true;
      }
    }
    // The port is handled apart because it must be a whole number from 0 to 65535. strtol must use
    // up the whole text, so "80x" and "" are refused.
    if (word == "port") {
      char* end = nullptr;
      const long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535)
        usageError("ongeldige poort: " + value);
      options.port = static_cast<int>(port);
      known = true;
    }
    if (!known) usageError("onbekende optie: --" + word);
  }
  // The key must not be empty, and a signature is only announced next to a release file's hash and
  // download.
  if (options.key.empty()) usageError("--key mag niet leeg zijn");
  if (!options.releaseSignature.empty() && options.releaseFile.empty())
    usageError("--release-signature heeft --release-file nodig");
  return options;
}

// Reads in binary mode, so the release bytes that are hashed and served are exactly those on disk.
// A failure to open and a failure to read give the same message.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("kan " + path + " niet lezen");
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) throw std::runtime_error("kan " + path + " niet lezen");
  return text;
}

// The signature file holds one line of base64 text; anything else (the raw
// signature, a key, a whole feed) is refused before it is announced.
std::string readSignature(const std::string& path) {
  // Trailing whitespace, such as a final newline, is stripped before the check. A newline inside
  // the text is not, so a file of several lines is refused.
  std::string text = readWhole(path);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const bool base64 = !text.empty() && text.find_first_not_of(
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                           "0123456789+/=") == std::string::npos;
  if (!base64) throw std::runtime_error(path + " bevat geen base64-handtekening op één regel");
  return text;
}

// Reads a seed or state file into the store.
void load(sandbox::Store& store, const std::string& path, bool wholeState) {
  const std::string text = readWhole(path);
  // Parsed without exceptions: invalid JSON becomes a discarded value, which is reported with the
  // path.
  const sandbox::json seed = sandbox::json::parse(text, nullptr, false);
  if (seed.is_discarded()) throw std::runtime_error(path + " is geen geldige JSON");
  try {
    if (wholeState) {
      sandbox::loadState(store, seed);
    } else {
      sandbox::applySeed(store, seed);
    }
  } catch (const std::runtime_error& e) {
    // Errors from the store loaders are prefixed with the path of the file.
    throw std::runtime_error(path + ": " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);

  // The sample data is loaded first, then the seed, then a saved state, in that order.
  sandbox::Store store;
  sandbox::loadSampleData(store);
  sandbox::ServiceSettings settings;
  settings.key = options.key;
  settings.releaseVersion = options.releaseVersion;
  settings.stateFile = options.state;
  try {
    if (!options.seed.empty()) load(store, options.seed, false);
    // A state file that does not exist yet is no error. It is read only when it opens, and the
    // first change that is saved writes it.
    if (!options.state.empty() && std::ifstream(options.state)) load(store, options.state, true);
    // The release is read once, so that the feed's hash and signature always
    // describe the bytes that are served.
    if (!options.releaseFile.empty()) {
      settings.release = readWhole(options.releaseFile);
      // The hash is taken over the same string that /downloads/ later serves.
      settings.releaseSHA256 = marvolin::sha256Hex(*settings.release);
    }
    if (!options.releaseSignature.empty())
      settings.releaseSignature = readSignature(options.releaseSignature);
  } catch (const std::exception& e) {
    say(std::string("marvolin-sandbox: ") + e.what() + "\n");
    return 1;
  }

  httplib::Server server;
  // addRoutes keeps references to store and settings, so both must outlive server. settings.site
  // is filled in only after binding, and the feed reads it at request time through that reference.
  sandbox::addRoutes(server, store, settings);
  // Each request is logged as method, path with its query rebuilt from req.params, and status, as
  // in "GET /api/v2/mailboxes?limit=2 -> 200".
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::string target = req.path;
    char separator = '?';
    for (const auto& [key, value] : req.params) {
      target += separator + key + "=" + value;
      separator = '&';
    }
    say("marvolin-sandbox: " + req.method + " " + target + " -> " + std::to_string(res.status) +
        "\n");
  });

  int port = options.port;
  // Port 0 lets the system choose a port. bind_to_any_port returns that port, or a negative number
  // on failure, which the check below reports as well.
  if (port == 0) {
    port = server.bind_to_any_port(options.address);
  } else if (!server.bind_to_port(options.address, port)) {
    port = -1;
  }
  if (port < 0) {
    say("marvolin-sandbox: kan niet luisteren op " + options.address + ":" +
        std::to_string(options.port) + "\n");
    return 1;
  }
  const bool ipv6 = options.address.find(':') != std::string::npos;
  settings.site = "http://" + (ipv6 ? "[" + options.address + "]" : options.address) + ":" +
                  std::to_string(port);
  say("marvolin-sandbox: luistert op " + settings.site + "/api/v2\n" +
      "marvolin-sandbox: API-sleutel: " + options.key + "\n" +
      "marvolin-sandbox: releasefeed: " + settings.site + "/latest.json\n");
  // Only the chosen port goes to stdout, on a line of its own, so a script that starts the sandbox
  // with --port 0 can read where it listens.
  if (options.port == 0) {
    std::printf("%d\n", port);
    std::fflush(stdout);
  }
  // Binding and listening are split so that the site URL and the port are known and printed before
  // the blocking listen loop starts.
  return server.listen_after_bind() ? 0 : 1;
}
