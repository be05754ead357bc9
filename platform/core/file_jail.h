// Opening host files beneath the device's root: no symbolic link leads out of it, and only the
// caller decides whether a link at the last component is followed at all. Only platform/core
// and its tests include this.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::core {

// Opens the path made of `parts` (plain names, no "." or "..") beneath the host directory `root`
// (empty: the host's "/"), with open(2)'s flags and mode. A link met on the way is followed only
// while it stays beneath the root; a link at the last component is followed only when
// followLast is set, otherwise the open fails with ELOOP. Returns the descriptor, or -1 with errno.
int OpenBeneath(const std::string& root, const std::vector<std::string>& parts, int flags,
                mode_t mode, bool followLast);

// Tests walk the components one by one as on a kernel without openat2, to check that walk too.
void WalkComponentsOnly(bool walkOnly);

// Tests step in where the walk has checked the last component and not yet opened it (the folder
// it is in, its name), to put a link in its place as a racing process would. Empty: no hook.
void BeforeFinalOpen(std::function<void(int folder, const std::string& name)> hook);

}  // namespace platform::core
