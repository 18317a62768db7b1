// Object and collection values in SQLite: their text form, the functions
// that build and read them, and ora_coll_rows, which gives a collection's
// elements as rows (TABLE(...) in FROM).
#include "engine/sql/Objects.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <optional>

#include "engine/Number.h"
#include "engine/OraError.h"

namespace qm::engine::sql {

namespace {

// Letters, digits, '_', '$' and '#'. Besides names, this decides where a bare NULL ends and
// whether quotedName can leave a name unquoted.
bool identChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '#';
}

// Only space, tab, newline and carriage return are skipped; any other character stops the scan and
// is then judged by the caller.
void skipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

// Nested values deeper than this are not a value's text (and would only
// exhaust the stack).
constexpr int kMaxDepth = 64;

// Appends the name at i to `name`. In the quoted form a doubled quote stands for one, so "A""B"
// reads as A"B, and a missing closing quote or an empty "" fails. In the unquoted form the name
// must not start with a digit and keeps its case as written.
bool parseName(std::string_view s, std::size_t& i, std::string& name) {
  if (i < s.size() && s[i] == '"') {
    ++i;
    for (;;) {
      if (i >= s.size()) return false;
      if (s[i] == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          name += '"';
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      name += s[i++];
    }
    return !name.empty();
  }
  if (i >= s.size() || !(identChar(s[i]) && !(s[i] >= '0' && s[i] <= '9'))) return false;
  while (i < s.size() && identChar(s[i])) name += s[i++];
  return true;
}

// Declared ahead because parseItem and parseAt call each other for nested values.
bool parseAt(std::string_view s, std::size_t& i, Image& out, int depth);

bool parseItem(std::string_view s, std::size_t& i, ImageItem& it, int depth) {
  // Chooses the item kind from its first character: a quote, a number start, the word NULL, or
  // else a nested value.
  skipBlanks(s, i);
  if (i >= s.size()) return false;
  char c = s[i];
  if (c == '\'') {
    ++i;
    it.k = ImageItem::K::Text;
    for (;;) {
      // Running out of text inside a quoted item fails; '' inside stands for one quote.
      if (i >= s.size()) return false;
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          it.text += '\'';
          i += 2;
          continue;
        }
        ++i;
        return true;
      }
      it.text += s[i++];
    }
  }
  if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
    // The number's text runs to the next ',', ')' or space and must be accepted by num::parse. It
    // is kept exactly as written, so "-2.50" stays "-2.50".
    std::size_t b = i;
    while (i < s.size() && s[i] != ',' && s[i] != ')' && s[i] != ' ') ++i;
    it.k = ImageItem::K::Number;
    it.text = std::string(s.substr(b, i - b));
    return num::parse(it.text).has_value();
  }
  // Case-sensitive and only as a whole word: NULLX(...) or null(...) fall through and are read as
  // nested values.
  if (s.substr(i, 4) == "NULL" && (i + 4 >= s.size() || !identChar(s[i + 4]))) {
    i += 4;
    it.k = ImageItem::K::Null;
    return true;
  }
  std::size_t b = i;
  // nested is parsed only to check it and find its end; the item keeps the exact source span, so
  // the inner text, spacing included, reappears unchanged in imageText.
  Image nested;
  if (!parseAt(s, i, nested, depth + 1)) return false;
  it.k = ImageItem::K::Image;
  it.text = std::string(s.substr(b, i - b));
  return true;
}

bool parseAt(std::string_view s, std::size_t& i, Image& out, int depth) {
  // Depth 0 is the outer value and each nested level adds 1, so at most 65 levels are accepted.
  if (depth > kMaxDepth) return false;
  skipBlanks(s, i);
  if (!parseName(s, i, out.type)) return false;
  skipBlanks(s, i);
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  skipBlanks(s, i);
  // "T()" is a value with no items; a trailing comma as in "T(1,)" fails because ')' cannot start
  // an item.
  if (i < s.size() && s[i] == ')') {
    ++i;
    return true;
  }
  for (;;) {
    ImageItem it;
    if (!parseItem(s, i, it, depth)) return false;
    out.items.push_back(std::move(it));
    skipBlanks(s, i);
    if (i >= s.size()) return false;
    if (s[i] == ')') {
      ++i;
      return true;
    }
    if (s[i] != ',') return false;
    ++i;
  }
}

std::string quotedName(const std::string& n) {
  // A name stays bare only when it is non-empty, does not start with a digit and has only
  // identifier characters and no lowercase letter. ADDRESS_T stays as it is, while Addr_T becomes
  // "Addr_T", so parseName reads back the same name.
  bool plain = !n.empty() && !(n[0] >= '0' && n[0] <= '9');
  for (char c : n) plain = plain && identChar(c) && !(c >= 'a' && c <= 'z');
  if (plain) return n;
  std::string r = "\"";
  for (char c : n) r += c == '"' ? std::string("\"\"") : std::string(1, c);
  return r + "\"";
}

// ---------------------------------------------------------------- SQLite side

struct Raise {
  // An Oracle error number and message thrown from inside a function body and turned into the SQL
  // function's error by caught.
  int code;
  std::string message;
};

// Runs body and reports a Raise, an OraError or a failed allocation as the function's error text
// via OraError::format, with allocation failure as ORA-04030. Other exceptions are not caught
// here.
template <typename F>
void caught(sqlite3_context* ctx, F&& body) {
  try {
    body();
  } catch (const Raise& r) {
    std::string m = OraError::format(r.code, r.message);
    sqlite3_result_error(ctx, m.c_str(), static_cast<int>(m.size()));
  } catch (const OraError& e) {
    std::string m = OraError::format(e.code(), e.message());
    sqlite3_result_error(ctx, m.c_str(), static_cast<int>(m.size()));
  } catch (const std::bad_alloc&) {
    std::string m = OraError::format(4030, "out of process memory");
    sqlite3_result_error(ctx, m.c_str(), static_cast<int>(m.size()));
  }
}

// NULL for a NULL value; otherwise `body`, its errors as the function's.
template <class F>
void unlessNull(sqlite3_context* ctx, sqlite3_value* v, F&& body) {
  // SQLite's NULL short-circuits the whole function, so none of the body's checks run for a NULL
  // first argument.
  if (sqlite3_value_type(v) == SQLITE_NULL)
    sqlite3_result_null(ctx);
  else
    caught(ctx, std::forward<F>(body));
}

std::string textOf(sqlite3_value* v) {
  // Copies sqlite3_value_bytes bytes, so embedded zero bytes are kept; a null text pointer gives
  // an empty string.
  const unsigned char* t = sqlite3_value_text(v);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v)))
           : std::string();
}

Value numberOf(sqlite3_value* v) {
  // Integers stay exact and floats go through fromDouble. A blob is read as the decimal bytes that
  // resultItem writes for Decimal numbers, and anything else is parsed as text. Whatever cannot be
  // read becomes ORA-01722.
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value::integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return num::fromDouble(sqlite3_value_double(v));
    case SQLITE_BLOB:
      if (auto n = num::fromBytes(sqlite3_value_blob(v), sqlite3_value_bytes(v))) return *n;
      break;
    default:
      if (auto n = num::parse(textOf(v))) return *n;
  }
  throw Raise{1722, "invalid number"};
}

// A value passed in as an item of the given kind.
ImageItem itemOf(sqlite3_value* v, char kind) {
  // A SQL NULL gives the default Null item whatever the kind.
  ImageItem it;
  int t = sqlite3_value_type(v);
  if (t == SQLITE_NULL) return it;
  switch (kind) {
    case 'N':
      it.k = ImageItem::K::Number;
      it.text = num::oraText(numberOf(v));
      return it;
    case 'R':
      it.k = ImageItem::K::Text;
      // Blob bytes become two uppercase hex digits each, so bytes 0x0A 0xFF give "0AFF"; text is
      // stored as it is. An empty result becomes Null.
      if (t == SQLITE_BLOB) {
        static const char* hex = "0123456789ABCDEF";
        const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(v));
        for (int i = 0; i < sqlite3_value_bytes(v); ++i) {
          it.text += hex[p[i] >> 4];
          it.text += hex[p[i] & 15];
        }
      } else {
        it.text = textOf(v);
      }
      if (it.text.empty()) it.k = ImageItem::K::Null;
      return it;
    case 'O':
      // The whole text must parse as a value and is kept verbatim as a nested item; otherwise
      // ORA-00932.
      it.text = textOf(v);
      if (!parseImage(it.text)) throw Raise{932, "inconsistent datatypes: expected UDT got CHAR"};
      it.k = ImageItem::K::Image;
      return it;
    default:
      // 'T' and any unlisted kind: numbers are stored in Oracle number text and everything else as
      // its text, and an empty string becomes Null.
      it.k = ImageItem::K::Text;
      it.text = t == SQLITE_INTEGER || t == SQLITE_FLOAT ? num::oraText(numberOf(v)) : textOf(v);
      if (it.text.empty()) it.k = ImageItem::K::Null;
      return it;
  }
}

void resultItem(sqlite3_context* ctx, const ImageItem& it, char kind) {
  // Reverses itemOf for the given kind: Null gives SQL NULL, 'N' gives an integer, a real or a
  // decimal blob, 'R' gives the decoded bytes, and any other kind gives the text.
  if (it.k == ImageItem::K::Null) {
    sqlite3_result_null(ctx);
    return;
  }
  if (kind == 'N') {
    auto n = num::parse(it.text);
    if (!n) throw Raise{1722, "invalid number"};
    switch (n->kind()) {
      case Value::Kind::Integer: sqlite3_result_int64(ctx, n->asInteger()); break;
      case Value::Kind::Real: sqlite3_result_double(ctx, n->asReal()); break;
      case Value::Kind::Decimal:
        sqlite3_result_blob(ctx, n->asDecimal().bytes, n->asDecimal().size, SQLITE_TRANSIENT);
        break;
      default: sqlite3_result_null(ctx);
    }
    return;
  }
  if (kind == 'R') {
    std::string b;
    auto hexVal = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      throw Raise{1465, "invalid hex number"};
    };
    // Only whole digit pairs are decoded, so "ABC" yields the single byte 0xAB; a character
    // outside 0-9, A-F, a-f raises ORA-01465.
    for (std::size_t i = 0; i + 1 < it.text.size(); i += 2)
      b += static_cast<char>(hexVal(it.text[i]) * 16 + hexVal(it.text[i + 1]));
    sqlite3_result_blob(ctx, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    return;
  }
  sqlite3_result_text(ctx, it.text.data(), static_cast<int>(it.text.size()), SQLITE_TRANSIENT);
}

char kindArg(sqlite3_value* v) {
  // The first character of the kind argument; an empty or NULL argument means 'T'.
  std::string k = textOf(v);
  return k.empty() ? 'T' : k[0];
}

Image imageArg(sqlite3_value* v) {
  auto img = parseImage(textOf(v));
  if (!img) throw Raise{932, "inconsistent datatypes: expected UDT got CHAR"};
  return *img;
}

void resultImage(sqlite3_context* ctx, const Image& img) {
  // Always writes the canonical text from imageText, so a value read in with extra spaces comes
  // back normalised at its top level.
  std::string t = imageText(img);
  sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

[[noreturn]] void varrayLimit() { throw Raise{22909, "exceeded maximum VARRAY limit"}; }

// ora_obj(name, kinds, v1, ...): an object of the attributes in order.
void objFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // kinds holds one character per attribute, and attributes past its end default to 'T':
  // ora_obj('P', 'NT', 1, 'x', 2) gives P(1, 'x', '2').
  caught(ctx, [&] {
    Image img;
    img.type = textOf(argv[0]);
    std::string kinds = textOf(argv[1]);
    for (int i = 2; i < argc; ++i) {
      std::size_t k = static_cast<std::size_t>(i - 2);
      img.items.push_back(itemOf(argv[i], k < kinds.size() ? kinds[k] : 'T'));
    }
    resultImage(ctx, img);
  });
}

// ora_coll(name, kind, limit, e1, ...): a nested table or (limit > 0) VARRAY.
void collFn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  caught(ctx, [&] {
    Image img;
    img.type = textOf(argv[0]);
    char kind = kindArg(argv[1]);
    // A NULL or non-positive limit means a nested table with no size check. With limit 3, four
    // elements (argc 7) raise ORA-22909.
    std::int64_t limit = sqlite3_value_int64(argv[2]);
    if (limit > 0 && argc - 3 > limit) varrayLimit();
    for (int i = 3; i < argc; ++i) img.items.push_back(itemOf(argv[i], kind));
    resultImage(ctx, img);
  });
}

// ora_obj_attr(value, n, kind): the n-th attribute (1-based) in its storage form.
void attrFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  unlessNull(ctx, argv[0], [&] {
    // An n outside 1..count gives NULL rather than an error.
    Image img = imageArg(argv[0]);
    std::int64_t n = sqlite3_value_int64(argv[1]);
    if (n < 1 || n > static_cast<std::int64_t>(img.items.size())) {
      sqlite3_result_null(ctx);
      return;
    }
    resultItem(ctx, img.items[static_cast<std::size_t>(n - 1)], kindArg(argv[2]));
  });
}

// ora_obj_check(value, type): the text of a value of that type (a bind
// stored into an object column), NULL for NULL; ORA-00932 for anything else.
void checkFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  unlessNull(ctx, argv[0], [&] {
    std::string want = textOf(argv[1]);
    auto img = parseImage(textOf(argv[0]));
    // The stored type name must equal the expected name character for character, case included.
    if (!img || img->type != want) throw Raise{932, "inconsistent datatypes: expected " + want + " got CHAR"};
    resultImage(ctx, *img);
  });
}

// ora_obj_set(value, n, kind, v): the value with its n-th attribute set to v.
void setFn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  unlessNull(ctx, argv[0], [&] {
    Image img = imageArg(argv[0]);
    std::int64_t n = sqlite3_value_int64(argv[1]);
    // Unlike ora_obj_attr, an n outside 1..count is an error here (ORA-22806).
    if (n < 1 || n > static_cast<std::int64_t>(img.items.size())) throw Raise{22806, "not an object or REF"};
    img.items[static_cast<std::size_t>(n - 1)] = itemOf(argv[3], kindArg(argv[2]));
    resultImage(ctx, img);
  });
}

// ora_coll_agg(name, kind, limit, v): the rows' values as one collection
// (CAST(MULTISET(...))); an empty one without rows.
struct Agg {
  // Lives in SQLite's aggregate context, which is zeroed on first allocation, so a null img marks
  // the first row. The Image is allocated separately and owned through this pointer until aggFinal
  // frees it.
  Image* img;
  std::int64_t limit;
  char kind;
};

void aggStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Allocates the context on the first row of a group; a null return means no memory could be had.
  auto* a = static_cast<Agg*>(sqlite3_aggregate_context(ctx, sizeof(Agg)));
  if (!a) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  caught(ctx, [&] {
    // The first row fixes the name, kind and limit; later rows' values for these arguments are
    // ignored.
    if (!a->img) {
      a->img = new Image;
      a->img->type = textOf(argv[0]);
      a->kind = kindArg(argv[1]);
      a->limit = sqlite3_value_int64(argv[2]);
    }
    // Checked before the push: with limit 2 the third row raises ORA-22909.
    if (a->limit > 0 && static_cast<std::int64_t>(a->img->items.size()) >= a->limit) varrayLimit();
    a->img->items.push_back(itemOf(argv[3], a->kind));
  });
}

void aggFinal(sqlite3_context* ctx) {
  // Size 0 allocates nothing, so a group with no rows gets a null context. The unique_ptr takes
  // ownership so the Image is freed even when resultImage throws, and clearing a->img keeps it
  // from being owned twice.
  auto* a = static_cast<Agg*>(sqlite3_aggregate_context(ctx, 0));
  std::unique_ptr<Image> img(a ? a->img : nullptr);
  if (a) a->img = nullptr;
  // no rows: NULL, which the translated text turns into an empty collection
  if (!img) {
    sqlite3_result_null(ctx);
    return;
  }
  caught(ctx, [&] { resultImage(ctx, *img); });
}

// ---------------------------------------------------------------- ora_coll_rows
// SELECT value, a1, a2, ... FROM ora_coll_rows(collection, kinds): one row
// per element. kinds[0] is the elements' kind; for elements of an object
// type kinds[i] is the kind of attribute i, which column a<i> reads.

constexpr int kMaxAttrColumns = kMaxCollectionAttributes;
// Column numbers follow the declared schema: 0 is value, 1..kMaxAttrColumns are a1.., and the two
// hidden argument columns come right after.
constexpr int kCollArg = kMaxAttrColumns + 1;
constexpr int kKindArg = kMaxAttrColumns + 2;

// The table has no state of its own; everything per scan lives in the cursor.
struct RowsTab {
  sqlite3_vtab base{};
};
struct RowsCursor {
  sqlite3_vtab_cursor base{};
  // The collection parsed by rowsFilter; its items are the rows.
  Image img;
  std::string kinds;
  // Index of the current element; the rowid is this index plus 1.
  std::size_t at = 0;
  // the current element's attributes, parsed on first use
  std::optional<Image> element;
  // Index of the element whose attributes are cached in element; the maximum size_t value means
  // none yet.
  std::size_t elementAt = static_cast<std::size_t>(-1);
};

int rowsConnect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  // Table-valued function arguments bind to HIDDEN columns in declaration order, so
  // ora_coll_rows(c, k) sets coll = c and kind = k.
  std::string schema = "CREATE TABLE x(value";
  for (int i = 1; i <= kMaxAttrColumns; ++i) schema += ", a" + std::to_string(i);
  schema += ", coll HIDDEN, kind HIDDEN)";
  int rc = sqlite3_declare_vtab(db, schema.c_str());
  if (rc != SQLITE_OK) return rc;
  auto* t = new RowsTab;
  *out = &t->base;
  return SQLITE_OK;
}

int rowsDisconnect(sqlite3_vtab* v) {
  delete reinterpret_cast<RowsTab*>(v);
  return SQLITE_OK;
}

// Both hidden columns must be constrained by equality. argvIndex 1 for coll and 2 for kind fixes
// their order in rowsFilter's argv, and omit lets SQLite skip rechecking them. have collects the
// bits 1 and 2, and only 3 means both are present. An unusable or missing one refuses the plan
// with SQLITE_CONSTRAINT.
int rowsBestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
  // both hidden arguments must be given as equality constraints
  int have = 0;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    if ((c.iColumn != kCollArg && c.iColumn != kKindArg) || c.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!c.usable) return SQLITE_CONSTRAINT;
    int arg = c.iColumn == kCollArg ? 1 : 2;
    info->aConstraintUsage[i].argvIndex = arg;
    info->aConstraintUsage[i].omit = 1;
    have |= arg;
  }
  if (have != 3) return SQLITE_CONSTRAINT;
  info->estimatedCost = 10;
  info->estimatedRows = 10;
  return SQLITE_OK;
}

int rowsOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* c = new RowsCursor;
  *out = &c->base;
  return SQLITE_OK;
}

int rowsClose(sqlite3_vtab_cursor* c) {
  delete reinterpret_cast<RowsCursor*>(c);
  return SQLITE_OK;
}

int rowsFail(sqlite3_vtab_cursor* cur, int code, const std::string& message) {
  // Frees any earlier message before replacing it; SQLite reports zErrMsg as the statement's
  // error.
  sqlite3_free(cur->pVtab->zErrMsg);
  cur->pVtab->zErrMsg = sqlite3_mprintf("%s", OraError::format(code, message).c_str());
  return SQLITE_ERROR;
}

int rowsFilter(sqlite3_vtab_cursor* cur, int, const char*, int argc, sqlite3_value** argv) {
  // Every field is reset first because SQLite may filter the same cursor again, as in the inner
  // loop of a join. With fewer than two arguments, a NULL collection or an empty kinds string, the
  // scan has no rows or the kind 'T'. Text that is not a value raises ORA-22905.
  auto* c = reinterpret_cast<RowsCursor*>(cur);
  c->img = Image();
  c->at = 0;
  c->element.reset();
  c->elementAt = static_cast<std::size_t>(-1);
  if (argc < 2) return SQLITE_OK;
  c->kinds = textOf(argv[1]);
  if (c->kinds.empty()) c->kinds = "T";
  // a NULL collection has no rows
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return SQLITE_OK;
  auto img = parseImage(textOf(argv[0]));
  if (!img) return rowsFail(cur, 22905, "cannot access rows from a non-nested table item");
  c->img = std::move(*img);
  return SQLITE_OK;
}

int rowsNext(sqlite3_vtab_cursor* cur) {
  ++reinterpret_cast<RowsCursor*>(cur)->at;
  return SQLITE_OK;
}

int rowsEof(sqlite3_vtab_cursor* cur) {
  auto* c = reinterpret_cast<RowsCursor*>(cur);
  return c->at >= c->img.items.size();
}

int rowsColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col) {
  // Column 0 is the whole element in kinds[0]. Column i reads attribute i of an object element
  // with kind kinds[i]: with kinds "ONT", a1 is a number, a2 text and a3 NULL. The hidden columns,
  // columns with no kind, and elements that are not nested values read as NULL.
  auto* c = reinterpret_cast<RowsCursor*>(cur);
  const ImageItem& item = c->img.items[c->at];
  if (col == 0) {
    caught(ctx, [&] { resultItem(ctx, item, c->kinds[0]); });
    return SQLITE_OK;
  }
  std::size_t attr = static_cast<std::size_t>(col);
  if (col > kMaxAttrColumns || attr >= c->kinds.size() || item.k != ImageItem::K::Image) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  // Each element is parsed once however many attribute columns are read from it.
  if (c->elementAt != c->at) {
    c->element = parseImage(item.text);
    c->elementAt = c->at;
  }
  if (!c->element || attr > c->element->items.size()) {
    sqlite3_result_null(ctx);
    return SQLITE_OK;
  }
  caught(ctx, [&] { resultItem(ctx, c->element->items[attr - 1], c->kinds[attr]); });
  return SQLITE_OK;
}

int rowsRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* id) {
  *id = static_cast<sqlite3_int64>(reinterpret_cast<RowsCursor*>(cur)->at + 1);
  return SQLITE_OK;
}

sqlite3_module rowsModule() {
  sqlite3_module m;
  // Zeroing leaves every unset callback null. With xCreate null the module is eponymous-only and
  // is used directly as ora_coll_rows(...) in FROM.
  std::memset(&m, 0, sizeof m);
  m.xConnect = rowsConnect;
  m.xBestIndex = rowsBestIndex;
  m.xDisconnect = rowsDisconnect;
  m.xOpen = rowsOpen;
  m.xClose = rowsClose;
  m.xFilter = rowsFilter;
  m.xNext = rowsNext;
  m.xEof = rowsEof;
  m.xColumn = rowsColumn;
  m.xRowid = rowsRowid;
  return m;
}

// Has static storage because SQLite keeps the module pointer for as long as the connection uses
// it.
const sqlite3_module kRowsModule = rowsModule();

}  // namespace

std::optional<Image> parseImage(std::string_view text) {
  Image img;
  std::size_t i = 0;
  // The whole text must be one value; only blanks may follow it.
  if (!parseAt(text, i, img, 0)) return std::nullopt;
  skipBlanks(text, i);
  if (i != text.size()) return std::nullopt;
  return img;
}

std::string imageText(const Image& image) {
  // Writes the canonical form: the type name quoted when needed, items joined by ", ", NULL for
  // Null, numbers and nested values verbatim, and text in single quotes with doubled quotes. A
  // NUM_LIST with the items 1 and Null gives "NUM_LIST(1, NULL)".
  std::string r = quotedName(image.type) + "(";
  for (std::size_t i = 0; i < image.items.size(); ++i) {
    if (i) r += ", ";
    const ImageItem& it = image.items[i];
    switch (it.k) {
      case ImageItem::K::Null: r += "NULL"; break;
      case ImageItem::K::Number:
      case ImageItem::K::Image: r += it.text; break;
      case ImageItem::K::Text:
        r += '\'';
        for (char c : it.text) r += c == '\'' ? std::string("''") : std::string(1, c);
        r += '\'';
        break;
    }
  }
  return r + ")";
}

void registerObjectFunctions(sqlite3* db) {
  // The constructors and readers are deterministic; ora_obj and ora_coll take any number of
  // arguments (-1). ora_coll_agg is registered as an aggregate through aggStep and aggFinal.
  int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function_v2(db, "ora_obj", -1, flags, nullptr, objFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_coll", -1, flags, nullptr, collFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_obj_attr", 3, flags, nullptr, attrFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_obj_check", 2, flags, nullptr, checkFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_obj_set", 4, flags, nullptr, setFn, nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db, "ora_coll_agg", 4, SQLITE_UTF8, nullptr, nullptr, aggStep, aggFinal,
                             nullptr);
  sqlite3_create_module_v2(db, "ora_coll_rows", &kRowsModule, nullptr, nullptr);
}

}  // namespace qm::engine::sql
