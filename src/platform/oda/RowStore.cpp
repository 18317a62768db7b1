#include "platform/oda/RowStore.h"

#include <cstring>
#include <stdexcept>

namespace qm::oda {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

enum Tag : unsigned char { tNull, tInt, tReal, tText, tDate, tBytes };

void putVarint(std::vector<unsigned char>& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<unsigned char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<unsigned char>(v));
}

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

void encode(std::vector<unsigned char>& out, const qm::engine::Value& v) {
  using K = qm::engine::Value::Kind;
  switch (v.kind()) {
    case K::Null: out.push_back(tNull); break;
    case K::Integer: {
      out.push_back(tInt);
      const std::int64_t i = v.asInteger();
      putVarint(out, (static_cast<std::uint64_t>(i) << 1) ^ static_cast<std::uint64_t>(i >> 63));
      break;
    }
    case K::Real: {
      out.push_back(tReal);
      unsigned char b[8];
      const double d = v.asReal();
      std::memcpy(b, &d, 8);
      out.insert(out.end(), b, b + 8);
      break;
    }
    case K::Text: {
      out.push_back(tText);
      const std::string& s = v.asText();
      putVarint(out, s.size());
      out.insert(out.end(), s.begin(), s.end());
      break;
    }
    case K::Date: {
      out.push_back(tDate);
      const auto& d = v.asDate();
      out.push_back(static_cast<unsigned char>(d.year >> 8));
      out.push_back(static_cast<unsigned char>(d.year & 0xff));
      out.push_back(static_cast<unsigned char>(d.month));
      out.push_back(static_cast<unsigned char>(d.day));
      out.push_back(static_cast<unsigned char>(d.hour));
      out.push_back(static_cast<unsigned char>(d.minute));
      out.push_back(static_cast<unsigned char>(d.second));
      break;
    }
    case K::Bytes: {
      out.push_back(tBytes);
      const auto& b = v.asBytes();
      putVarint(out, b.size());
      out.insert(out.end(), b.begin(), b.end());
      break;
    }
  }
}

const unsigned char* skip(const unsigned char* p) {
  switch (*p++) {
    case tNull: return p;
    case tInt: getVarint(p); return p;
    case tReal: return p + 8;
    case tDate: return p + 7;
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
    case tDate: {
      qm::engine::OraDate d;
      d.year = (p[0] << 8) | p[1];
      d.month = p[2];
      d.day = p[3];
      d.hour = p[4];
      d.minute = p[5];
      d.second = p[6];
      return Value::date(d);
    }
    case tBytes: {
      const std::uint64_t n = getVarint(p);
      return Value::bytes(std::vector<unsigned char>(p, p + n));
    }
    default: return Value::null();
  }
}

}  // namespace

void TOraRowStore::reset(int columnCount) {
  columns_ = columnCount;
  rows_.clear();
  rows_.shrink_to_fit();
  blocks_.clear();
  blockSizes_.clear();
  used_ = 0;
}

std::uint64_t TOraRowStore::store(const std::vector<Value>& row) {
  if (static_cast<int>(row.size()) != columns_)
    throw std::invalid_argument("row has the wrong number of columns");
  scratch_.clear();
  for (const Value& v : row) encode(scratch_, v);
  const std::size_t n = scratch_.size();
  if (blocks_.empty() || used_ + n > blockSizes_.back()) {
    const std::size_t size = n > kBlockSize ? n : kBlockSize;
    blocks_.push_back(std::make_unique<unsigned char[]>(size));
    blockSizes_.push_back(size);
    used_ = 0;
  }
  std::memcpy(blocks_.back().get() + used_, scratch_.data(), n);
  const std::uint64_t ref = (std::uint64_t(blocks_.size() - 1) << 32) | used_;
  used_ += n;
  return ref;
}

void TOraRowStore::append(const std::vector<Value>& row) { rows_.push_back(store(row)); }

void TOraRowStore::insert(int index, const std::vector<Value>& row) {
  const std::uint64_t ref = store(row);
  rows_.insert(rows_.begin() + index, ref);
}

void TOraRowStore::replace(int index, const std::vector<Value>& row) {
  // The old bytes stay in their block: edits are few next to fetched rows.
  rows_.at(static_cast<std::size_t>(index)) = store(row);
}

void TOraRowStore::remove(int index) { rows_.erase(rows_.begin() + index); }

const unsigned char* TOraRowStore::rowData(int row) const {
  const std::uint64_t ref = rows_.at(static_cast<std::size_t>(row));
  return blocks_[ref >> 32].get() + (ref & 0xffffffffu);
}

const unsigned char* TOraRowStore::seek(int row, int column) const {
  if (column < 0 || column >= columns_) throw std::out_of_range("column out of range");
  const unsigned char* p = rowData(row);
  for (int c = 0; c < column; ++c) p = skip(p);
  return p;
}

qm::engine::Value TOraRowStore::value(int row, int column) const { return decode(seek(row, column)); }

bool TOraRowStore::isNull(int row, int column) const { return *seek(row, column) == tNull; }

void TOraRowStore::read(int row, std::vector<Value>& out) const {
  out.resize(static_cast<std::size_t>(columns_));
  const unsigned char* p = rowData(row);
  for (int c = 0; c < columns_; ++c) {
    out[static_cast<std::size_t>(c)] = decode(p);
    p = skip(p);
  }
}

std::size_t TOraRowStore::bytesUsed() const {
  std::size_t blocks = 0;
  for (std::size_t size : blockSizes_) blocks += size;
  return blocks + rows_.capacity() * sizeof(std::uint64_t);
}

}  // namespace qm::oda
