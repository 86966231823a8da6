#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sandbox {

using json = nlohmann::json;

// Everything the sandbox service knows, kept in memory for the life of the
// process. Records are kept in the shapes the service answers with; a letter's
// documents and log are kept beside it.
struct Store {
  std::mutex mutex;  // every route holds it while it reads or changes the store

  json mailboxes = json::array();   // customer_code, name, sandbox, balance{current, available}
  json envelopes = json::array();   // uuid, name, type, mailbox
  json products = json::array();    // uuid, reference, description, mailbox
  json tags = json::array();        // uuid, name, color, mailbox
  json paperTypes = json::array();  // code, description, size{width, height}, weight
  json postals = json::array();     // see routes.cpp
  json addresses = json::array();  // postal_code, house_number, house_number_addition, street, city
  json shipments = json::array();  // reference, country, postal_code, status, events
  std::map<std::string, std::vector<std::string>> documents;  // letter UUID -> PDF files
  std::map<std::string, std::string> envelopeDesigns;         // envelope UUID -> PDF file
  long long nextLetterNumber = 1001;  // letter IDs of API version 1, also used in references
};

// Fills a store with the sample data: three mailboxes (ZKWT is the sandbox
// mailbox), envelopes, products, tags, paper types, the known addresses and
// one known shipment. The README's table of sandbox data lists them.
void loadSampleData(Store& store);

// Replaces the sample lists named in a seed document (a JSON object with any of
// "mailboxes", "envelopes", "products", "tags", "paper_types", "addresses",
// "shipments", each a list in the shapes above). Throws std::runtime_error
// with a one-line reason when the document does not fit.
void applySeed(Store& store, const json& seed);

// The whole store as one JSON document (documents and designs in base64), and
// back. loadState throws std::runtime_error with a one-line reason.
json saveState(const Store& store);
void loadState(Store& store, const json& state);

// The first record in a list whose `key` equals `value`, or nullptr.
json* findRecord(json& list, const std::string& key, const std::string& value);

// A fresh random UUID (version 4).
std::string newUUID();

// Price of a letter in euro cents, or field complaints in `errors`:
//   amount × (shipping base + pages × printing price per page)
// shipping: NL_STANDARD (default) 95, NL_FAST 145, NL_REGISTERED 895,
// INTERNATIONAL 240 cents;
// printing: BLACK (default) 8, COLOR 20 cents per page; amount defaults to 1.
long long priceCents(const json& body, int pages, json& errors);

// Euro cents as a JSON number of euros (1234 -> 12.34).
json euros(long long cents);

// Adds a complaint about a field to an "errors" object.
void complain(json& errors, const std::string& field, const std::string& complaint);

// Adds the complaint that a field is none of the values it may take.
void complainNotOneOf(json& errors, const std::string& field,
                      const std::vector<std::string>& allowed);

}  // namespace sandbox
