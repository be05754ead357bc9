// The commands of razezade-pack. Each returns the exit status; faults in files are reported as
// std::runtime_error messages that name the file and what is wrong.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

namespace rz::pack {

// Manifest: one entry a line, "NAME SOURCE" separated by white space (SOURCE runs to the end of
// the line, so it may hold spaces); blank lines and lines whose first non-blank character is '#'
// are ignored. SOURCE is relative to the manifest's directory unless absolute. PNG sources become
// colour-mapped TGA entries; others go in byte for byte.
int BuildPack(const std::filesystem::path& manifest, const std::filesystem::path& outDir,
              std::ostream& out);
int ListPack(const std::filesystem::path& packDir, std::ostream& out);
int ExtractEntry(const std::filesystem::path& packDir, const std::string& name,
                 const std::filesystem::path& outPath, bool asPng, std::ostream& out);
int VerifyPack(const std::filesystem::path& packDir, std::ostream& out);

}  // namespace rz::pack
