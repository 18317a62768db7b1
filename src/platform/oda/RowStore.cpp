/*
 * Packs a data set's rows into append-only byte blocks. store encodes each cell as a tag byte and
 * payload, writes the whole row at the end of the last block, opening a larger block when it does
 * not fit, and returns block index << 32 | offset. rows_ keeps those references in row order, so
 * insert, remove and replace only move or overwrite references, and bytes they leave behind stay
 * until reset. A cell is found by skipping the cells before it from the row's start. encodedSize,
 * encodeTo, skip and decode must agree on every tag's layout.
 */
#include "platform/oda/RowStore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace qm::oda {

namespace {

// Blocks grow from small (a few dictionary rows stay small) to the large
// page size, where the rest of a big result lives.
constexpr std::size_t kFirstBlockSize = std::size_t(64) << 10;

enum Tag : unsigned char { tNull, tInt, tReal, tText, tDate, tBytes, tTimestamp, tDecimal };

// Base-128, low seven bits first, high bit set on every byte but the last: 300 is stored as 0xAC
// 0x02.
std::uint64_t getVarint(const unsigned char*& p) {
  std::uint64_t v = 0;
  int shift = 0;
  while (*p & 0x80) {
    v |= std::uint64_t(*p++ & 0x7f) << shift;
    shift += 7;
  }
  v |= std::uint64_t(*p++) << shift;
  return v;
}

// 127 needs one byte, 128 and 300 need two.
std::size_t varintSize(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

unsigned char* putVarint(unsigned char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<unsigned char>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<unsigned char>(v);
  return p;
}

// Interleaves signs so small magnitudes stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
std::uint64_t zigzag(std::int64_t i) {
  return (static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63);
}

// Must count exactly the bytes encodeTo writes, since store reserves this many. A date is a tag
// plus seven bytes, 12 with nanoseconds.
std::size_t encodedSize(const qm::engine::Value& v) {
  using K = qm::engine::Value::Kind;
  switch (v.kind()) {
    case K::Null: return 1;
    case K::Integer: return 1 + varintSize(zigzag(v.asInteger()));
    case K::Real: return 9;
    case K::Text: return 1 + varintSize(v.asText().size()) + v.asText().size();
    case K::Date: return v.asDate().nanos ? 12 : 8;
    case K::Bytes: return 1 + varintSize(v.asBytes().size()) + v.asBytes().size();
    case K::Decimal: return 2 + v.asDecimal().size;
  }
  return 1;
}

unsigned char* encodeTo(unsigned char* p, const qm::engine::Value& v) {
  using K = qm::engine::Value::Kind;
  switch (v.kind()) {
    case K::Null: *p++ = tNull; return p;
    case K::Integer: *p++ = tInt; return putVarint(p, zigzag(v.asInteger()));
    case K::Real: {
      *p++ = tReal;
      const double d = v.asReal();
      std::memcpy(p, &d, 8);
      return p + 8;
    }
    case K::Text: {
      *p++ = tText;
      const std::string& t = v.asText();
      p = putVarint(p, t.size());
      std::memcpy(p, t.data(), t.size());
      return p + t.size();
    }
    // The year is two bytes, high byte first; nonzero nanos switch the tag to tTimestamp and add
    // four bytes in native order.
    case K::Date: {
      const auto& d = v.asDate();
      *p++ = d.nanos ? tTimestamp : tDate;
      *p++ = static_cast<unsigned char>(d.year >> 8);
      *p++ = static_cast<unsigned char>(d.year & 0xff);
      *p++ = static_cast<unsigned char>(d.month);
      *p++ = static_cast<unsigned char>(d.day);
      *p++ = static_cast<unsigned char>(d.hour);
      *p++ = static_cast<unsigned char>(d.minute);
      *p++ = static_cast<unsigned char>(d.second);
      if (d.nanos) {
        const auto n = static_cast<std::uint32_t>(d.nanos);
        std::memcpy(p, &n, 4);
        p += 4;
      }
      return p;
    }
    case K::Bytes: {
      *p++ = tBytes;
      const auto& b = v.asBytes();
      p = putVarint(p, b.size());
      if (!b.empty()) std::memcpy(p, b.data(), b.size());
      return p + b.size();
    }
    case K::Decimal: {
      *p++ = tDecimal;
      const auto& d = v.asDecimal();
      *p++ = d.size;
      std::memcpy(p, d.bytes, d.size);
      return p + d.size;
    }
  }
  return p;
}

// Text, bytes and decimal fall to the default and are skipped as a varint length followed by that
// many bytes.
const unsigned char* skip(const unsigned char* p) {
  switch (*p++) {
    case tNull: return p;
    case tInt: getVarint(p); return p;
    case tReal: return p + 8;
    case tDate: return p + 7;
    case tTimestamp: return p + 11;
    default: {
      const std::uint64_t n = getVarint(p);
      return p + n;
    }
  }
}

qm::engine::Value decode(const unsigned char* p) {
  using qm::engine::Value;
  switch (*p++) {
    case tInt: {
      const std::uint64_t z = getVarint(p);
      // Undoes zigzag: ~(z & 1) + 1 is all ones for odd z, so z = 3 gives 1 ^ ~0 = -2.
      return Value::integer(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
    }
    case tReal: {
      double d;
      std::memcpy(&d, p, 8);
      return Value::real(d);
    }
    case tText: {
      const std::uint64_t n = getVarint(p);
      return Value::text(std::string(reinterpret_cast<const char*>(p), n));
    }
    case tDate:
    case tTimestamp: {
      qm::engine::OraDate d;
      d.year = (p[0] << 8) | p[1];
      d.month = p[2];
      d.day = p[3];
      d.hour = p[4];
      d.minute = p[5];
      d.second = p[6];
      // p[-1] is the tag byte just read.
      if (p[-1] == tTimestamp) {
        std::uint32_t n;
        std::memcpy(&n, p + 7, 4);
        d.nanos = static_cast<int>(n);
      }
      return Value::date(d);
    }
    case tBytes: {
      const std::uint64_t n = getVarint(p);
      return Value::bytes(std::vector<unsigned char>(p, p + n));
    }
    case tDecimal: {
      qm::engine::Decimal d;
      d.size = *p++;
      std::memcpy(d.bytes, p, d.size);
      return Value::decimal(d);
    }
    default: return Value::null();
  }
}

}  // namespace

TOraRowStore::Block::Block(std::size_t size)
    : data_(static_cast<unsigned char*>(allocateLarge(size))),
      size_(size) {}  // not zeroed: every byte used is written

// The source is left with no data and size 0, so two Blocks never own the same run.
TOraRowStore::Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Clearing blocks_ hands every block back through Block's destructor; shrink_to_fit releases the
// reference array too.
void TOraRowStore::reset(int columnCount) {
  columns_ = columnCount;
  rows_.clear();
  rows_.shrink_to_fit();
  blocks_.clear();
  used_ = 0;
}

// The row's full size is counted first, so a row never spans two blocks.
std::uint64_t TOraRowStore::store(const std::vector<Value>& row) {
  if (static_cast<int>(row.size()) != columns_)
    throw std::invalid_argument("row has the wrong number of columns");
  std::size_t n = 0;
  for (const Value& v : row) n += encodedSize(v);
  // A row that does not fit opens a new block; the old block's unused tail is left unused.
  if (blocks_.empty() || used_ + n > blocks_.back().size()) {
    const std::size_t next =
        blocks_.empty() ? kFirstBlockSize : std::min(blocks_.back().size() * 2, kLargePage);
    blocks_.emplace_back(largeCapacity(std::max(n, next)));
    used_ = 0;
  }
  unsigned char* p = blocks_.back().data() + used_;
  for (const Value& v : row) p = encodeTo(p, v);
  // The offset fills the low 32 bits, so any offset in a block must stay below 2^32.
  const std::uint64_t ref = (std::uint64_t(blocks_.size() - 1) << 32) | used_;
  used_ += n;
  return ref;
}

void TOraRowStore::append(const std::vector<Value>& row) { rows_.push_back(store(row)); }

// index may run from 0 to rowCount().
void TOraRowStore::insert(int index, const std::vector<Value>& row) {
  const std::uint64_t ref = store(row);
  rows_.insert(rows_.begin() + index, ref);
}

void TOraRowStore::replace(int index, const std::vector<Value>& row) {
  // The old bytes stay in their block: edits are few next to fetched rows.
  rows_.at(static_cast<std::size_t>(index)) = store(row);
}

// The row's bytes stay in their block until reset.
void TOraRowStore::remove(int index) { rows_.erase(rows_.begin() + index); }

const unsigned char* TOraRowStore::rowData(int row) const {
  // at() throws std::out_of_range for a row outside the references.
  const std::uint64_t ref = rows_.at(static_cast<std::size_t>(row));
  return blocks_[ref >> 32].data() + (ref & 0xffffffffu);
}

const unsigned char* TOraRowStore::seek(int row, int column) const {
  // The row is checked by rowData; column checks happen here.
  if (column < 0 || column >= columns_) throw std::out_of_range("column out of range");
  const unsigned char* p = rowData(row);
  for (int c = 0; c < column; ++c) p = skip(p);
  return p;
}

qm::engine::Value TOraRowStore::value(int row, int column) const { return decode(seek(row, column)); }

bool TOraRowStore::isNull(int row, int column) const { return *seek(row, column) == tNull; }

// Decodes and skips in one pass, so a whole row costs one walk instead of one seek per column.
void TOraRowStore::read(int row, std::vector<Value>& out) const {
  out.resize(static_cast<std::size_t>(columns_));
  const unsigned char* p = rowData(row);
  for (int c = 0; c < columns_; ++c) {
    out[static_cast<std::size_t>(c)] = decode(p);
    p = skip(p);
  }
}

// Whole block sizes count, unused tails and abandoned bytes included, plus the reference array's
// capacity as largeCapacity reports it.
std::size_t TOraRowStore::bytesUsed() const {
  std::size_t blocks = 0;
  for (const Block& b : blocks_) blocks += b.size();
  return blocks + largeCapacity(rows_.capacity() * sizeof(std::uint64_t));
}

}  // namespace qm::oda
