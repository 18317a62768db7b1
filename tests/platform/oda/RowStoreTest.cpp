// The packed row store: values survive the packing, edits keep the others.
#include <gtest/gtest.h>

#include "platform/oda/RowStore.h"

using qm::engine::OraDate;
using qm::engine::Value;
using qm::oda::TOraRowStore;

namespace {

// Column count of every row sampleRow builds; reset takes it as the width, and append refuses rows
// of any other width.
constexpr int kSampleWidth = 8;

// Rebuilds the same eight values for a given i, so a row read back can be compared with a fresh
// copy. Column 3 is always text and column 4 always null. For i = 7: 7, -7000021, 7.25, "name 7",
// null, a date with second 7, bytes {0, 255, 7}, and a date with a fractional part.
std::vector<Value> sampleRow(int i) {
  return {Value::integer(i),
          Value::integer(-i * 1000003LL),
          Value::real(i + 0.25),
          Value::text("name " + std::to_string(i)),
          Value::null(),
          Value::date(OraDate{2026, 12, 13, 8, 30, i % 60}),
          Value::bytes({0, 255, static_cast<unsigned char>(i)}),
          Value::date(OraDate{2026, 12, 13, 8, 30, 1, (i % 1000) * 1000000 + 1})};
}

TEST(RowStore, EveryKindRoundTrips) {
  TOraRowStore store;
  store.reset(kSampleWidth);
  for (int i = 0; i < 1000; ++i) store.append(sampleRow(i));
  ASSERT_EQ(store.rowCount(), 1000);
  // First, second, middle and last of the 1000 rows, read whole and by single cell.
  for (int i : {0, 1, 499, 999}) {
    std::vector<Value> row;
    store.read(i, row);
    EXPECT_EQ(row, sampleRow(i));
    EXPECT_EQ(store.value(i, 3), Value::text("name " + std::to_string(i)));
    EXPECT_TRUE(store.isNull(i, 4));
  }
  // Both ends of the int64 range and a negative zero, the edge values a packed encoding has to
  // carry through unchanged.
  const Value extremes[] = {Value::integer(INT64_MIN), Value::integer(INT64_MAX), Value::real(-0.0)};
  // Resetting to width 1 drops the 1000 rows, so indices 0 to 2 are the three extremes in order.
  store.reset(1);
  for (const Value& v : extremes) store.append({v});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(store.value(i, 0), extremes[i]);
}

TEST(RowStore, InsertReplaceRemoveKeepOtherRows) {
  TOraRowStore store;
  store.reset(2);
  // Ids 0 to 4 with texts "aaa" to "eee".
  for (int i = 0; i < 5; ++i) store.append({Value::integer(i), Value::text(std::string(3, 'a' + i))});
  store.insert(2, {Value::integer(99), Value::null()});
  store.replace(0, {Value::integer(-1), Value::text("edited")});
  store.remove(4);
  std::vector<int> ids;
  for (int r = 0; r < store.rowCount(); ++r) ids.push_back(static_cast<int>(store.value(r, 0).asInteger()));
  // Insert at 2 gives ids 0,1,99,2,3,4; replace sets row 0 to -1; remove(4) then drops the row now
  // at index 4, which is id 3, leaving -1,1,99,2,4.
  EXPECT_EQ(ids, (std::vector<int>{-1, 1, 99, 2, 4}));
  EXPECT_EQ(store.value(0, 1), Value::text("edited"));
  // Row 4 is id 4 again after the shifts, and its text came through them untouched.
  EXPECT_EQ(store.value(4, 1), Value::text("eee"));
}

TEST(RowStore, LargeRowsGetTheirOwnBlock) {
  TOraRowStore store;
  store.reset(1);
  // A 3 MiB text, larger than a normal block, placed between two small rows that must still read
  // back.
  const std::string big(3 << 20, 'x');
  store.append({Value::text("small")});
  store.append({Value::text(big)});
  store.append({Value::text("after")});
  EXPECT_EQ(store.value(1, 0).asText().size(), big.size());
  EXPECT_EQ(store.value(2, 0), Value::text("after"));
}

TEST(RowStore, SmallResultsStaySmallAndLargeOnesSpanBlocksOfEverySize) {
  TOraRowStore store;
  store.reset(kSampleWidth);
  for (int i = 0; i < 10; ++i) store.append(sampleRow(i));
  // Ten rows must stay under 128 KiB.
  EXPECT_LT(store.bytesUsed(), std::size_t(128) << 10);  // no large page for a few rows
  const int n = 100000;  // several megabytes: small blocks first, then large ones
  for (int i = 10; i < n; ++i) store.append(sampleRow(i));
  // 100000 rows must pass 4 MiB, so the reads below cross many blocks.
  EXPECT_GT(store.bytesUsed(), std::size_t(4) << 20);
  // Indices 9 and 10 sit on either side of the boundary between the two append batches.
  for (int i : {0, 9, 10, 1000, 20000, 50000, n - 1}) {
    std::vector<Value> row;
    store.read(i, row);
    EXPECT_EQ(row, sampleRow(i)) << i;
  }
  store.reset(kSampleWidth);
  // Reset gives back all storage, and the store takes rows again afterwards.
  EXPECT_EQ(store.bytesUsed(), 0u);
  store.append(sampleRow(1));
  EXPECT_EQ(store.value(0, 3), Value::text("name 1"));
}

TEST(RowStore, WrongWidthIsRefusedAndLosesNothing) {
  TOraRowStore store;
  store.reset(2);
  store.append({Value::integer(1), Value::integer(2)});
  // A one-value row in a width-2 store throws, and the row count stays at 1.
  EXPECT_THROW(store.append({Value::integer(1)}), std::invalid_argument);
  EXPECT_EQ(store.rowCount(), 1);
  // Width 2 means only columns 0 and 1 exist.
  EXPECT_THROW(store.value(0, 2), std::out_of_range);
}

TEST(RowStore, PacksSmallRowsTightly) {
  TOraRowStore store;
  store.reset(3);
  const int n = 200000;
  for (int i = 0; i < n; ++i)
    store.append({Value::integer(i), Value::text("row" + std::to_string(i)), Value::real(i * 0.5)});
  // Raw data: 8 + ~9 + 8 bytes; the store needs tags and a reference per row.
  EXPECT_LT(static_cast<double>(store.bytesUsed()) / n, 2 * 25.0);
}

}  // namespace
