// The fuzz targets' saved corpora replayed through the targets themselves
// (fuzz/fuzz_*.cpp, built here with renamed entry points): every input that
// once found a fault must still end in a result or an Oracle error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int QmFuzzSqlInput(const std::uint8_t* data, std::size_t size);
extern "C" int QmFuzzPlsqlInput(const std::uint8_t* data, std::size_t size);
extern "C" int QmFuzzExecInput(const std::uint8_t* data, std::size_t size);

namespace {

using Target = int (*)(const std::uint8_t*, std::size_t);

std::vector<std::filesystem::path> corpus(const char* name) {
  const std::filesystem::path dir = std::filesystem::path(QM_SOURCE_DIR) / "fuzz" / "corpus" / name;
  std::vector<std::filesystem::path> files;
  for (const auto& f : std::filesystem::directory_iterator(dir))
    if (f.is_regular_file()) files.push_back(f.path());
  std::sort(files.begin(), files.end());
  return files;
}

void replay(const char* name, Target target) {
  const std::vector<std::filesystem::path> files = corpus(name);
  ASSERT_FALSE(files.empty()) << "no corpus in fuzz/corpus/" << name;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A fault the target does not catch as an Oracle error throws on, and
    // a crash or a trap ends the suite: both fail it.
    EXPECT_EQ(target(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0);
  }
}

TEST(FuzzCorpus, Sql) { replay("sql", QmFuzzSqlInput); }
TEST(FuzzCorpus, Plsql) { replay("plsql", QmFuzzPlsqlInput); }
// Statements and blocks run on a private server, each input within the
// target's own time and memory bounds.
TEST(FuzzCorpusExec, Exec) { replay("exec", QmFuzzExecInput); }

}  // namespace
