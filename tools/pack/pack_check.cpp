/*
 * Looks up each entry of kGameEntries in a pack, reads it and tests that its bytes have the form
 * the game decodes. CheckPack starts from a folder and CheckPackAsOpened from an already open
 * GamePack; both gather the index records and the data size, then hand them to CheckEntries. That
 * finds and reads each entry and picks a checker by its kind. A checker returns an empty string
 * for a sound entry or the text of the first fault it meets, and CheckEntries puts the data file
 * and offset in front. An unreadable index or data file throws instead, as no entry could be
 * judged without it.
 */
#include "tools/pack/pack_check.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "assets/level_table.h"
#include "shell/wave.h"
#include "tools/common/game_pack.h"
#include "tools/common/level_cell.h"
#include "tools/common/pack_index.h"
#include "tools/common/read_file.h"

namespace fs = std::filesystem;

namespace rz::pack {
namespace {

using rz::tools::EntryLength;
using rz::tools::PackRecord;

// The header the game never reads must still be true of the picture, or any other program shows
// it differently from the game.
std::string CheckPicture(const uint8_t* bytes, std::size_t length, const GameEntry& entry) {
  // One byte per pixel follows the header and colour map, so 176x220 needs kPixelIndexOffset +
  // 38720 bytes. Widening the width first makes the product a size_t.
  const std::size_t needed = kPixelIndexOffset + std::size_t(entry.width) * entry.height;
  // The tests below read fixed positions up to byte 17, so this one must come before them.
  if (length < 18) return "only " + std::to_string(length) + " bytes, too short for a TGA header";
  // TGA stores its numbers low byte first: the bytes B0 00 give 176, and 00 01 give 256.
  auto u16 = [bytes](int at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
  if (bytes[0] != 0)
    return "image id of " + std::to_string(bytes[0]) + " bytes; the game expects none";
  if (bytes[1] != 1)
    return "colour map type " + std::to_string(bytes[1]) + "; the game expects a colour map (1)";
  if (bytes[2] != 1) {
    return "TGA image type " + std::to_string(bytes[2]) +
           "; the game decodes only type 1 (uncompressed, colour-mapped)";
  }
  if (u16(3) != 0 || u16(5) != 256 || bytes[7] != 24) {
    return "colour map of " + std::to_string(u16(5)) + " entries x " + std::to_string(bytes[7]) +
           " bits from entry " + std::to_string(u16(3)) +
           "; the game expects 256 x 24 bits from entry 0";
  }
  if (u16(12) != unsigned(entry.width) || u16(14) != unsigned(entry.height)) {
    return "header says " + std::to_string(u16(12)) + "x" + std::to_string(u16(14)) +
           ", the game decodes it at " + std::to_string(entry.width) + "x" +
           std::to_string(entry.height);
  }
  if (bytes[16] != 8) return std::to_string(bytes[16]) + " bits per pixel; the game expects 8";
  // Bits 4 and 5 hold the origin and both must be clear; 0x20, top left, is refused. The other
  // bits of this byte are not tested.
  if (bytes[17] & 0x30) return "origin is not bottom left; the game reads the bottom row first";
  // Comes last, so a wrong header is reported ahead of missing pixels. Surplus bytes pass, because
  // the length runs to the next entry.
  if (length < needed) {
    return "only " + std::to_string(length) +
           " bytes as far as the next entry; the picture needs " + std::to_string(needed);
  }
  return "";
}

// The length must match exactly, unlike a picture's, and the scan stops at the first cell above 1.
// A table typed as text fails at once, since the character '0' is byte 48.
std::string CheckLevels(const uint8_t* bytes, std::size_t length) {
  if (length != std::size_t(LevelTableBytes)) {
    return std::to_string(length) + " bytes as far as the next entry; the level table is " +
           std::to_string(LevelTableBytes);
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] > 1) {
      const rz::tools::LevelCell cell = rz::tools::CellAtOffset(i);
      return "byte " + std::to_string(i) + " (level " + std::to_string(cell.level) + ", cell " +
             std::to_string(cell.x) + "," + std::to_string(cell.y) + ") is " +
             std::to_string(bytes[i]) + "; cells are 0 or 1";
    }
  }
  return "";
}

}  // namespace

// Writes *detail only for a whole file and leaves it untouched on a fault, so the caller should
// pass in an empty string.
std::string CheckWaveEntry(const uint8_t* bytes, std::size_t size, std::size_t blockBytes,
                           std::string* detail) {
  // The game's own reader, bounded by the entry as well as the block: a file that runs on into
  // the next entry plays that entry's bytes.
  WaveLayout wave;
  const WaveFault fault = ReadWaveLayout(bytes, std::min(size, blockBytes), &wave);
  // The chunk id is four characters with no terminator to rely on, hence the explicit length.
  const std::string at =
      "chunk \"" + std::string(wave.faultId, 4) + "\" at byte " + std::to_string(wave.faultOffset);
  switch (fault) {
    case WaveWhole:
      *detail = "PCM WAV, " + std::to_string(wave.channels) + " ch, " +
                std::to_string(wave.sampleRate) + " Hz, " + std::to_string(wave.bitsPerSample) +
                " bit, " + std::to_string(wave.fileBytes) + " of " + std::to_string(blockBytes) +
                " block bytes";
      return "";
    case WaveTooShort:
      return "only " + std::to_string(std::min(size, blockBytes)) +
             " bytes, too short for a RIFF/WAVE header";
    case WaveNotRiff:
      return "does not start with \"RIFF\"";
    case WaveNotWave:
      return "RIFF form is not \"WAVE\"";
    case WaveRiffTooSmall:
      // fileBytes counts the 8 bytes of the RIFF id and size field too; taking them off gives the
      // number stored in the file.
      return "RIFF size " + std::to_string(wave.fileBytes - 8) + " is too small";
    case WavePastLimit:
      // The limit was the smaller of entry and block, so this finds which one to name. With a
      // 5000-byte entry, an 8000-byte block and a 6000-byte file, the block would do and the entry
      // is blamed. If both are too small, the block is named.
      if (wave.fileBytes > blockBytes) {
        return "RIFF size + 8 = " + std::to_string(wave.fileBytes) + " bytes exceeds the game's " +
               std::to_string(blockBytes) + "-byte clip block";
      }
      return "RIFF size + 8 = " + std::to_string(wave.fileBytes) + " bytes exceeds the entry's " +
             std::to_string(size) + " bytes";
    case WaveChunkPastEnd:
      return at + " claims " + std::to_string(wave.faultSize) +
             " bytes, past the end of the RIFF file (" + std::to_string(wave.fileBytes) + " bytes)";
    case WaveFormatTooShort:
      return "\"fmt \" chunk of " + std::to_string(wave.faultSize) + " bytes, needs 16";
    case WaveNotPcm:
      return "format tag " + std::to_string(wave.formatTag) + ", not PCM (1)";
    case WaveNoChannels:
      return "no channels";
    case WaveNoSampleRate:
      return "sample rate 0";
    case WaveBadSampleBits:
      return std::to_string(wave.bitsPerSample) + " bits per sample, not a whole number of bytes";
    case WaveNoFormat:
      return "no \"fmt \" chunk";
    case WaveNoData:
      return "no \"data\" chunk";
  }
  // Reached only by a fault value without a case above; returning text keeps it from passing as
  // sound.
  return "unreadable";
}

namespace {

std::vector<EntryCheck> CheckEntries(rz::tools::GamePack& game,
                                     const std::vector<PackRecord>& records,
                                     std::size_t dataSize, const fs::path& indexPath,
                                     const fs::path& dataPath) {
  std::vector<EntryCheck> checks;
  for (const GameEntry& entry : kGameEntries) {
    EntryCheck check;
    // Points into kGameEntries itself, which works because the loop variable is a reference; a
    // copy would leave the pointer dangling.
    check.entry = &entry;
    // The offset comes from the game's own lookup, while the record from the index walk serves to
    // tell a missing name from a bad offset.
    const std::optional<uint32_t> offset = game.EntryOffset(entry.name);
    const std::optional<PackRecord> record = rz::tools::FindPackRecord(records, entry.name);
    const std::optional<std::size_t> length =
        offset ? EntryLength(records, dataSize, *offset) : std::optional<std::size_t>();
    if (!record) {
      check.fault = indexPath.string() + ": no entry";
    } else if (!length || *length == 0) {
      // Prints the record's offset, since the game's may be empty here. A zero length also ends up
      // in this branch, so the read below always asks for at least one byte.
      check.fault = indexPath.string() + ": offset " + std::to_string(record->offset) +
                    " is outside " + dataPath.string() + " (" + std::to_string(dataSize) +
                    " bytes)";
    } else {
      const std::vector<uint8_t> bytes = game.Read(entry.name, *length);
      switch (entry.kind) {
        case EntryKind::Picture:
          check.fault = CheckPicture(bytes.data(), bytes.size(), entry);
          check.detail = std::to_string(entry.width) + "x" + std::to_string(entry.height) +
                         " colour-mapped TGA";
          break;
        case EntryKind::Wave:
          check.fault = CheckWaveEntry(bytes.data(), bytes.size(), entry.blockBytes, &check.detail);
          break;
        case EntryKind::Levels:
          check.fault = CheckLevels(bytes.data(), bytes.size());
          check.detail = "level table, " + std::to_string(LevelCount) + " levels";
          break;
      }
      // An empty fault is what marks an entry as sound, so the prefix may be added only to one
      // that already has text.
      if (!check.fault.empty()) {
        check.fault =
            dataPath.string() + " at offset " + std::to_string(*offset) + ": " + check.fault;
      }
      // Set for every entry that was read, faulty or not; the two branches above leave both fields
      // at 0.
      check.length = *length;
      check.offset = *offset;
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace

std::vector<EntryCheck> CheckPack(const fs::path& packDir) {
  const fs::path indexPath = packDir / rz::tools::kPackIndexName;
  const fs::path dataPath = packDir / rz::tools::kPackDataName;
  // The walker reads every record (refusing a partial one) and the data file's size tells where
  // the last entry ends; both name the file when it cannot be read.
  const std::vector<PackRecord> records = rz::tools::ReadPackIndex(indexPath);
  // The whole file is read just for its size, and the bytes are released at the end of this
  // statement.
  const std::size_t dataSize =
      rz::tools::ReadWholeFile(dataPath, rz::tools::kMaxPackDataBytes).size();
  rz::tools::GamePack game(packDir);
  return CheckEntries(game, records, dataSize, indexPath, dataPath);
}

// Takes sizes and index bytes from the open game, so packDir serves only to name the files in
// messages.
std::vector<EntryCheck> CheckPackAsOpened(rz::tools::GamePack& game, const fs::path& packDir) {
  const fs::path indexPath = packDir / rz::tools::kPackIndexName;
  const fs::path dataPath = packDir / rz::tools::kPackDataName;
  const std::optional<uint64_t> indexSize = game.IndexSize();
  const std::optional<uint64_t> dataSize = game.DataSize();
  if (!indexSize) throw std::runtime_error(indexPath.string() + ": cannot open for reading");
  if (!dataSize) throw std::runtime_error(dataPath.string() + ": cannot open for reading");
  // Must precede IndexBytes, so that an oversized index is refused before its contents are
  // fetched. The shift by 20 turns bytes into MiB: 3145728 becomes 3.
  if (*indexSize > rz::tools::kMaxIndexBytes) {
    throw std::runtime_error(indexPath.string() + ": larger than " +
                             std::to_string(rz::tools::kMaxIndexBytes >> 20) + " MiB");
  }
  const rz::tools::PackIndex index = rz::tools::ParsePackIndex(game.IndexBytes());
  // The parser reports leftover bytes in its result, so the refusal has to be made here, before
  // any entry is checked.
  if (index.partialBytes != 0)
    throw std::runtime_error(rz::tools::PartialRecordFault(indexPath, index));
  return CheckEntries(game, index.records, std::size_t(*dataSize), indexPath, dataPath);
}

}  // namespace rz::pack
