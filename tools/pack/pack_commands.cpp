#include "tools/pack/pack_commands.h"

#include <algorithm>
#include <cctype>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <limits>
#include <optional>
#include <iostream>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/disk/output_file.h"
#include "platform/disk/pack_switch.h"
#include "platform/disk/png_file.h"
#include "shell/wave.h"
#include "tools/common/game_pack.h"
#include "tools/common/pack_index.h"
#include "tools/common/read_file.h"
#include "tools/pack/pack_check.h"
#include "tools/pack/pack_entries.h"
#include "tools/pack/picture_codec.h"

namespace fs = std::filesystem;

namespace rz::pack {
namespace {

using rz::tools::PackRecord;

using rz::tools::ReadWholeFile;

// Messages from the output writer come as "PATH: what"; the tools throw them as they are.
[[noreturn]] void Throw(const std::string& why) { throw std::runtime_error(why); }

// An extracted entry: written whole beside its name and renamed into place, or streamed to a
// FIFO, a character device or /dev/stdout.
void WriteOutputFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::string why;
  if (!disk::WriteOutput(path.string(), bytes.data(), bytes.size(), &why)) Throw(why);
}

// A switch an interrupted build left half done is finished (or undone) before the pack is read
// or built again, and said.
void SettleLeftSwitch(const fs::path& packDir, std::ostream& out) {
  std::string note;
  const disk::Settled settled = disk::SettlePack(packDir.string(), &note);
  if (settled == disk::Settled::Completed || settled == disk::Settled::Undone)
    out << "razezade-pack: " << note << "\n";
  if (settled == disk::Settled::Failed) Throw(note);
}

void AppendInt32Le(std::vector<uint8_t>& bytes, int32_t value) {
  const uint32_t v = uint32_t(value);
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(uint8_t(v >> shift));
}

bool EndsWithPng(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".png";
}

struct ManifestLine {
  int line = 0;
  std::string name;
  fs::path source;
};

std::vector<ManifestLine> ReadManifest(const fs::path& manifest) {
  const std::vector<uint8_t> bytes = ReadWholeFile(manifest, rz::tools::kMaxTextBytes);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  const fs::path base = manifest.parent_path();
  std::vector<ManifestLine> entries;
  std::set<std::string> names;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // NAME, white space, then SOURCE: the rest of the line without its trailing white space, so
    // that a path may hold spaces.
    const char* const blanks = " \t\v\f";
    const std::size_t nameStart = text.find_first_not_of(blanks);
    if (nameStart == std::string::npos || text[nameStart] == '#') continue;
    const std::size_t nameEnd = std::min(text.find_first_of(blanks, nameStart), text.size());
    const std::size_t sourceStart = text.find_first_not_of(blanks, nameEnd);
    const std::string where = manifest.string() + ":" + std::to_string(number) + ": ";
    if (sourceStart == std::string::npos) {
      throw std::runtime_error(where + "expected \"NAME SOURCE\", found only \"" +
                               text.substr(nameStart, nameEnd - nameStart) + "\"");
    }
    const std::size_t sourceEnd = text.find_last_not_of(blanks) + 1;
    const std::vector<std::string> words = {text.substr(nameStart, nameEnd - nameStart),
                                            text.substr(sourceStart, sourceEnd - sourceStart)};
    if (words[0].size() > kMaxEntryNameLength) {
      throw std::runtime_error(where + "entry name \"" + words[0] + "\" is " +
                               std::to_string(words[0].size()) + " bytes; at most " +
                               std::to_string(kMaxEntryNameLength) + " fit the index");
    }
    if (!names.insert(words[0]).second) {
      throw std::runtime_error(where + "entry \"" + words[0] +
                               "\" is listed twice; the game would only ever "
                               "read the first");
    }
    fs::path source = words[1];
    if (source.is_relative()) source = base / source;
    entries.push_back({number, words[0], source});
  }
  if (in.bad()) throw std::runtime_error(manifest.string() + ": read failed");
  if (entries.empty()) throw std::runtime_error(manifest.string() + ": no entries");
  return entries;
}

// The game reads each sound into a block of its own size and plays no more of it: a sound that does
// not fit is refused here, as verify refuses it in a pack.
void RefuseOversizedSound(const ManifestLine& entry, const fs::path& manifest,
                          const std::vector<uint8_t>& bytes) {
  const GameEntry* known = FindGameEntry(entry.name);
  if (!known || known->kind != EntryKind::Wave) return;
  WaveLayout wave{};
  const WaveFault fault = ReadWaveLayout(bytes.data(), bytes.size(), &wave);
  const bool headerRead = fault != WaveTooShort && fault != WaveNotRiff && fault != WaveNotWave;
  const uint64_t size = headerRead ? wave.fileBytes : bytes.size();
  if (size <= known->blockBytes) return;
  throw std::runtime_error(manifest.string() + ":" + std::to_string(entry.line) + ": source " +
                           entry.source.string() + ": " + (headerRead ? "a RIFF file of " : "") +
                           std::to_string(size) + " bytes does not fit the game's " +
                           std::to_string(known->blockBytes) + "-byte clip block for \"" +
                           entry.name + "\"");
}

std::vector<uint8_t> EntryBytesFromSource(const ManifestLine& entry, const fs::path& manifest) {
  std::error_code error;
  if (fs::is_directory(entry.source, error)) {
    throw std::runtime_error(manifest.string() + ":" + std::to_string(entry.line) + ": source " +
                             entry.source.string() + " is a directory");
  }
  if (!EndsWithPng(entry.source)) {
    if (!fs::is_regular_file(entry.source, error)) {
      throw std::runtime_error(manifest.string() + ":" + std::to_string(entry.line) + ": source " +
                               entry.source.string() + " is not a readable file");
    }
    std::vector<uint8_t> bytes = ReadWholeFile(entry.source, rz::tools::kMaxSourceBytes);
    RefuseOversizedSound(entry, manifest, bytes);
    return bytes;
  }
  const RgbaImage image = ReadPng(entry.source);
  const GameEntry* known = FindGameEntry(entry.name);
  if (known && known->kind == EntryKind::Picture) {
    if (image.width != known->width || image.height != known->height) {
      throw std::runtime_error(entry.source.string() + ": " + std::to_string(image.width) + "x" +
                               std::to_string(image.height) + ", but the game decodes \"" +
                               entry.name + "\" at " + std::to_string(known->width) + "x" +
                               std::to_string(known->height));
    }
  } else if (known) {
    throw std::runtime_error(entry.source.string() + ": a picture for \"" + entry.name +
                             "\", which the game does not read as a picture");
  }
  return EncodePackPicture(image, entry.source);
}

// A pack read whole: the index's records and the data file's bytes.
struct Pack {
  fs::path indexPath;
  fs::path dataPath;
  std::vector<PackRecord> records;
  std::vector<uint8_t> data;
};

// An index that ends in a partial record is refused, unless `partialFault` is given: then the
// whole records are read and the fault is left there for the caller to report.
Pack ReadPack(const fs::path& packDir, std::string* partialFault = nullptr) {
  SettleLeftSwitch(packDir, std::cerr);
  Pack pack;
  pack.indexPath = packDir / rz::tools::kPackIndexName;
  pack.dataPath = packDir / rz::tools::kPackDataName;
  if (partialFault) {
    rz::tools::PackIndex index = rz::tools::ReadPackIndexRecords(pack.indexPath);
    if (index.partialBytes != 0)
      *partialFault = rz::tools::PartialRecordFault(pack.indexPath, index);
    pack.records = std::move(index.records);
  } else {
    pack.records = rz::tools::ReadPackIndex(pack.indexPath);
  }
  pack.data = ReadWholeFile(pack.dataPath, rz::tools::kMaxPackDataBytes);
  return pack;
}

// The bytes an entry owns, as far as the next entry.
std::optional<std::size_t> EntryLength(const Pack& pack, int32_t offset) {
  return rz::tools::EntryLength(pack.records, pack.data.size(), offset);
}

}  // namespace

int BuildPack(const fs::path& manifest, const fs::path& outDir, std::ostream& out) {
  // The manifest is read and every entry made before anything is written.
  const std::vector<ManifestLine> entries = ReadManifest(manifest);
  std::vector<uint8_t> index;
  std::vector<uint8_t> data;
  for (const ManifestLine& entry : entries) {
    const std::vector<uint8_t> bytes = EntryBytesFromSource(entry, manifest);
    if (data.size() + bytes.size() > std::size_t(std::numeric_limits<int32_t>::max())) {
      throw std::runtime_error(manifest.string() + ":" + std::to_string(entry.line) + ": \"" +
                               entry.name +
                               "\" would end past the 2 GiB that a pack offset can address");
    }
    char field[rz::tools::kPackNameFieldSize] = {};
    std::copy(entry.name.begin(), entry.name.end(), field);
    index.insert(index.end(), field, field + sizeof field);
    AppendInt32Le(index, int32_t(data.size()));
    AppendInt32Le(index, int32_t(bytes.size()));  // the third field holds the entry's length
    data.insert(data.end(), bytes.begin(), bytes.end());
  }
  std::error_code error;
  fs::create_directories(outDir, error);
  if (error)
    throw std::runtime_error(outDir.string() + ": cannot create directory: " + error.message());
  const fs::path indexPath = outDir / rz::tools::kPackIndexName;
  const fs::path dataPath = outDir / rz::tools::kPackDataName;
  // Every step from here on names its file relative to this one descriptor of the folder.
  disk::Folder folder;
  std::string why;
  if (!folder.Open(outDir.string(), &why)) Throw(why);
  if (!folder.Lock(false)) {
    std::cerr << "razezade-pack: " << outDir.string()
              << ": another build is replacing the pack; waiting for it\n";
  }
  std::string note;
  const disk::Settled settled = disk::SettlePack(folder, true, &note);
  if (settled == disk::Settled::Failed) Throw(note);
  if (settled == disk::Settled::Completed || settled == disk::Settled::Undone)
    std::cerr << "razezade-pack: " << note << "\n";
  if (!disk::ReplacePackFiles(folder, {index.data(), index.size()}, {data.data(), data.size()},
                              &why)) {
    Throw(why);
  }
  out << indexPath.string() << ": " << entries.size() << " entries; " << dataPath.string() << ": "
      << data.size() << " bytes\n";
  return 0;
}

int ListPack(const fs::path& packDir, std::ostream& out) {
  // A partial last record is a fault, but the records before it are still worth seeing.
  std::string partialFault;
  const Pack pack = ReadPack(packDir, &partialFault);
  out << std::left << std::setw(20) << "name" << std::right << std::setw(10) << "offset"
      << std::setw(10) << "third" << std::setw(10) << "length"
      << "\n";
  for (const PackRecord& record : pack.records) {
    const std::optional<std::size_t> length = EntryLength(pack, record.offset);
    out << std::left << std::setw(20) << record.name << std::right << std::setw(10) << record.offset
        << std::setw(10) << record.third << std::setw(10)
        << (length ? std::to_string(*length) : "-");
    if (!record.terminated) out << "  (name field has no NUL: never found)";
    if (!length) out << "  (offset outside " << pack.dataPath.string() << ")";
    out << "\n";
  }
  if (!partialFault.empty()) throw std::runtime_error(partialFault);
  return 0;
}

int ExtractEntry(const fs::path& packDir, const std::string& name, const fs::path& outPath,
                 bool asPng, std::ostream& out) {
  const Pack pack = ReadPack(packDir);
  const std::optional<PackRecord> record = rz::tools::FindPackRecord(pack.records, name);
  if (!record)
    throw std::runtime_error(pack.indexPath.string() + ": no entry named \"" + name + "\"");
  const std::optional<std::size_t> length = EntryLength(pack, record->offset);
  if (!length) {
    throw std::runtime_error(pack.indexPath.string() + ": entry \"" + name + "\" has offset " +
                             std::to_string(record->offset) + ", outside " +
                             pack.dataPath.string() + " (" + std::to_string(pack.data.size()) +
                             " bytes)");
  }
  // The entry as the game finds and reads it, through its own lookup.
  rz::tools::GamePack game(packDir);
  if (!asPng) {
    const std::vector<uint8_t> bytes = game.Read(name, *length);
    WriteOutputFile(outPath, bytes);
    // The entry itself may be what standard output carries; then nothing else goes there.
    if (!disk::IsStandardOutput(outPath.string()))
      out << outPath.string() << ": " << bytes.size() << " bytes of \"" << name << "\"\n";
    return 0;
  }
  const GameEntry* entry = FindGameEntry(name);
  if (!entry || entry->kind != EntryKind::Picture) {
    throw std::runtime_error("\"" + name + "\" is not one of the game's pictures; --png needs one");
  }
  // Exactly what the game shows: its decoder, reading on into what follows the entry.
  const std::optional<std::vector<uint16_t>> pixels =
      game.Picture(name, entry->width, entry->height);
  if (!pixels)
    throw std::runtime_error(pack.indexPath.string() + ": the game cannot read \"" + name + "\"");
  std::string why;
  if (!disk::WriteRgb565Png(outPath.string(), pixels->data(), entry->width, entry->height, 1, &why,
                            disk::OutputStreams::Allowed)) {
    throw std::runtime_error(outPath.string() + ": " + why);
  }
  if (!disk::IsStandardOutput(outPath.string())) {
    out << outPath.string() << ": \"" << name << "\" as the game decodes it, " << entry->width
        << "x" << entry->height << "\n";
  }
  return 0;
}

int VerifyPack(const fs::path& packDir, std::ostream& out) {
  SettleLeftSwitch(packDir, std::cerr);
  int faults = 0;
  for (const EntryCheck& check : CheckPack(packDir)) {
    if (check.fault.empty()) {
      out << "ok     " << check.entry->name << ": " << check.detail << ", " << check.length
          << " bytes at offset " << check.offset << "\n";
    } else {
      ++faults;
      out << "FAULT  " << check.entry->name << ": " << check.fault << "\n";
    }
  }
  out << packDir.string() << ": "
      << (faults == 0 ? "all entries the game reads are sound"
                      : std::to_string(faults) + " faulty entries")
      << "\n";
  return faults == 0 ? 0 : 1;
}

}  // namespace rz::pack
