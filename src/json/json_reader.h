#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// Whether `text` is exactly one valid JSON value with optional white space
// around it, by jsonReader's rules (a number too large for a double counts
// as a number).
bool isJSONDocument(std::string_view text);

// Nesting deeper than this makes a document count as not valid JSON, for
// every reader of JSON in the program.
inline constexpr int maxJSONDepth = 10000;

// The kind of value that starts at a reader's position; `none` when no value
// starts there.
enum class jsonKind { none, null, boolean, number, string, array, object };

// What a number too large for a double does to a text.
enum class hugeNumbers {
  invalid,  // makes the text invalid, wherever the number stands
  allowed,  // reads like any other number: whoever uses its value refuses it
};

// A pull reader over the bytes of one JSON text: the caller asks for the
// values in the order they stand, reading or skipping each. Nothing is built
// and nothing recurses, so hostile nesting costs no stack; nesting deeper
// than maxJSONDepth makes the text invalid.
//
// Strings are decoded as they are read: escapes, surrogate pairs, and U+FFFD
// for invalid UTF-8 and for a \u escape of a lone surrogate. White space is
// space, tab, CR and LF; nothing else (no byte-order mark, no NUL) may stand
// before or after a value.
//
// The first invalid token fails the reader for good: every later call
// returns false (or jsonKind::none), and problem() describes it. Asking for
// a value of another kind than the one that stands there returns false
// without failing the reader; the value can still be skipped or read as what
// it is.
class jsonReader {
 public:
  explicit jsonReader(std::string_view text, hugeNumbers numbers = hugeNumbers::invalid);

  // The kind of the value at the position. Fails the reader (and returns
  // none) when no value starts there.
  jsonKind peek() {
    if (failed()) return jsonKind::none;
    skipSpace();
    switch (next()) {
      case '{':
        return jsonKind::object;
      case '[':
        return jsonKind::array;
      case '"':
        return jsonKind::string;
      case 't':
      case 'f':
        return jsonKind::boolean;
      case 'n':
        return jsonKind::null;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return jsonKind::number;
      default:
        failNoValue();
        return jsonKind::none;
    }
  }

  bool readNull();
  bool readBoolean(bool& value);
  // The decoded text; it stays valid until the next string value is read.
  bool readString(std::string_view& value);
  // The number as written, by the JSON grammar.
  bool readNumber(std::string_view& number);

  // Enters the object at the position; then nextMember gives its members.
  bool enterObject();
  // Moves to the next member of the object entered last and gives its
  // decoded name, which stays valid until the reader reads another name (also
  // one inside a value it skips); the caller then reads or skips the value. False after the last
  // member, with the object left, or when the text is invalid.
  bool nextMember(std::string_view& name);

  // Enters the array at the position; then nextElement moves to its elements.
  bool enterArray();
  // Moves to the next element of the array entered last; the caller then
  // reads or skips it. False after the last element, with the array left, or
  // when the text is invalid.
  bool nextElement();

  // Passes over the value at the position, checking it.
  bool skipValue();

  // Whether only white space follows the value read.
  bool finish();

  bool failed() const { return failure_.reason != failure::none; }

  // Why the text is invalid, in the wording of the JSON library the program
  // builds values with: "parse error at line 1, column 6: syntax error while
  // parsing value - unexpected end of input; expected '[', '{', or a
  // literal", "number overflow parsing '1e400'", or "nesting deeper than
  // 10000 levels". Empty while the reader has not failed.
  std::string problem() const;

  // Where in the grammar a token stood; part of a failure.
  enum class place { value, name, colon, afterElement, afterMember, end };

 private:
  struct failure {
    enum { none, token, tooDeep, hugeNumber } reason = none;
    place where = place::value;
    std::size_t at = 0;   // where the token that failed starts
    std::size_t end = 0;  // hugeNumber: where the number ends
  };

  void skipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++pos_;
    }
  }
  // The byte at the position; NUL at the end of the text.
  char next() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool literal(std::string_view word);
  bool enter();
  void leave();
  bool fail(place where, std::size_t at);
  bool failNoValue();
  bool failTooDeep();

  std::string_view text_;
  std::size_t pos_ = 0;
  hugeNumbers numbers_;
  int depth_ = 0;
  bool fresh_ = false;  // the container entered last has had no member or element yet
  failure failure_;
  std::string nameScratch_;
  std::string valueScratch_;
  std::vector<char> skipping_;  // the containers skipValue is inside, innermost last
};

// The value of a number as written, when it is an integer without fraction or
// exponent that fits 64 bits.
bool jsonInteger(std::string_view number, std::int64_t& value);

// The value of a number as written, when it fits a double; numbers too small
// for one read as 0.
bool jsonDouble(std::string_view number, double& value);

}  // namespace marvolin
