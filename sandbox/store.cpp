/*
 * Fills, checks, saves and restores the in-memory Store, and supplies the lookups, IDs, prices and
 * field complaints the routes build on. loadSampleData gives the defaults, and applySeed replaces
 * the lists a seed names, each one checked by requireList before it is assigned. saveState and
 * loadState round-trip the whole store, with loadState going through applySeed first. priceCents
 * keeps computing after a bad field and records each problem through complain and
 * complainNotOneOf. None of these functions takes the store's mutex.
 */
#include "store.h"

#include <cstdio>
#include <random>
#include <stdexcept>

#include "pdf.h"
#include "text/base64.h"

namespace sandbox {
namespace {

// Current and available balance start equal, so HQ01 gets 1234.5 for both.
json mailbox(const std::string& code, const std::string& name, bool isSandbox, double balance) {
  return {{"customer_code", code},
          {"name", name},
          {"sandbox", isSandbox},
          {"balance", {{"current", balance}, {"available", balance}}}};
}

// The uuid and the named key are written last, so they overwrite any same-named entries in
// `extra`.
json named(const std::string& uuid, const std::string& key, const std::string& value, json extra) {
  extra["uuid"] = uuid;
  extra[key] = value;
  return extra;
}

// An absent key leaves `target` untouched, so the sample list stays. Every record is checked
// before the assignment, so a bad list changes nothing. Only the listed keys must be strings;
// other keys pass unchecked.
void requireList(const json& seed, const char* key, json& target,
                 const std::vector<std::string>& requiredKeys) {
  if (!seed.contains(key)) return;
  const json& list = seed.at(key);
  if (!list.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is geen lijst");
  for (const json& record : list) {
    if (!record.is_object())
      throw std::runtime_error(std::string("\"") + key + "\" bevat iets anders dan objecten");
    for (const std::string& required : requiredKeys) {
      if (!record.contains(required) || !record.at(required).is_string())
        throw std::runtime_error(std::string("een record in \"") + key + "\" mist de tekst \"" +
                                 required + "\"");
    }
  }
  target = list;
}

}  // namespace

// Overwrites only these seven lists; postals, documents, envelope designs and nextLetterNumber
// keep their values.
void loadSampleData(Store& store) {
  store.mailboxes = json::array({mailbox("ZKWT", "Zandbak", true, 250.0),
                                 mailbox("HQ01", "Hoofdkantoor", false, 1234.5),
                                 mailbox("ADM7", "Administratie", false, 12.75)});
  store.envelopes = json::array({
      {{"uuid", "11111111-1111-4111-8111-111111111111"},
       {"name", "Standaard C5 met venster"},
       {"type", "C5"},
       {"mailbox", "ZKWT"}},
      {{"uuid", "22222222-2222-4222-8222-222222222222"},
       {"name", "Retour antwoordnummer"},
       {"type", "C5"},
       {"mailbox", "ZKWT"}},
      {{"uuid", "33333333-3333-4333-8333-333333333333"},
       {"name", "Groot formaat C4"},
       {"type", "C4"},
       {"mailbox", "HQ01"}},
  });
  store.products = json::array({
      named("44444444-4444-4444-8444-444444444441", "reference", "FOLDER-A5",
            {{"description", "Folder A5 voorjaarsactie"}, {"mailbox", "ZKWT"}}),
      named("44444444-4444-4444-8444-444444444442", "reference", "KAART-A6",
            {{"description", "Ansichtkaart A6"}, {"mailbox", "ZKWT"}}),
  });
  store.tags = json::array({
      named("55555555-5555-4555-8555-555555555551", "name", "facturen",
            {{"color", "blue"}, {"mailbox", "ZKWT"}}),
      named("55555555-5555-4555-8555-555555555552", "name", "aanmaningen",
            {{"color", "red"}, {"mailbox", "ZKWT"}}),
  });
  store.paperTypes = json::array({
      {{"code", "A4_80"},
       {"description", "A4 wit 80 g/m²"},
       {"size", {{"width", 210}, {"height", 297}}},
       {"weight", 80}},
      {{"code", "A4_90"},
       {"description", "A4 wit 90 g/m²"},
       {"size", {{"width", 210}, {"height", 297}}},
       {"weight", 90}},
      {{"code", "A4_120"},
       {"description", "A4 wit 120 g/m²"},
       {"size", {{"width", 210}, {"height", 297}}},
       {"weight", 120}},
  });
  store.addresses = json::array({
      {{"postal_code", "3316GZ"},
       {"house_number", 30},
       {"house_number_addition", ""},
       {"street", "Voorbeeldlaan"},
       {"city", "Dordrecht"}},
      {{"postal_code", "1234AB"},
       {"house_number", 1},
       {"house_number_addition", ""},
       {"street", "Proefstraat"},
       {"city", "Zandvoort"}},
      {{"postal_code", "1234AB"},
       {"house_number", 5},
       {"house_number_addition", "A"},
       {"street", "Proefstraat"},
       {"city", "Zandvoort"}},
  });
  store.shipments = json::array({
      {{"reference", "INV-1234"},
       {"country", "NL"},
       {"postal_code", "3316GZ"},
       {"status", "Bezorgd"},
       {"events",
        json::array({{{"time", "2026-01-05T09:12:00+01:00"}, {"description", "Aangemeld"}},
                     {{"time", "2026-01-05T18:40:00+01:00"}, {"description", "Gesorteerd"}},
                     {{"time", "2026-01-06T11:03:00+01:00"}, {"description", "Bezorgd"}}})}},
  });
}

// The lists are replaced one after another, so a throw on a later list leaves the earlier ones
// already replaced.
void applySeed(Store& store, const json& seed) {
  if (!seed.is_object()) throw std::runtime_error("het seed-bestand is geen JSON-object");
  requireList(seed, "mailboxes", store.mailboxes, {"customer_code"});
  for (json& box : store.mailboxes) {
    // A mailbox without a balance gets zeroes, and so does one kept from the sample data when the
    // seed has no "mailboxes".
    if (!box.contains("balance")) box["balance"] = {{"current", 0}, {"available", 0}};
    json& balance = box["balance"];
    // value() with a default of 0 makes an absent member count as a number, so only a present
    // non-number fails here. The is_object test comes first because value() throws on a
    // non-object.
    if (!balance.is_object() || !balance.value("current", json(0)).is_number() ||
        !balance.value("available", json(0)).is_number())
      throw std::runtime_error("een saldo in \"mailboxes\" is geen object met getallen");
    if (!balance.contains("current")) balance["current"] = 0;
    if (!balance.contains("available")) balance["available"] = 0;
    if (!box.contains("name")) box["name"] = "";
    if (!box.contains("sandbox")) box["sandbox"] = false;
  }
  // Only the keys other code looks records up by are required; every other field is taken as it
  // comes.
  requireList(seed, "envelopes", store.envelopes, {"uuid", "mailbox"});
  requireList(seed, "products", store.products, {"uuid", "mailbox"});
  requireList(seed, "tags", store.tags, {"uuid", "mailbox"});
  requireList(seed, "paper_types", store.paperTypes, {"code"});
  requireList(seed, "addresses", store.addresses, {"postal_code"});
  requireList(seed, "shipments", store.shipments, {"reference", "country", "postal_code"});
}

json saveState(const Store& store) {
  json documents = json::object();
  // A letter whose file list is empty gets no entry, since push_back is never reached for it.
  for (const auto& [uuid, files] : store.documents) {
    for (const std::string& file : files) documents[uuid].push_back(marvolin::base64(file));
  }
  json designs = json::object();
  for (const auto& [uuid, file] : store.envelopeDesigns) designs[uuid] = marvolin::base64(file);
  return {{"mailboxes", store.mailboxes},
          {"envelopes", store.envelopes},
          {"products", store.products},
          {"tags", store.tags},
          {"paper_types", store.paperTypes},
          {"addresses", store.addresses},
          {"shipments", store.shipments},
          {"postals", store.postals},
          {"documents", documents},
          {"envelope_designs", designs},
          {"next_letter_number", store.nextLetterNumber}};
}

void loadState(Store& store, const json& state) {
  // The seed checks run outside the try, so their messages come without the "onleesbare toestand"
  // prefix.
  applySeed(store, state);
  try {
    store.postals = state.value("postals", json::array());
    const json documents = state.value("documents", json::object());
    const json designs = state.value("envelope_designs", json::object());
    for (const auto& [uuid, files] : documents.items()) {
      for (const json& file : files) {
        // Files are appended to any already held for that UUID. A non-string entry or bad base64
        // (value() on an empty optional) throws, and the catch below rewraps it.
        store.documents[uuid].push_back(marvolin::decodeBase64(file.get<std::string>()).value());
      }
    }
    for (const auto& [uuid, file] : designs.items()) {
      store.envelopeDesigns[uuid] = marvolin::decodeBase64(file.get<std::string>()).value();
    }
    // A missing counter keeps the store's current value.
    store.nextLetterNumber = state.value("next_letter_number", store.nextLetterNumber);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("onleesbare toestand: ") + e.what());
  }
}

// Only string values match, so a numeric field such as house_number is never found. The pointer
// stays valid only while the list is not resized.
json* findRecord(json& list, const std::string& key, const std::string& value) {
  for (json& record : list) {
    const auto it = record.find(key);
    if (it != record.end() && it->is_string() && it->get_ref<const std::string&>() == value)
      return &record;
  }
  return nullptr;
}

std::string newUUID() {
  // Seeded once per process from random_device, then shared by every call.
  static std::mt19937_64 random{std::random_device{}()};
  const unsigned long long high = random(), low = random();
  char text[40];
  // Places 32+16+12 bits of `high` and 14+48 bits of `low`. The third group starts with the
  // version digit 4, and OR-ing 0x8000 makes the fourth group start with 8, 9, a or b. The 36
  // characters and the terminator fit in 40.
  std::snprintf(text, sizeof text, "%08llx-%04llx-4%03llx-%04llx-%012llx", high >> 32,
                (high >> 16) & 0xffff, high & 0xfff, (low >> 48 & 0x3fff) | 0x8000,
                low & 0xffffffffffffULL);
  return text;
}

// An unknown value adds a complaint and prices as 0, so callers must check `errors` before using
// the result. For example, 3 pages with NL_FAST, COLOR and amount 2 give 2 × (145 + 3 × 20) = 410
// cents.
long long priceCents(const json& body, int pages, json& errors) {
  static const std::map<std::string, long long> shipping = {
      {"NL_STANDARD", 95}, {"NL_FAST", 145}, {"NL_REGISTERED", 895}, {"INTERNATIONAL", 240}};
  static const std::map<std::string, long long> printing = {{"BLACK", 8}, {"COLOR", 20}};
  auto pick = [&](const char* key, const std::map<std::string, long long>& table,
                  const std::string& fallback) -> long long {
    // A missing key takes the fallback, but a present null or non-string is a complaint.
    const json value = body.value(key, json(fallback));
    if (!value.is_string() || !table.count(value.get<std::string>())) {
      std::vector<std::string> allowed;
      // The allowed names come out in map order, so printing lists "BLACK, COLOR".
      for (const auto& [name, cents] : table) allowed.push_back(name);
      complainNotOneOf(errors, key, allowed);
      return 0;
    }
    return table.at(value.get<std::string>());
  };
  const long long base = pick("shipping", shipping, "NL_STANDARD");
  const long long perPage = pick("printing", printing, "BLACK");
  long long amount = 1;
  if (body.contains("amount")) {
    const json& value = body.at("amount");
    // Only integers pass, so 2.0 is refused. A refused amount adds a complaint and leaves amount
    // at 1.
    if (!value.is_number_integer() || value.get<long long>() < 1 || value.get<long long>() > 100000)
      complain(errors, "amount", "moet een geheel getal van 1 tot 100000 zijn");
    else
      amount = value.get<long long>();
  }
  return amount * (base + pages * perPage);
}

json euros(long long cents) { return static_cast<double>(cents) / 100.0; }

void complain(json& errors, const std::string& field, const std::string& complaint) {
  // A missing field starts as null and becomes a list on the first push_back; later complaints are
  // added in order.
  errors[field].push_back(complaint);
}

void complainNotOneOf(json& errors, const std::string& field,
                      const std::vector<std::string>& allowed) {
  std::string known;
  // Joins with ", ", no separator before the first name.
  for (const std::string& name : allowed) known += (known.empty() ? "" : ", ") + name;
  complain(errors, field, "moet een van deze zijn: " + known);
}

}  // namespace sandbox
