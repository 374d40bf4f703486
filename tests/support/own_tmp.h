// own_tmp.h - an empty /tmp of the test process's own: a mount namespace
// (see own_namespace.h for the rights it needs) with a fresh tmpfs on /tmp.
//
// For a test whose peers take fixed names under /tmp: the programs it starts
// inherit the namespace, nothing there meets another test's files, and what
// they leave behind goes when the last process of the namespace ends.
#ifndef INQ_TEST_SUPPORT_OWN_TMP_H
#define INQ_TEST_SUPPORT_OWN_TMP_H

#include <errno.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cstring>
#include <string>

#include "own_namespace.h"

namespace inqsupport {

// Moves this process (one thread only) into a mount namespace of its own
// whose /tmp is an empty tmpfs; TMPDIR then names that /tmp. The process's
// other mounts stay as they are, but no longer reach the host's.
inline NsOutcome enter_private_tmp()
{
    NsOutcome o = enter_private_namespaces(CLONE_NEWNS);
    if (o.result != NsResult::kEntered)
        return o;
    // The copy of the mounts may still share their events with the host's:
    // cut that first, or the tmpfs below would appear on the host's /tmp.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return {NsResult::kFailed, std::string("making the mounts private: ") + std::strerror(errno)};
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return {NsResult::kFailed, std::string("tmpfs on /tmp: ") + std::strerror(errno)};
    ::setenv("TMPDIR", "/tmp", 1);
    return o;
}

} // namespace inqsupport

#endif
