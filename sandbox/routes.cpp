/*
 * Serves the letter API below /api/v2, plus a release feed and its download, on an httplib server,
 * working on the shared in-memory Store. addRoutes creates one Routes object owned by a
 * shared_ptr. Its add registers every handler through route, which locks the store's mutex, runs
 * the handler, saves the state after each non-GET request, and turns thrown Failure values and
 * other exceptions into a JSON error body. A pre-routing handler refuses API paths without the
 * right Bearer key before any route runs. The validation helpers gather messages per field in an
 * errors object, and failIf turns a non-empty one into a 422.
 */
#include "routes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>

#include <unistd.h>

#include "pdf.h"
#include "text/base64.h"

namespace sandbox {
namespace {

using Request = httplib::Request;
using Response = httplib::Response;
using Handler = std::function<void(const Request&, Response&)>;

const std::string kApi = "/api/v2";

// Answers are thrown as this and turned into the service's error body.
struct Failure {
  int status;
  std::string message;
  // Maps a field name to its list of messages. It is sent as "errors" only when non-empty.
  json errors = json::object();
};

// Each not-found answer is this thrown 404, so the handler stops at once and route sends it.
[[noreturn]] void notFound(const std::string& what) { throw Failure{404, what + " niet gevonden"}; }

void sendJSON(Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void sendError(Response& res, const Failure& failure) {
  json body = {{"message", failure.message}};
  if (!failure.errors.empty()) body["errors"] = failure.errors;
  sendJSON(res, body, failure.status);
}

void sendPdf(Response& res, const std::string& pdf) { res.set_content(pdf, "application/pdf"); }

// The request body as a JSON object; 422 for anything else.
json bodyObject(const Request& req) {
  // The body is parsed without exceptions. Malformed JSON and valid JSON that is not an object,
  // such as [], both get the same 422.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    throw Failure{422, "Ongeldige invoer", {{"body", {"moet een JSON-object zijn"}}}};
  }
  return body;
}

// A required text field of a body, complaining when it is missing or empty.
std::string requiredText(const json& body, const std::string& key, json& errors) {
  const auto it = body.find(key);
  // A non-string value or an empty string counts as missing. The returned "" lets callers skip the
  // checks that need a value.
  if (it == body.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    complain(errors, key, "is verplicht");
    return "";
  }
  return it->get<std::string>();
}

// Handlers gather every field error first and call this once, so a single answer lists all
// problems.
void failIf(const json& errors) {
  if (!errors.empty()) throw Failure{422, "Ongeldige invoer", errors};
}

std::string now() {
  const std::time_t t = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills a local tm, so concurrent calls share no static buffer. Times come out in UTC,
  // as YYYY-MM-DDTHH:MM:SSZ.
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Records as answered: the keys the sandbox keeps for itself are left out.
json publicRecord(json record) {
  // record is taken by value, so the stored letter keeps these keys. Its logs are served through
  // the /logs route instead.
  for (const char* key : {"mailbox_code", "logs", "price_cents", "v1_id"}) record.erase(key);
  return record;
}

// An unknown code throws a 404, so several routes call this only to check that a mailbox exists.
json& mailboxOf(Store& store, const std::string& code) {
  json* box = findRecord(store.mailboxes, "customer_code", code);
  if (!box) notFound("Mailbox " + code);
  return *box;
}

json& postalOf(Store& store, const std::string& uuid) {
  json* postal = findRecord(store.postals, "uuid", uuid);
  if (!postal) notFound("Brief " + uuid);
  return *postal;
}

// Adds cents to both amounts of a mailbox balance (negative: a charge).
void changeBalance(json& box, long long cents) {
  for (const char* key : {"current", "available"}) {
    const double value = box["balance"][key].get<double>();
    // The sum is worked out in whole cents and then rounded. For example, 12.34 with -150 gives
    // round(1234 - 150) / 100 = 10.84.
    box["balance"][key] = std::round(value * 100.0 + static_cast<double>(cents)) / 100.0;
  }
}

void setStatus(json& postal, int code, const std::string& name, const std::string& log) {
  postal["status"] = {{"code", code}, {"name", name}};
  // Each status change also appends a timestamped entry to the letter's logs, which the /logs
  // route returns.
  postal["logs"].push_back({{"created_at", now()}, {"message", log}});
}

// The envelope of a letter or a price: required and known.
void checkEnvelope(Store& store, const json& body, json& errors) {
  // A missing envelope gets "is verplicht". A uuid that no envelope has gets "onbekende envelop".
  const std::string envelope = requiredText(body, "envelope", errors);
  if (!envelope.empty() && !findRecord(store.envelopes, "uuid", envelope))
    complain(errors, "envelope", "onbekende envelop");
}

// A letter sent without an envelope goes in the first envelope of its
// mailbox, as the service's default envelope; a mailbox without envelopes
// leaves the envelope missing.
void chooseDefaultEnvelope(const Store& store, const std::string& mailbox, json& body) {
  // Any envelope key is kept, even one with a null or non-string value, and checkEnvelope then
  // judges it.
  if (body.contains("envelope")) return;
  for (const json& envelope : store.envelopes) {
    // The first matching envelope in store order is taken.
    if (envelope.value("mailbox", "") == mailbox) {
      body["envelope"] = envelope["uuid"];
      return;
    }
  }
}

// An optional paper type must be one of the catalogue's.
void checkPaperType(Store& store, const json& body, json& errors) {
  const auto it = body.find("paper_type");
  if (it == body.end()) return;
  if (!it->is_string() || !findRecord(store.paperTypes, "code", it->get<std::string>())) {
    std::vector<std::string> allowed;
    // The complaint lists every catalogue code, so the client sees which values are accepted.
    for (const json& paper : store.paperTypes) allowed.push_back(paper.value("code", ""));
    complainNotOneOf(errors, "paper_type", allowed);
  }
}

// The decoded PDF files of a letter's "documents", complaining per document.
std::vector<std::string> documentsOf(const json& body, json& errors) {
  std::vector<std::string> files;
  const auto it = body.find("documents");
  if (it == body.end() || !it->is_array() || it->empty()) {
    complain(errors, "documents", "minstens één document is verplicht");
    return files;
  }
  for (size_t i = 0; i < it->size(); ++i) {
    const json& document = (*it)[i];
    // Field names carry the index: the third document is reported as "documents.2.content".
    const std::string field = "documents." + std::to_string(i) + ".content";
    if (!document.is_object() || !document.contains("content") ||
        !document["content"].is_string()) {
      complain(errors, field, "is verplicht");
      // Checking goes on after a bad document, so one answer names every bad one.
      continue;
    }
    const auto bytes = marvolin::decodeBase64(document["content"].get<std::string>());
    if (!bytes) {
      complain(errors, field, "is geen geldige base64");
    } else if (!isPdf(*bytes)) {
      complain(errors, field, "is geen PDF-bestand");
    } else {
      files.push_back(*bytes);
    }
  }
  return files;
}

int pagesOf(const json& body, json& errors) {
  const auto it = body.find("pages");
  // The range is checked as long long before get<int>, so a huge number cannot overflow the int.
  if (it == body.end() || !it->is_number_integer() || it->get<long long>() < 1 ||
      it->get<long long>() > 1000) {
    complain(errors, "pages", "moet een geheel getal van 1 tot 1000 zijn");
    // The 0 comes with a complaint, so failIf rejects the request later, after priceCents has run.
    return 0;
  }
  return it->get<int>();
}

// A Routes object must be owned by a shared_ptr before add runs, since add and route call
// shared_from_this. Each registered handler keeps a copy of that pointer.
class Routes : public std::enable_shared_from_this<Routes> {
 public:
  Routes(httplib::Server& server, Store& store, const ServiceSettings& settings)
      : server_(server), store_(store), settings_(settings) {}

  void add() {
    api("GET", "/mailboxes",
        [this](const Request&, Response& res) { sendJSON(res, store_.mailboxes); });
    // Checking the mailbox first turns an unknown code into a 404 instead of an empty list.
    api("GET", "/mailbox/([^/]+)/envelopes", [this](const Request& req, Response& res) {
      mailboxOf(store_, req.matches[1]);
      sendJSON(res, listFor(store_.envelopes, req.matches[1]));
    });
    api("GET", "/mailbox/([^/]+)/postals",
        [this](const Request& req, Response& res) { listPostals(req, res); });
    api("GET", "/mailbox/([^/]+)", [this](const Request& req, Response& res) {
      sendJSON(res, mailboxOf(store_, req.matches[1]));
    });
    api("POST", "/mailbox", [this](const Request& req, Response& res) { createMailbox(req, res); });

    // This is registered before the plain envelope route, whose pattern also matches "x.pdf".
    // httplib uses the first handler that matches, so this order decides which route answers.
    api("GET", "/envelope/([^/]+)\\.pdf", [this](const Request& req, Response& res) {
      json* envelope = findRecord(store_.envelopes, "uuid", req.matches[1]);
      if (!envelope) notFound("Envelop " + req.matches[1].str());
      // An uploaded design is served as stored. Otherwise a generated PDF shows the envelope's
      // name.
      const auto design = store_.envelopeDesigns.find(req.matches[1]);
      sendPdf(res, design != store_.envelopeDesigns.end()
                       ? design->second
                       : samplePdf("Envelop", (*envelope)["name"].get<std::string>()));
    });
    api("GET", "/envelope/([^/]+)",
        [this](const Request& req, Response& res) { sendJSON(res, envelopeOf(req.matches[1])); });
    api("DELETE", "/envelope/([^/]+)", [this](const Request& req, Response& res) {
      // A copy is taken before removal, because removeRecord erases the element that a reference
      // would point to.
      const json envelope = envelopeOf(req.matches[1]);
      removeRecord(store_.envelopes, "uuid", req.matches[1]);
      store_.envelopeDesigns.erase(req.matches[1]);
      sendJSON(res, {{"message", "Envelop verwijderd"}, {"uuid", envelope["uuid"]}});
    });
    api("POST", "/envelope",
        [this](const Request& req, Response& res) { createEnvelope(req, res); });

    api("POST", "/postal/calculate",
        [this](const Request& req, Response& res) { calculate(req, res); });
    api("POST", "/postal", [this](const Request& req, Response& res) { createPostal(req, res); });
    // Letters are found by mailbox and by their numeric v1_id, compared as decimal text, as in
    // "/postal/v1-to-v2-uuid/SB1/7".
    api("GET", "/postal/v1-to-v2-uuid/([^/]+)/([^/]+)", [this](const Request& req, Response& res) {
      mailboxOf(store_, req.matches[1]);
      for (const json& postal : store_.postals) {
        if (postal["mailbox_code"] == req.matches[1].str() &&
            std::to_string(postal["v1_id"].get<long long>()) == req.matches[2].str()) {
          sendJSON(res, {{"uuid", postal["uuid"]}});
          return;
        }
      }
      notFound("Brief " + req.matches[2].str());
    });
    api("GET", "/postal/([^/]+)/logs", [this](const Request& req, Response& res) {
      sendJSON(res, postalOf(store_, req.matches[1])["logs"]);
    });
    api("POST", "/postal/([^/]+)/status",
        [this](const Request& req, Response& res) { changeStatus(req, res); });
    api("GET", "/postal/([^/]+)/proof", [this](const Request& req, Response& res) {
      const json& postal = postalOf(store_, req.matches[1]);
      // A draft has no proof of sending, so asking for one answers 404.
      if (postal["status"]["code"] == kDraft) notFound("Verzendbewijs van een concept");
      sendPdf(res,
              samplePdf("Verzendbewijs", "Brief " + postal["reference"].get<std::string>() + " - " +
                                             postal["status"]["name"].get<std::string>()));
    });
    api("GET", "/postal/([^/]+)/document", [this](const Request& req, Response& res) {
      postalOf(store_, req.matches[1]);
      // Only the first stored file of the letter is served.
      sendPdf(res, store_.documents.at(req.matches[1]).front());
    });
    api("GET", "/postal/([^/]+)", [this](const Request& req, Response& res) {
      sendJSON(res, publicRecord(postalOf(store_, req.matches[1])));
    });
    api("DELETE", "/postal/([^/]+)",
        [this](const Request& req, Response& res) { deletePostal(req, res); });

    api("GET", "/products/([^/]+)", [this](const Request& req, Response& res) {
      mailboxOf(store_, req.matches[1]);
      sendJSON(res, listFor(store_.products, req.matches[1]));
    });
    api("GET", "/product/([^/]+)", [this](const Request& req, Response& res) {
      json* product = findRecord(store_.products, "uuid", req.matches[1]);
      if (!product) notFound("Product " + req.matches[1].str());
      sendJSON(res, *product);
    });
    api("GET", "/tags/([^/]+)", [this](const Request& req, Response& res) {
      mailboxOf(store_, req.matches[1]);
      sendJSON(res, listFor(store_.tags, req.matches[1]));
    });
    api("GET", "/tag/([^/]+)", [this](const Request& req, Response& res) {
      json* tag = findRecord(store_.tags, "uuid", req.matches[1]);
      if (!tag) notFound("Tag " + req.matches[1].str());
      sendJSON(res, *tag);
    });
    api("POST", "/tag", [this](const Request& req, Response& res) { createTag(req, res); });
    api("GET", "/paper_types",
        [this](const Request&, Response& res) { sendJSON(res, store_.paperTypes); });

    api("POST", "/address",
        [this](const Request& req, Response& res) { validateAddress(req, res); });
    api("GET", "/track/([^/]+)/([^/]+)",
        [this](const Request& req, Response& res) { track(req, res); });
    api("POST", "/fulfillment", [this](const Request& req, Response& res) { fulfil(req, res); });

    route("GET", "/latest.json", [this](const Request&, Response& res) { releaseFeed(res); });
    route("GET", "/downloads/([^/]+)",
          [this](const Request& req, Response& res) { download(req, res); });

    // Only paths that begin with "/api/v2/" need the key, so /latest.json and /downloads/ pass.
    // Unhandled lets routing go on; Handled sends the 401 without reaching any route.
    server_.set_pre_routing_handler([self = shared_from_this()](const Request& req, Response& res) {
      if (req.path.rfind(kApi + "/", 0) != 0 || self->authorised(req)) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      sendError(res, Failure{401, "Niet geauthenticeerd: geef een geldige API-sleutel mee"});
      return httplib::Server::HandlerResponse::Handled;
    });
    // Paths and methods without a route.
    server_.set_error_handler([](const Request&, Response& res) {
      // Bodies already written by sendError are kept. Only empty ones, such as httplib's own 404
      // for an unknown path, get the JSON error shape.
      if (res.body.empty()) {
        sendError(res, Failure{res.status, res.status == 404 ? "Pad niet gevonden" : "Fout"});
      }
    });
  }

 private:
  // These are the status codes stored in letters. proof, changeStatus and deletePostal compare
  // against them.
  static constexpr int kCreated = 100;
  static constexpr int kDraft = 50;
  static constexpr int kCancelled = 910;

  void route(const std::string& method, const std::string& pattern, Handler handler) {
    // Every handler holds the routes, so they live as long as the server.
    Handler guarded = [self = shared_from_this(), handler](const Request& req, Response& res) {
      try {
        // One lock per request serialises every handler and every save on the shared store, since
        // httplib runs handlers on several threads.
        std::lock_guard<std::mutex> lock(self->store_.mutex);
        handler(req, res);
        // The state is saved only after a non-GET handler returns normally, so a thrown Failure
        // skips the save. A failing save is answered as a 500.
        if (req.method != "GET") self->save();
      } catch (const Failure& failure) {
        sendError(res, failure);
      } catch (const std::exception& e) {
        sendError(res, Failure{500, std::string("Interne fout: ") + e.what()});
      }
    };
    // Only these three methods are handled here; any other method string registers nothing.
    if (method == "GET") server_.Get(pattern, guarded);
    if (method == "POST") server_.Post(pattern, guarded);
    if (method == "DELETE") server_.Delete(pattern, guarded);
  }

  void api(const std::string& method, const std::string& pattern, Handler handler) {
    route(method, kApi + pattern, std::move(handler));
  }

  // Writes the store to the state file: a temporary file renamed over it, so
  // a reader never sees half a state. The temporary file is this process's
  // own, so that sandboxes sharing a state file never rename each other's.
  void save() const {
    if (settings_.stateFile.empty()) return;
    const std::string temporary = settings_.stateFile + ".tmp." + std::to_string(::getpid());
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out << saveState(store_).dump();
      // A failed write throws, which route turns into a 500, and the previous state file stays in
      // place.
      if (!out.flush()) throw std::runtime_error("kan " + temporary + " niet schrijven");
    }
    if (std::rename(temporary.c_str(), settings_.stateFile.c_str()) != 0)
      throw std::runtime_error("kan " + settings_.stateFile + " niet vervangen");
  }

  bool authorised(const Request& req) const {
    // This is an exact string comparison: with the default key, the header must read "Bearer
    // sandbox-sleutel".
    return req.get_header_value("Authorization") == "Bearer " + settings_.key;
  }

  static json listFor(const json& list, const std::string& mailbox) {
    json found = json::array();
    for (const json& record : list) {
      if (record.value("mailbox", "") == mailbox) found.push_back(record);
    }
    return found;
  }

  // Only the first record whose key equals value is removed. Nothing happens if no record matches.
  static void removeRecord(json& list, const std::string& key, const std::string& value) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->value(key, "") == value) {
        list.erase(it);
        return;
      }
    }
  }

  json& envelopeOf(const std::string& uuid) {
    json* envelope = findRecord(store_.envelopes, "uuid", uuid);
    if (!envelope) notFound("Envelop " + uuid);
    return *envelope;
  }

  void createMailbox(const Request& req, Response& res) {
    const json body = bodyObject(req);
    json errors = json::object();
    const std::string name = requiredText(body, "name", errors);
    failIf(errors);
    std::string code;
    // A code is "SB" plus two characters of a fresh UUID, upper-cased. It is drawn again until no
    // mailbox uses it.
    do {
      code = "SB" + newUUID().substr(0, 2);
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } while (findRecord(store_.mailboxes, "customer_code", code));
    // A new mailbox starts at a zero balance for both current and available.
    const json box = {{"customer_code", code},
                      {"name", name},
                      {"sandbox", true},
                      {"balance", {{"current", 0}, {"available", 0}}}};
    store_.mailboxes.push_back(box);
    sendJSON(res, box, 201);
  }

  void createEnvelope(const Request& req, Response& res) {
    const json body = bodyObject(req);
    json errors = json::object();
    const std::string mailbox = requiredText(body, "mailbox", errors);
    const std::string name = requiredText(body, "name", errors);
    const std::string type = requiredText(body, "type", errors);
    if (!mailbox.empty() && !findRecord(store_.mailboxes, "customer_code", mailbox))
      complain(errors, "mailbox", "onbekende mailbox");
    std::optional<std::string> design;
    // A design that is not a string, is not valid base64 or is not a PDF gets the same complaint.
    if (body.contains("design")) {
      design = body["design"].is_string()
                   ? marvolin::decodeBase64(body["design"].get<std::string>())
                   : std::nullopt;
      if (!design || !isPdf(*design)) complain(errors, "design", "is geen PDF-bestand in base64");
    }
    failIf(errors);
    const json envelope = {
        {"uuid", newUUID()}, {"name", name}, {"type", type}, {"mailbox", mailbox}};
    // The design bytes are kept beside the record, keyed by uuid, and served by the .pdf route.
    if (design) store_.envelopeDesigns[envelope["uuid"]] = *design;
    store_.envelopes.push_back(envelope);
    sendJSON(res, envelope, 201);
  }

  void calculate(const Request& req, Response& res) {
    const json body = bodyObject(req);
    json errors = json::object();
    checkEnvelope(store_, body, errors);
    checkPaperType(store_, body, errors);
    const int pages = pagesOf(body, errors);
    // The mailbox is optional here, but when given it must be a known code given as a string.
    if (body.contains("mailbox") &&
        (!body["mailbox"].is_string() ||
         !findRecord(store_.mailboxes, "customer_code", body["mailbox"].get<std::string>())))
      complain(errors, "mailbox", "onbekende mailbox");
    // priceCents runs even when earlier checks failed; failIf then refuses before any price is
    // sent.
    const long long cents = priceCents(body, pages, errors);
    failIf(errors);
    sendJSON(res, {{"envelope", body["envelope"]},
                   {"pages", pages},
                   {"amount", body.value("amount", 1)},
                   {"shipping", body.value("shipping", "NL_STANDARD")},
                   {"printing", body.value("printing", "BLACK")},
                   {"price", euros(cents)},
                   {"currency", "EUR"}});
  }

  void createPostal(const Request& req, Response& res) {
    json body = bodyObject(req);
    json errors = json::object();
    const std::string code = requiredText(body, "mailbox", errors);
    // box stays null for a missing or unknown mailbox. Both cases complain, so failIf throws
    // before box is used.
    json* box = code.empty() ? nullptr : findRecord(store_.mailboxes, "customer_code", code);
    if (!code.empty() && !box) complain(errors, "mailbox", "onbekende mailbox");
    // This runs before checkEnvelope, so a default envelope is checked just like one that was
    // given.
    chooseDefaultEnvelope(store_, code, body);
    checkEnvelope(store_, body, errors);
    checkPaperType(store_, body, errors);
    const std::vector<std::string> files = documentsOf(body, errors);
    int pages = 0;
    // The page count comes from the documents themselves, not from the body.
    for (const std::string& file : files) pages += countPages(file);
    // A letter is sent only when "send" is absent or exactly true. false, or any other value,
    // stores a draft.
    const bool send = body.value("send", json(true)) == json(true);
    const long long cents = priceCents(body, pages, errors);
    failIf(errors);
    // The balance is compared in cents: an available 1.50 against a price of 200 cents gives 150 <
    // 200, which is refused with 422.
    if (send && (*box)["balance"]["available"].get<double>() * 100.0 < static_cast<double>(cents))
      throw Failure{422, "Ongeldige invoer", {{"mailbox", {"onvoldoende saldo"}}}};

    // The counter gives both the "SB<number>" reference and the v1_id that the v1-to-v2 route
    // looks up.
    const long long number = store_.nextLetterNumber++;
    // A draft records price_cents 0, so cancelling it refunds nothing, while its answer still
    // shows the computed price.
    json postal = {
        {"uuid", newUUID()},
        {"reference", "SB" + std::to_string(number)},
        {"customer_reference", body.value("customer_reference", json(""))},
        {"type", {{"name", body.value("type", json("outbound_letter"))}}},
        {"mailbox", code},
        {"envelope", body["envelope"]},
        {"shipping", body.value("shipping", json("NL_STANDARD"))},
        {"printing", body.value("printing", json("BLACK"))},
        {"pages", pages},
        {"price", euros(cents)},
        {"documents", json::array()},
        {"created_at", now()},
        {"mailbox_code", code},
        {"price_cents", send ? cents : 0},
        {"v1_id", number},
        {"logs", json::array()},
    };
    // These optional fields are copied as given, without checks.
    for (const char* key :
         {"retour_envelope", "plex", "paper_type", "webhook_url", "tags", "products"}) {
      if (body.contains(key)) postal[key] = body[key];
    }
    for (size_t i = 0; i < files.size(); ++i) {
      // After failIf every document was valid, so files[i] belongs to documents[i] of the body.
      const json& document = body["documents"][i];
      postal["documents"].push_back(
          {{"filename", document.value("filename", json(""))}, {"pages", countPages(files[i])}});
    }
    if (send) {
      changeBalance(*box, -cents);
      setStatus(postal, kCreated, "Aangemaakt", "Brief aangemaakt en aangeboden voor verzending");
    } else {
      setStatus(postal, kDraft, "Concept", "Brief als concept opgeslagen");
    }
    // The decoded files are kept by the letter's uuid for the /document route.
    store_.documents[postal["uuid"]] = files;
    store_.postals.push_back(postal);
    sendJSON(res, publicRecord(postal), 201);
  }

  void listPostals(const Request& req, Response& res) {
    const std::string code = req.matches[1];
    mailboxOf(store_, code);
    long long limit = 0, offset = 0;
    try {
      // stoll on a non-number throws, and that becomes one 422. A value such as "12abc" is read as
      // 12, since stoll stops at the first non-digit.
      if (req.has_param("limit")) limit = std::stoll(req.get_param_value("limit"));
      if (req.has_param("offset")) offset = std::stoll(req.get_param_value("offset"));
    } catch (const std::exception&) {
      throw Failure{422, "Ongeldige invoer", {{"limit", {"limit en offset zijn gehele getallen"}}}};
    }
    json found = json::array();
    long long skipped = 0;
    for (const json& postal : store_.postals) {
      if (postal["mailbox_code"] != code) continue;
      // The status filter is compared as decimal text, as in "?status=100".
      if (req.has_param("status") &&
          std::to_string(postal["status"]["code"].get<int>()) != req.get_param_value("status"))
        continue;
      if (req.has_param("type") && postal["type"]["name"] != req.get_param_value("type")) continue;
      // The offset counts letters that pass the filters. For example, offset 2 with limit 3 skips
      // the first two matches and returns the next three. A limit of 0 or less means no limit.
      if (skipped++ < offset) continue;
      if (limit > 0 && static_cast<long long>(found.size()) >= limit) break;
      found.push_back(publicRecord(postal));
    }
    sendJSON(res, found);
  }

  void changeStatus(const Request& req, Response& res) {
    json& postal = postalOf(store_, req.matches[1]);
    const json body = bodyObject(req);
    // Only a body of the form {"action":"cancel"} is accepted.
    if (body.value("action", json("")) != json("cancel"))
      throw Failure{422, "Ongeldige invoer", {{"action", {"alleen cancel wordt ondersteund"}}}};
    if (postal["status"]["code"] == kCancelled)
      throw Failure{422, "Ongeldige invoer", {{"action", {"de brief is al geannuleerd"}}}};
    // The amount the letter charged is refunded, then set to 0.
    changeBalance(mailboxOf(store_, postal["mailbox_code"]),
                  postal["price_cents"].get<long long>());
    postal["price_cents"] = 0;
    setStatus(postal, kCancelled, "Geannuleerd", "Verzending geannuleerd; bedrag teruggeboekt");
    sendJSON(res, publicRecord(postal));
  }

  void deletePostal(const Request& req, Response& res) {
    // This is a copy, since removeRecord erases the stored record. Only created letters are
    // refused; drafts and cancelled letters can be deleted.
    const json postal = postalOf(store_, req.matches[1]);
    if (postal["status"]["code"] == kCreated)
      throw Failure{422,
                    "Ongeldige invoer",
                    {{"status",
                      {"annuleer de brief eerst; alleen concepten en geannuleerde "
                       "brieven kunnen worden verwijderd"}}}};
    removeRecord(store_.postals, "uuid", req.matches[1]);
    store_.documents.erase(req.matches[1]);
    sendJSON(res, {{"message", "Brief verwijderd"}, {"uuid", postal["uuid"]}});
  }

  void createTag(const Request& req, Response& res) {
    // These are the allowed tag colours. A missing color becomes "primary", and a non-string value
    // never matches.
    static const json colors = {"primary", "yellow", "light-orange", "orange",
                                "purple",  "blue",   "red",          "green"};
    const json body = bodyObject(req);
    json errors = json::object();
    const std::string mailbox = requiredText(body, "mailbox", errors);
    if (!mailbox.empty() && !findRecord(store_.mailboxes, "customer_code", mailbox))
      complain(errors, "mailbox", "onbekende mailbox");
    const std::string name = requiredText(body, "name", errors);
    const json color = body.value("color", json("primary"));
    if (std::find(colors.begin(), colors.end(), color) == colors.end())
      complain(errors, "color", "onbekende kleur");
    failIf(errors);
    const json tag = {{"uuid", newUUID()}, {"name", name}, {"color", color}, {"mailbox", mailbox}};
    store_.tags.push_back(tag);
    sendJSON(res, tag, 201);
  }

  void validateAddress(const Request& req, Response& res) {
    const json body = bodyObject(req);
    json errors = json::object();
    // customer_code only has to be present.
    requiredText(body, "customer_code", errors);
    const std::string postalCode = requiredText(body, "postal_code", errors);
    if (!body.contains("house_number") || !body["house_number"].is_number_integer())
      complain(errors, "house_number", "is verplicht en moet een geheel getal zijn");
    failIf(errors);
    // A missing addition matches an address stored without one, since both default to "".
    const json addition = body.value("house_number_addition", json(""));
    for (const json& address : store_.addresses) {
      // The house number is compared as JSON, so the body's integer must equal the stored value.
      if (address.value("postal_code", "") == postalCode &&
          address.value("house_number", json()) == body["house_number"] &&
          address.value("house_number_addition", json("")) == addition) {
        json answer = address;
        answer["valid"] = true;
        sendJSON(res, answer);
        return;
      }
    }
    notFound("Adres " + postalCode + " " + body["house_number"].dump());
  }

  void track(const Request& req, Response& res) {
    const std::string place = req.matches[2];
    // The second path part is the country and the postal code, split at the first dash:
    // "NL-1000AA" gives "NL" and "1000AA". Without a dash nothing matches, and the answer is 404.
    const size_t dash = place.find('-');
    for (const json& shipment : store_.shipments) {
      if (shipment["reference"] == req.matches[1].str() && dash != std::string::npos &&
          shipment["country"] == place.substr(0, dash) &&
          shipment["postal_code"] == place.substr(dash + 1)) {
        sendJSON(res, shipment);
        return;
      }
    }
    notFound("Zending " + req.matches[1].str());
  }

  void fulfil(const Request& req, Response& res) {
    const json body = bodyObject(req);
    json errors = json::object();
    const std::string mailbox = requiredText(body, "mailbox", errors);
    if (!mailbox.empty() && !findRecord(store_.mailboxes, "customer_code", mailbox))
      complain(errors, "mailbox", "onbekende mailbox");
    failIf(errors);
    // Nothing is stored; the order is echoed back under a new uuid. The state is still saved, as
    // for every POST.
    sendJSON(res, {{"uuid", newUUID()}, {"status", "ontvangen"}, {"order", body}}, 201);
  }

  // The feed lists every platform; each download is the one release file, so
  // its hash and signature hold for every platform key.
  void releaseFeed(Response& res) const {
    const std::string v = settings_.releaseVersion;
    json feed = {{"version", v}, {"base_url", settings_.site}, {"downloads", json::object()}};
    for (const char* platform :
         {"linux-amd64", "linux-arm64", "darwin-amd64", "darwin-arm64", "windows-amd64"}) {
      // With version v0.2.0, linux-amd64 gets SITE/downloads/marvolin-cli-v0.2.0-linux-amd64. Only
      // windows-amd64 gets ".exe".
      feed["downloads"][platform] = settings_.site + "/downloads/marvolin-cli-" + v + "-" +
                                    platform +
                                    (std::string(platform) == "windows-amd64" ? ".exe" : "");
      // The sha256 key appears only when a release file was given, and the signatures key only
      // when a signature was given too.
      if (settings_.release) feed["sha256"][platform] = settings_.releaseSHA256;
      if (!settings_.releaseSignature.empty())
        feed["signatures"][platform] = settings_.releaseSignature;
    }
    sendJSON(res, feed);
  }

  void download(const Request& req, Response& res) const {
    // Every file name gets the same bytes. Without --release-file, every download is a 404.
    if (!settings_.release) notFound("Download " + req.matches[1].str());
    res.set_content(*settings_.release, "application/octet-stream");
  }

  // These refer to objects owned by main, which must outlive the server. The feed sees
  // settings.site only once main has filled it in after binding.
  httplib::Server& server_;
  Store& store_;
  const ServiceSettings& settings_;
};

}  // namespace

void addRoutes(httplib::Server& server, Store& store, const ServiceSettings& settings) {
  // The shared_ptr made here is dropped at once; the copies captured by the handlers keep Routes
  // alive.
  std::make_shared<Routes>(server, store, settings)->add();
}

}  // namespace sandbox
