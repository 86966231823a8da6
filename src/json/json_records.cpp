#include "json/json_records.h"

#include <algorithm>

#include "json/field_match.h"
#include "json/json_reader.h"

namespace marvolin {
namespace {

// The fields that share one key of an element: either one field whose value
// stands under the key, or fields read from an object under the key.
struct keyGroup {
  int direct = -1;
  std::vector<std::size_t> nested;        // indexes of the fields
  std::vector<std::string_view> subkeys;  // their keys inside the object, in the same order
};

// Decodes a list answer with one reader. Every method returns false on the
// first thing that stops the answer from becoming records: invalid JSON or
// a value of the wrong type.
class listDecoder {
 public:
  listDecoder(std::string_view json, std::span<const recordField> fields)
      : reader_(json, hugeNumbers::allowed), fields_(fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      auto it = std::find(keys_.begin(), keys_.end(), fields[i].key);
      if (it == keys_.end()) {
        it = keys_.insert(keys_.end(), fields[i].key);
        groups_.emplace_back();
      }
      keyGroup& group = groups_[static_cast<std::size_t>(it - keys_.begin())];
      if (fields[i].subkey.empty()) {
        group.direct = static_cast<int>(i);
      } else {
        group.nested.push_back(i);
        group.subkeys.push_back(fields[i].subkey);
      }
    }
  }

  bool decode(const std::function<void(const record&)>& take) {
    record current(fields_.size());
    if (!reader_.readNull()) {
      if (!reader_.enterArray()) return false;
      while (reader_.nextElement()) {
        for (fieldValue& value : current) {
          value.text.clear();
          value.number = 0;
          value.integer = 0;
          value.flag = false;
        }
        if (!element(current)) return false;
        take(current);
      }
    }
    return reader_.finish();
  }

 private:
  bool element(record& rec) {
    if (reader_.peek() == jsonKind::null) return reader_.readNull();
    if (!reader_.enterObject()) return false;
    std::string_view key;
    while (reader_.nextMember(key)) {
      const std::size_t found = matchField(key, keys_);
      if (found == noField) {
        if (!reader_.skipValue()) return false;
        continue;
      }
      const keyGroup& group = groups_[found];
      if (group.direct >= 0) {
        const auto index = static_cast<std::size_t>(group.direct);
        if (!value(rec[index], fields_[index].type)) return false;
      } else if (!nested(rec, group)) {
        return false;
      }
    }
    return !reader_.failed();
  }

  // The object under a key whose fields are read from inside it.
  bool nested(record& rec, const keyGroup& group) {
    if (reader_.peek() == jsonKind::null) return reader_.readNull();
    if (!reader_.enterObject()) return false;
    std::string_view subkey;
    while (reader_.nextMember(subkey)) {
      const std::size_t found = matchField(subkey, group.subkeys);
      if (found == noField) {
        if (!reader_.skipValue()) return false;
        continue;
      }
      const std::size_t index = group.nested[found];
      if (!value(rec[index], fields_[index].type)) return false;
    }
    return !reader_.failed();
  }

  bool value(fieldValue& out, fieldType type) {
    if (reader_.peek() == jsonKind::null) return reader_.readNull();
    switch (type) {
      case fieldType::Text: {
        std::string_view text;
        if (!reader_.readString(text)) return false;
        out.text.assign(text);
        return true;
      }
      case fieldType::Flag:
        return reader_.readBoolean(out.flag);
      case fieldType::Number: {
        std::string_view number;
        // Too large for a double: a value of the wrong type.
        return reader_.readNumber(number) && jsonDouble(number, out.number);
      }
      case fieldType::Integer: {
        std::string_view number;
        return reader_.readNumber(number) && jsonInteger(number, out.integer);
      }
    }
    return false;
  }

  jsonReader reader_;
  std::span<const recordField> fields_;
  std::vector<std::string_view> keys_;  // the distinct keys of the fields
  std::vector<keyGroup> groups_;        // the fields under each of keys_, in the same order
};

}  // namespace

std::optional<std::vector<record>> decodeRecords(std::string_view json,
                                                 std::span<const recordField> fields) {
  std::vector<record> records;
  if (!forEachRecord(json, fields, [&records](const record& r) { records.push_back(r); })) {
    return std::nullopt;
  }
  return records;
}

bool forEachRecord(std::string_view json, std::span<const recordField> fields,
                   const std::function<void(const record&)>& take) {
  return listDecoder(json, fields).decode(take);
}

}  // namespace marvolin
