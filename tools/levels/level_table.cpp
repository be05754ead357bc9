#include "tools/levels/level_table.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/common/pack_index.h"

namespace rz::levels {

Board LevelBoard(const LevelTable& table, int level) {
    Board board = 0;
    for (int x = 0; x < kBoardSide; ++x) {
        for (int y = 0; y < kBoardSide; ++y) {
            if (table[LevelTableOffset(x, y, level)] != 0) board |= CellMask(x, y);
        }
    }
    return board;
}

void StoreLevel(LevelTable& table, int level, Board board) {
    for (int x = 0; x < kBoardSide; ++x) {
        for (int y = 0; y < kBoardSide; ++y) table[LevelTableOffset(x, y, level)] = CellOn(board, x, y) ? 1 : 0;
    }
}

bool LevelCellsAreBinary(const LevelTable& table, int level) {
    for (int x = 0; x < kBoardSide; ++x) {
        for (int y = 0; y < kBoardSide; ++y) {
            if (table[LevelTableOffset(x, y, level)] > 1) return false;
        }
    }
    return true;
}

std::optional<FlipSet> SolveLevel(const LevelTable& table, int level) {
    if (!LevelCellsAreBinary(table, level)) return std::nullopt;
    return SolveFewest(LevelBoard(table, level));
}

std::vector<std::string> FindTableFaults(const LevelTable& table) {
    std::vector<std::string> faults;
    // Bytes first, in table order; a long run of them would only repeat itself, so stop at a few.
    constexpr int kByteFaultsShown = 10;
    int badBytes = 0;
    for (std::size_t offset = 0; offset < table.size(); ++offset) {
        if (table[offset] <= 1) continue;
        if (++badBytes > kByteFaultsShown) continue;
        const int x = int(offset / 800), y = int(offset % 800 / 100), level = int(offset % 100);
        faults.push_back("byte " + std::to_string(offset) + " (cell " + std::to_string(x) + "," + std::to_string(y) +
                         " of level " + std::to_string(level) + ") is " + std::to_string(table[offset]) +
                         ", expected 0 or 1");
    }
    if (badBytes > kByteFaultsShown) {
        faults.push_back(std::to_string(badBytes - kByteFaultsShown) + " more bytes other than 0 or 1");
    }
    constexpr int kPlayable = kLevelCount - 1;  // the level select screen offers 0 to 98
    for (int level = 0; level < kLevelCount; ++level) {
        const std::string name = "level " + std::to_string(level);
        const Board board = LevelBoard(table, level);
        if (!LevelCellsAreBinary(table, level)) {
            faults.push_back(name + " has cell bytes other than 0 or 1, which never turn off");
        } else if (!SolveFewest(board)) {
            faults.push_back(name + " is unsolvable");
        }
        if (level >= kPlayable) continue;
        if (board == 0) faults.push_back(name + " is empty (every cell off)");
        for (int earlier = 0; earlier < level; ++earlier) {
            if (LevelBoard(table, earlier) == board) {
                faults.push_back(name + " is the same board as level " + std::to_string(earlier));
                break;
            }
        }
    }
    return faults;
}

LevelTable LoadLevelTable(const std::filesystem::path& fileOrPackDir) {
    LevelTable table{};
    std::error_code error;
    if (std::filesystem::is_directory(fileOrPackDir, error)) {
        if (!tools::IsPackDirectory(fileOrPackDir)) {
            throw std::runtime_error(fileOrPackDir.string() + ": directory holds no pack index " +
                                     tools::kPackIndexName);
        }
        const std::vector<uint8_t> bytes = tools::ReadPackEntryBytes(fileOrPackDir, kLevelEntryName, kLevelTableSize);
        if (bytes.size() != kLevelTableSize) {
            throw std::runtime_error((fileOrPackDir / tools::kPackDataName).string() + ": entry \"" +
                                     kLevelEntryName + "\" has only " + std::to_string(bytes.size()) + " of " +
                                     std::to_string(kLevelTableSize) + " bytes before the end of the file");
        }
        std::copy(bytes.begin(), bytes.end(), table.begin());
        return table;
    }
    std::ifstream in(fileOrPackDir, std::ios::binary);
    if (!in) throw std::runtime_error(fileOrPackDir.string() + ": cannot open for reading");
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(fileOrPackDir.string() + ": read failed");
    if (bytes.size() != kLevelTableSize) {
        throw std::runtime_error(fileOrPackDir.string() + ": level table is " + std::to_string(bytes.size()) +
                                 " bytes, expected " + std::to_string(kLevelTableSize));
    }
    std::copy(bytes.begin(), bytes.end(), table.begin());
    return table;
}

void SaveLevelTable(const LevelTable& table, const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error(path.string() + ": cannot open for writing");
    out.write(reinterpret_cast<const char*>(table.data()), std::streamsize(table.size()));
    out.close();
    if (!out) throw std::runtime_error(path.string() + ": write failed");
}

}  // namespace rz::levels
