// opbdemon_int.h - the daemon module's internals shared with the options
// reader beside it.
#ifndef OPBDEMON_INT_H
#define OPBDEMON_INT_H

#include <string>

namespace qemdaemon {
// Runs the module start once; answers its result.
int start();
// The daemons directory, created (0755) when missing: 0, or 700007008.
int daemons_dir(std::string *out);
} // namespace qemdaemon

extern "C" {
// Test seam: how long a stop waits for the daemon's reply (seconds; 0 or
// less restores the default of 60). Answers the previous limit.
int iqemDaemonSetStopReplyLimit(int nSeconds);
}

#endif
