/*
 * Turns index bytes into records and answers questions about them. ReadPackIndexRecords and
 * ReadPackIndex both go through ParsePackIndex; they differ in that the first reports a partial
 * record as a count and the second throws. FindPackRecord and EntryLength work on the parsed
 * records alone and open no file.
 */
#include "tools/common/pack_index.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tools/common/read_file.h"

namespace rz::tools {
namespace {

// Built byte by byte, so the result does not depend on the host's byte order or on the alignment
// of p.
int32_t ReadInt32Le(const unsigned char* p) {
  const uint32_t v =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}

}  // namespace

PackIndex ReadPackIndexRecords(const std::filesystem::path& indexPath) {
  return ParsePackIndex(ReadWholeFile(indexPath, kMaxIndexBytes));
}

PackIndex ParsePackIndex(const std::vector<uint8_t>& bytes) {
  PackIndex index;
  index.partialBytes = bytes.size() % kPackRecordSize;
  std::vector<PackRecord>& records = index.records;
  records.reserve(bytes.size() / kPackRecordSize);
  // Stops before a partial record: 60 bytes give records at 0 and 28, and partialBytes is 4.
  for (std::size_t at = 0; at + kPackRecordSize <= bytes.size(); at += kPackRecordSize) {
    const unsigned char* field = bytes.data() + at;
    const void* nul = std::memchr(field, 0, kPackNameFieldSize);
    PackRecord record;
    record.terminated = nul != nullptr;
    const std::size_t length =
        nul ? std::size_t(static_cast<const unsigned char*>(nul) - field) : kPackNameFieldSize;
    record.name.assign(reinterpret_cast<const char*>(field), length);
    record.offset = ReadInt32Le(field + kPackNameFieldSize);
    record.third = ReadInt32Le(field + kPackNameFieldSize + 4);
    records.push_back(std::move(record));
  }
  return index;
}

std::string PartialRecordFault(const std::filesystem::path& indexPath, const PackIndex& index) {
  const std::size_t length = index.records.size() * kPackRecordSize + index.partialBytes;
  return indexPath.string() + ": length " + std::to_string(length) + " is not a whole number of " +
         std::to_string(kPackRecordSize) + "-byte records; the last " +
         std::to_string(index.partialBytes) + " bytes make no record";
}

std::vector<PackRecord> ReadPackIndex(const std::filesystem::path& indexPath) {
  PackIndex index = ReadPackIndexRecords(indexPath);
  if (index.partialBytes != 0) throw std::runtime_error(PartialRecordFault(indexPath, index));
  return std::move(index.records);
}

std::optional<PackRecord> FindPackRecord(const std::vector<PackRecord>& records,
                                         const std::string& name) {
  for (const PackRecord& record : records) {
    // A name that fills all 20 bytes has no NUL and is passed over even when its text matches.
    if (record.terminated && record.name == name) return record;
  }
  return std::nullopt;
}

std::optional<std::size_t> EntryLength(const std::vector<PackRecord>& records, std::size_t dataSize,
                                       int64_t offset) {
  if (offset < 0 || uint64_t(offset) > dataSize) return std::nullopt;
  std::size_t end = dataSize;
  for (const PackRecord& other : records) {
    // Records need not be sorted, so all are searched for the nearest later offset. With offsets
    // 0, 100, 100 and 250 in a 300-byte file, the entry at 100 is 150 bytes long; sharing an
    // offset does not make it empty. An offset equal to dataSize gives 0.
    if (other.offset > offset && std::size_t(other.offset) < end) end = std::size_t(other.offset);
  }
  return end - std::size_t(offset);
}

bool IsPackDirectory(const std::filesystem::path& dir) {
  std::error_code error;
  // The error_code overloads make an unreadable path answer false instead of throwing.
  return std::filesystem::is_directory(dir, error) &&
         std::filesystem::exists(dir / kPackIndexName, error);
}

}  // namespace rz::tools
