// Values of object types and collections in SQL: their one text form, which
// is both how SQLite stores them and how a client shows them,
//   ADDRESS_T('Main St', 'Oslo')     NUM_LIST(1, 2.5, NULL)
// Items are NULL, a number in Oracle's text (every digit kept), a quoted
// text (a DATE as its storage text, RAW as hex) or a nested value. The
// functions the translated SQL calls on them are registered by
// registerFunctions().
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qm::engine::sql {

struct ImageItem {
  enum class K { Null, Number, Text, Image };
  K k = K::Null;
  // Number: its text; Text: the text without quotes; Image: the nested
  // value's whole text.
  std::string text;
};

struct Image {
  std::string type;  // the type's name as written at the front
  std::vector<ImageItem> items;
};

// TABLE(...) over a collection of objects reads at most this many attributes.
constexpr int kMaxCollectionAttributes = 64;

// nullopt when `text` is not a value's text.
std::optional<Image> parseImage(std::string_view text);
std::string imageText(const Image& image);

// Registers ora_obj, ora_coll, ora_obj_attr, ora_obj_set, ora_obj_check, ora_coll_agg and
// the table-valued ora_coll_rows. Each value is passed with its kind: 'N'
// number, 'T' text (DATE and TIMESTAMP too), 'R' raw, 'O' an object or a
// collection.
void registerObjectFunctions(sqlite3* db);

}  // namespace qm::engine::sql
