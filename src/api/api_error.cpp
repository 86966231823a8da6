#include "api/api_error.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "json/field_match.h"
#include "json/json_reader.h"
#include "text/html_page.h"
#include "text/shown_text.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// The condensed text is cut to this many bytes.
constexpr std::size_t kMaxTextBytes = 500;

// The parts of the service's error body this message uses.
struct errorBody {
  std::string message;
  std::map<std::string, std::vector<std::string>> errors;  // field name -> complaints
};

// The complaints about one field: a list of strings. null gives an empty list
// and a complaint the empty text.
bool readComplaints(jsonReader& reader, std::vector<std::string>& complaints) {
  complaints.clear();
  if (reader.peek() == jsonKind::null) return reader.readNull();
  if (!reader.enterArray()) return false;
  while (reader.nextElement()) {
    std::string_view complaint;
    if (reader.peek() == jsonKind::null) {
      if (!reader.readNull()) return false;
    } else if (!reader.readString(complaint)) {
      return false;
    }
    complaints.emplace_back(complaint);
  }
  return !reader.failed();
}

// Reads an error body as a lenient decoder into typed fields would: the
// members "message" (a string) and "errors" (an object of string lists) are
// matched by matchField, a later "message" replaces an earlier one, later
// "errors" add their fields (field names kept exactly); other members are
// skipped. null leaves "message" as it was and empties "errors". Any other
// type under these members makes the whole body unreadable, as does text
// that is not one valid JSON object.
std::optional<errorBody> decodeErrorBody(std::string_view body) {
  static constexpr std::string_view names[] = {"message", "errors"};
  jsonReader reader(body, hugeNumbers::allowed);
  errorBody decoded;
  if (!reader.enterObject()) return std::nullopt;
  std::string_view name;
  while (reader.nextMember(name)) {
    const std::size_t member = matchField(name, names);
    if (member == noField) {
      if (!reader.skipValue()) return std::nullopt;
    } else if (reader.peek() == jsonKind::null) {
      if (member == 1) decoded.errors.clear();
      reader.readNull();
    } else if (member == 0) {
      std::string_view message;
      if (!reader.readString(message)) return std::nullopt;
      decoded.message = message;
    } else {
      if (!reader.enterObject()) return std::nullopt;
      std::string_view field;
      while (reader.nextMember(field)) {
        if (!readComplaints(reader, decoded.errors[std::string(field)])) return std::nullopt;
      }
    }
  }
  if (!reader.finish()) return std::nullopt;
  return decoded;
}

}  // namespace

std::string apiErrorMessage(int status, std::string_view body, std::string_view contentType) {
  std::string text;
  // A page from a proxy or load balancer in front of the service is never JSON.
  const bool html = isHTMLAnswer(contentType, body);
  const std::optional<errorBody> decoded = html ? std::nullopt : decodeErrorBody(body);
  if (html) {
    text = htmlErrorText(body);
  } else if (!decoded || decoded->message.empty()) {
    text = trimSpace(body);
  } else {
    text = decoded->message;
    if (!decoded->errors.empty()) {
      // std::map keeps the field names in ascending byte order.
      std::string fields;
      for (const auto& [name, complaints] : decoded->errors) {
        if (!fields.empty()) fields += " | ";
        fields += name + ": ";
        for (std::size_t i = 0; i < complaints.size(); ++i) {
          if (i > 0) fields += "; ";
          fields += complaints[i];
        }
      }
      text += " (" + fields + ")";
    }
  }
  if (text.size() > kMaxTextBytes) {
    text.resize(kMaxTextBytes);
    text += "\u2026";
  }
  // Cut first, so that the limit holds for what the service sent.
  return "HTTP " + std::to_string(status) + ": " + shownText(text);
}

}  // namespace marvolin
