#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marvolin {

// The JSON type a record field takes.
enum class fieldType { Text, Flag, Number, Integer };

// One field of a record: the key it stands under in each element, or the key
// of an object under that key (`subkey`), and its type.
struct recordField {
  std::string_view key;
  std::string_view subkey;  // empty: the value stands directly under `key`
  fieldType type;
};

// A decoded field; only the member of the field's type is set. Missing keys
// and null leave the empty value.
struct fieldValue {
  std::string text;
  double number = 0;
  std::int64_t integer = 0;
  bool flag = false;
};

// One element of a list answer: a value per field, in the order of the fields.
using record = std::vector<fieldValue>;

// Decodes a list answer, a JSON array of objects, straight into records with
// a jsonReader, without building a tree of the whole answer. Keys match a
// field by matchField, a later key replacing what an earlier one gave; other
// keys are skipped; null (as the answer, an element or a value) leaves things
// as they are. Text reads as jsonReader decodes it (invalid UTF-8 as U+FFFD).
// Integer fields take only integers written without fraction or exponent that
// fit 64 bits; numbers too large for a double count only in Number fields.
//
// Returns nothing when the answer is not one valid JSON value (nesting deeper
// than the depth limit counts as invalid), is not an array or null, or holds a
// value of the wrong type for a field: callers then show the answer as it is.
std::optional<std::vector<record>> decodeRecords(std::string_view json,
                                                 std::span<const recordField> fields);

// The same, a record at a time: `take` gets the record of each element as
// soon as it is decoded, in one object that is emptied and refilled for every
// element (so that its texts keep their memory). Returns false when the
// answer is not a list of such records, after `take` has perhaps seen some of
// its elements: whoever collects them must then let them go.
bool forEachRecord(std::string_view json, std::span<const recordField> fields,
                   const std::function<void(const record&)>& take);

}  // namespace marvolin
