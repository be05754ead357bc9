#include "tools/pack/pack_report.h"

#include <exception>
#include <vector>

#include "platform/host/pack_place.h"
#include "tools/pack/pack_check.h"

namespace rz::pack {

namespace {

// A damaged pack can fault every entry; the first few say what happened.
constexpr size_t kFaultsShown = 3;

std::string Diagnose(const std::string& packDir) {
  return "; 'razezade-pack verify " + packDir + "' checks every entry";
}

}  // namespace

std::string PackReport(const std::string& packDir, const std::string& where) {
  // Missing files are said as every host says them; what is there is checked as verify does.
  const std::string missing = host::MissingPackMessage(packDir, where);
  if (!missing.empty()) return missing + Diagnose(packDir) + ".";
  std::vector<EntryCheck> checks;
  try {
    checks = CheckPack(packDir);
  } catch (const std::exception& error) {
    return "the resource pack in " + packDir + "/ cannot be read: " + error.what() +
           "; the game runs with what it can read" + Diagnose(packDir) + ".";
  }
  std::vector<std::string> faults;
  for (const EntryCheck& check : checks) {
    if (!check.fault.empty()) faults.push_back(std::string(check.entry->name) + ": " + check.fault);
  }
  if (faults.empty()) return std::string();
  std::string report = "the resource pack in " + packDir + "/ is damaged, " +
                       std::to_string(faults.size()) +
                       (faults.size() == 1 ? " entry is faulty:" : " entries are faulty:");
  for (size_t i = 0; i < faults.size() && i < kFaultsShown; ++i)
    report += "\n  " + faults[i];
  if (faults.size() > kFaultsShown) {
    report += "\n  and " + std::to_string(faults.size() - kFaultsShown) + " more";
  }
  return report + "\nThe game runs with what it can read" + Diagnose(packDir) + ".";
}

}  // namespace rz::pack
