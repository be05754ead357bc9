// Replays a fuzz target's seed corpus and every input a fuzzing run once crashed on: each must run
// through the target's own entry without a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::filesystem::path> FilesIn(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void Replay(const std::vector<std::filesystem::path>& files) {
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, as the fuzzer hands it over.
    std::vector<uint8_t> exact(bytes);
    EXPECT_EQ(LLVMFuzzerTestOneInput(exact.data(), exact.size()), 0);
  }
}

TEST(FuzzReplay, SeedCorpusRunsClean) {
  const auto files = FilesIn(std::string(RZ_FUZZ_DIR) + "/corpus/" + RZ_FUZZ_NAME);
  EXPECT_FALSE(files.empty()) << "no seeds for " << RZ_FUZZ_NAME;
  Replay(files);
}

TEST(FuzzReplay, RegressionInputsRunClean) {
  Replay(FilesIn(std::string(RZ_FUZZ_DIR) + "/regressions/" + RZ_FUZZ_NAME));
}

}  // namespace
