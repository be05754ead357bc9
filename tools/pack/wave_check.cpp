/*
 * Walks the chunks of a RIFF/WAVE clip and stops at the first fault. The size in the RIFF header
 * is held against the clip block and the entry before any chunk is read, and from then on it
 * bounds the walk. Format details and the data size are gathered in the report on the way.
 */
#include "tools/pack/wave_check.h"

#include <cstring>

namespace rz::pack {
namespace {

// Built byte by byte, low byte first, so neither the host's byte order nor the alignment of p
// matters.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

WaveReport CheckWave(const uint8_t* bytes, std::size_t size, std::size_t blockBytes) {
    WaveReport report;
    // Returns a copy of the report, so fields read before the fault stay filled in beside the
    // message.
    auto fail = [&report](std::string fault) {
        report.fault = std::move(fault);
        return report;
    };
    if (size < 12) return fail("only " + std::to_string(size) + " bytes, too short for a RIFF/WAVE header");
    if (std::memcmp(bytes, "RIFF", 4) != 0) return fail("does not start with \"RIFF\"");
    if (std::memcmp(bytes + 8, "WAVE", 4) != 0) return fail("RIFF form is not \"WAVE\"");
    // Widened before adding 8, since a size near the 32-bit limit would otherwise wrap to a small
    // number and pass the checks below.
    report.fileBytes = uint64_t(U32(bytes + 4)) + 8;
    if (report.fileBytes < 12) return fail("RIFF size " + std::to_string(U32(bytes + 4)) + " is too small");
    if (report.fileBytes > blockBytes) {
        return fail("RIFF size + 8 = " + std::to_string(report.fileBytes) + " bytes exceeds the game's " +
                    std::to_string(blockBytes) + "-byte clip block");
    }
    // Once this passes, any offset below fileBytes is also inside the entry. Entry bytes past the
    // RIFF file are ignored.
    if (report.fileBytes > size) {
        return fail("RIFF size + 8 = " + std::to_string(report.fileBytes) + " bytes exceeds the entry's " +
                    std::to_string(size) + " bytes");
    }
    bool haveFormat = false;
    bool haveData = false;
    uint64_t at = 12;
    // Needs a whole 8-byte chunk header; a shorter remainder ends the walk without a fault.
    while (at + 8 <= report.fileBytes) {
        const std::string id(reinterpret_cast<const char*>(bytes + at), 4);
        const uint64_t chunkSize = U32(bytes + at + 4);
        const uint64_t end = at + 8 + chunkSize;
        if (end > report.fileBytes) {
            return fail("chunk \"" + id + "\" at byte " + std::to_string(at) + " claims " + std::to_string(chunkSize) +
                        " bytes, past the end of the RIFF file (" + std::to_string(report.fileBytes) + " bytes)");
        }
        const uint8_t* body = bytes + at + 8;
        if (id == "fmt ") {
            if (chunkSize < 16) return fail("\"fmt \" chunk of " + std::to_string(chunkSize) + " bytes, needs 16");
            const uint16_t format = U16(body);
            report.channels = U16(body + 2);
            report.sampleRate = U32(body + 4);
            report.bitsPerSample = U16(body + 14);
            if (format != 1) return fail("format tag " + std::to_string(format) + ", not PCM (1)");
            if (report.channels == 0) return fail("no channels");
            if (report.sampleRate == 0) return fail("sample rate 0");
            if (report.bitsPerSample == 0 || report.bitsPerSample % 8 != 0) {
                return fail(std::to_string(report.bitsPerSample) + " bits per sample, not a whole number of bytes");
            }
            haveFormat = true;
        } else if (id == "data") {
            report.dataBytes = chunkSize;
            haveData = true;
        }
        // Chunks start on even offsets, so an odd size is followed by a pad byte: a 5-byte chunk
        // at 12 ends at 25 and the next starts at 26. Chunks with other ids are stepped over the
        // same way, and "fmt " and "data" may come in either order.
        at = end + (chunkSize & 1);
    }
    if (!haveFormat) return fail("no \"fmt \" chunk");
    if (!haveData) return fail("no \"data\" chunk");
    return report;
}

}  // namespace rz::pack
