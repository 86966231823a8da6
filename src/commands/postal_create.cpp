// "postal create" builds a letter from PDF files and options; "postal
// calculate" asks the price of a letter described by options alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/body_source.h"
#include "cli/output.h"
#include "commands/helpers/body_options.h"
#include "commands/helpers/data_document.h"
#include "commands/helpers/document_files.h"
#include "commands/helpers/mailbox_list.h"
#include "commands/helpers/request_body.h"
#include "commands/helpers/service_client.h"
#include "commands/postal_create.h"
#include "error.h"
#include "json/streamed_json.h"
#include "settings/resolve.h"

namespace marvolin {
namespace {

// The values the completions offer for --shipping and --print.
constexpr std::string_view kShippingWords[] = {"NL_FAST", "NL_REGISTERED"};
constexpr std::string_view kPrintWords[] = {"COLOR", "BLACK"};

constexpr bodyOption kCreateTexts[] = {
    {"envelope", "envelop-UUID (verplicht volgens API)", "envelope"},
    {"retour-envelope", "retour-envelop-UUID", "retour_envelope"},
    {"shipping", "verzendwijze, bv. NL_FAST, NL_REGISTERED", "shipping", kShippingWords},
    {"print", "COLOR of BLACK", "printing", kPrintWords},
    {"plex", "SIMPLEX of DUPLEX", "plex"},
    {"paper", "papiersoort, bv. A4_90", "paper_type"},
    {"type", "postal-type, bv. outbound_letter", "type"},
    {"reference", "eigen kenmerk (customer_reference)", "customer_reference"},
    {"webhook", "webhook-URL voor statusupdates", "webhook_url"},
};

constexpr bodyOption kCreateLists[] = {
    {"tag", "tag-UUID; herhaalbaar", "tags"},
    {"product", "product-UUID; herhaalbaar", "products"},
};

constexpr bodyOption kCalculateTexts[] = {
    {"retour-envelope", "retour-envelop-UUID", "retour_envelope"},
    {"shipping", "verzendwijze", "shipping", kShippingWords},
    {"print", "COLOR of BLACK", "printing", kPrintWords},
    {"plex", "SIMPLEX of DUPLEX", "plex"},
    {"paper", "papiersoort", "paper_type"},
};

constexpr bodyOption kCalculateLists[] = {
    {"product", "product-UUID; herhaalbaar", "products"},
};

struct createOptions {
  mailboxOption mailbox;
  stringSlice files;
  bodyOptions body{kCreateTexts, kCreateLists};
  bool send = true, draft = false;
  std::string data;

  void declare(FlagSet& fs) {
    mailbox.declare(fs);
    fs.Strings(&files, "file", "PDF-document; herhaalbaar voor meerdere documenten (verplicht)",
               optionValue::file);
    body.add(fs);
    fs.Bool(&send, "send", true, "direct versturen (send=true)");
    fs.Bool(&draft, "draft", false, "als concept aanmaken (overschrijft --send)");
    fs.String(&data, "data", "", "extra JSON die over de payload heen gemerged wordt (of @bestand)",
              optionValue::dataOrFile);
  }
};

struct calculateOptions {
  mailboxOption mailbox;
  std::string envelope;
  bodyOptions body{kCalculateTexts, kCalculateLists};
  std::int64_t pages = 0, amount = 0;

  void declare(FlagSet& fs) {
    mailbox.declare(fs);
    fs.String(&envelope, "envelope", "", "envelop-UUID (verplicht)");
    body.add(fs);
    fs.Int(&pages, "pages", 0, "aantal pagina's (verplicht)");
    fs.Int(&amount, "amount", 0, "aantal exemplaren");
  }
};

}  // namespace

std::vector<optionInfo> postalCreateOptions() { return globalOptionsWith(createOptions{}); }
std::vector<optionInfo> postalCalculateOptions() { return globalOptionsWith(calculateOptions{}); }

void postalCreate(words args) {
  createOptions own;
  const globalOpts opts = parseGlobal("postal create", args, own);
  const std::vector<std::string>& files = own.files.values;
  const std::string& data = own.data;
  const std::string mailbox = resolveMailbox(own.mailbox.code);
  if (files.empty() && data.empty()) throw Error("minstens één --file is verplicht");

  // Every file is checked before anything else is read, so that a path that
  // cannot be read ends the command at once. Each is closed again after the
  // check and its content read only while the body is sent, one file open
  // at a time.
  std::vector<documentFile> documents;
  documents.reserve(files.size());
  for (const std::string& path : files) documents.push_back(openDocument(path));

  // The small members, with the data document's top-level members over them.
  requestBody members = {{"mailbox", mailbox}, {"send", own.send && !own.draft}};
  own.body.fill(members);
  if (!data.empty()) {
    if (std::optional<nlohmann::json> merged = readDataObject(data)) {
      for (auto& [key, value] : merged->items()) members[key] = std::move(value);
    }
  }

  // The body is text around the documents' base64, which is encoded from the
  // files while the body is sent: memory stays the same whatever their size.
  streamedObject body;
  for (const auto& [key, value] : members.items()) body.set(key, jsonValue(value));
  if (!documents.empty() && !members.contains("documents")) {
    std::vector<streamedValue> documentValues;
    documentValues.reserve(documents.size());
    for (std::size_t i = 0; i < documents.size(); ++i) {
      documentValues.push_back(documentValue(documents[i], i));
    }
    body.set("documents", arrayValue(std::move(documentValues)));
  }
  const bodySource content = documentsBody(std::move(body).value(), documents);

  client api = newClient(opts);
  output(opts, api.upload("/postal", content));
}

void postalCalculate(words args) {
  calculateOptions own;
  const globalOpts opts = parseGlobal("postal calculate", args, own);
  if (own.envelope.empty() || own.pages == 0) throw Error("--envelope en --pages zijn verplicht");

  requestBody body = {{"envelope", own.envelope}, {"pages", own.pages}};
  // The price does not depend on a mailbox: without one the key stays out.
  if (std::optional<std::string> mailbox = configuredMailbox(own.mailbox.code)) {
    body["mailbox"] = std::move(*mailbox);
  }
  own.body.fill(body);
  if (own.amount > 0) body["amount"] = own.amount;

  client api = newClient(opts);
  output(opts, api.post("/postal/calculate", body));
}

}  // namespace marvolin
