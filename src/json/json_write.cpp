#include "json/json_write.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "error.h"
#include "text/utf8.h"

namespace marvolin {
namespace {

// What appendJSONString does with each byte value: copy it as part of a run,
// write a fixed escape, or look at the whole UTF-8 sequence it starts.
enum class byteClass : unsigned char { plain, escape, multibyte };

constexpr std::array<byteClass, 256> makeByteClasses() {
  std::array<byteClass, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b == '"' || b == '\\' || b == '<' || b == '>' || b == '&') {
      classes[b] = byteClass::escape;
    } else if (b >= 0x80) {
      classes[b] = byteClass::multibyte;
    } else {
      classes[b] = byteClass::plain;
    }
  }
  return classes;
}

constexpr std::array<byteClass, 256> byteClasses = makeByteClasses();

void appendEscape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out += "\\u00";
  out += hex[byte >> 4];
  out += hex[byte & 0xF];
}

// Makes room for `more` bytes, growing geometrically so that many small
// appends stay linear.
void reserveMore(std::string& out, std::size_t more) {
  const std::size_t needed = out.size() + more;
  if (needed > out.capacity()) out.reserve(std::max(needed, out.capacity() * 2));
}

void appendInteger(std::string& out, auto value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Writes the decimal digits `digits` (no sign, no point, first digit not 0)
// that stand for 0.d1d2... * 10^(pointPos) in plain notation.
void appendPlain(std::string& out, std::string_view digits, int pointPos) {
  const int count = static_cast<int>(digits.size());
  if (pointPos <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-pointPos), '0');
    out += digits;
  } else if (pointPos >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(pointPos - count), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(pointPos));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(pointPos));
  }
}

// One open array or object of encodeJSON: where its iteration stands.
struct frame {
  const nlohmann::json* container;
  nlohmann::json::const_iterator next;
};

}  // namespace

void appendJSONString(std::string& out, std::string_view text) {
  reserveMore(out, text.size() + 2);
  out += '"';
  std::size_t runStart = 0;
  std::size_t pos = 0;
  const std::size_t size = text.size();
  while (pos < size) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const byteClass kind = byteClasses[byte];
    if (kind == byteClass::plain) {
      ++pos;
      continue;
    }
    if (kind == byteClass::multibyte) {
      const utf8Step step = decodeUTF8(text, pos);
      if (step.valid && step.codePoint != 0x2028 && step.codePoint != 0x2029) {
        pos += step.length;
        continue;
      }
      out.append(text.data() + runStart, pos - runStart);
      if (step.valid) {
        out += step.codePoint == 0x2028 ? "\\u2028" : "\\u2029";
      } else {
        out += "\xEF\xBF\xBD";  // U+FFFD
      }
      pos += step.length;
      runStart = pos;
      continue;
    }
    out.append(text.data() + runStart, pos - runStart);
    appendEscape(out, byte);
    ++pos;
    runStart = pos;
  }
  out.append(text.data() + runStart, size - runStart);
  out += '"';
}

void appendJSONNumber(std::string& out, double number) {
  if (!std::isfinite(number)) {
    throw Error(std::isnan(number) ? "JSON kan geen NaN bevatten"
                                   : "JSON kan geen oneindig getal bevatten");
  }
  if (number == 0) {
    out += std::signbit(number) ? "-0" : "0";
    return;
  }
  // The shortest digits that read back to the same double, in scientific
  // form "d.ddde±XX"; they are then laid out by this program's own rules.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t ePos = text.find('e');
  const std::string_view mantissa = text.substr(0, ePos);
  const int exponent = std::atoi(std::string(text.substr(ePos + 1)).c_str());
  std::string digits;
  digits.reserve(mantissa.size());
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }

  const double magnitude = std::fabs(number);
  if (magnitude >= 1e-6 && magnitude < 1e21) {
    appendPlain(out, digits, exponent + 1);
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += exponent < 0 ? "e-" : "e+";
  appendInteger(out, exponent < 0 ? -exponent : exponent);
}

std::string encodeJSON(const nlohmann::json& value) {
  std::string out;
  std::vector<frame> stack;

  // Writes one value; arrays and objects only get their opening bracket and
  // are pushed, their contents follow from the loop below.
  const auto begin = [&](const nlohmann::json& item) {
    switch (item.type()) {
      case nlohmann::json::value_t::null:
        out += "null";
        break;
      case nlohmann::json::value_t::boolean:
        out += item.get_ref<const bool&>() ? "true" : "false";
        break;
      case nlohmann::json::value_t::number_integer:
        appendInteger(out, item.get_ref<const std::int64_t&>());
        break;
      case nlohmann::json::value_t::number_unsigned:
        appendInteger(out, item.get_ref<const std::uint64_t&>());
        break;
      case nlohmann::json::value_t::number_float:
        appendJSONNumber(out, item.get_ref<const double&>());
        break;
      case nlohmann::json::value_t::string:
        appendJSONString(out, item.get_ref<const std::string&>());
        break;
      case nlohmann::json::value_t::array:
        out += '[';
        stack.push_back({&item, item.cbegin()});
        break;
      case nlohmann::json::value_t::object:
        out += '{';
        stack.push_back({&item, item.cbegin()});
        break;
      default:
        throw Error("JSON kan deze waarde niet bevatten");
    }
  };

  begin(value);
  while (!stack.empty()) {
    frame& top = stack.back();
    const bool isObject = top.container->is_object();
    if (top.next == top.container->cend()) {
      out += isObject ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) out += ',';
    const auto current = top.next++;
    if (isObject) {
      appendJSONString(out, current.key());
      out += ':';
    }
    // `top` may dangle once begin() pushes a new frame; it is not used after.
    begin(*current);
  }
  return out;
}

}  // namespace marvolin
