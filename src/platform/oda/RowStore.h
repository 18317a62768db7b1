// The rows a data set holds, packed: each row is one run of bytes in large
// blocks (a tag byte per cell, then a variable-length payload), addressed by
// one 8-byte reference. Grids read cells from here; nothing else copies rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Value.h"
#include "platform/oda/LargeMemory.h"

namespace qm::oda {

class TOraRowStore {
public:
  using Value = qm::engine::Value;

  void reset(int columnCount);  // drops every row
  int columnCount() const { return columns_; }
  int rowCount() const { return static_cast<int>(rows_.size()); }

  void append(const std::vector<Value>& row);
  void insert(int index, const std::vector<Value>& row);
  void replace(int index, const std::vector<Value>& row);
  void remove(int index);

  Value value(int row, int column) const;
  bool isNull(int row, int column) const;
  void read(int row, std::vector<Value>& out) const;

  // Bytes held for the rows: the blocks allocated plus the row references.
  std::size_t bytesUsed() const;

private:
  // A run of bytes from allocateLarge.
  class Block {
  public:
    explicit Block(std::size_t size);
    Block(Block&& other) noexcept;
    Block& operator=(Block&&) = delete;
    ~Block() { freeLarge(data_, size_); }
    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    unsigned char* data_;
    std::size_t size_;
  };

  std::uint64_t store(const std::vector<Value>& row);
  const unsigned char* rowData(int row) const;
  const unsigned char* seek(int row, int column) const;

  int columns_ = 0;
  std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> rows_;  // block index << 32 | offset
  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // bytes used in the last block
};

}  // namespace qm::oda
