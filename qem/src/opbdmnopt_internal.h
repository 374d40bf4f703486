// opbdmnopt_internal.h - the helpers of the daemon-options reader, for the
// components beside it and for tests.
#ifndef OPBDMNOPT_INTERNAL_H
#define OPBDMNOPT_INTERNAL_H

#include <cstddef>

#include "qem/qem_daemon.h"

extern "C" {
/* The score of pattern against name (case-insensitive; "*" matches the
 * rest): the characters before "*", the full length for a whole match,
 * -1 for a mismatch. */
int __compNameWC(const char *pszPattern, const char *pszName);
/* Writes name, with a versioned database-agent name rewritten to its
 * generic one, into buffer (size bytes, at most 255 characters); answers
 * buffer. A result that does not fit keeps the name (cut to size). */
char *__fixDaemonName(const char *pszName, char *pszBuffer, size_t nSize);
/* Refreshes the option cache (from pszContent instead of the file when it
 * is given) and points *ppText at its kept lines, each ended by "\n".
 * The caller holds the options lock (dmnopt_lock). */
int __readOptionSettings(const char **ppText, const char *pszContent, int nFlags);
}

namespace qem {
/* The options cache lock (mOptDataLock) and a reset of the cache, for tests. */
void dmnopt_lock() noexcept;
void dmnopt_unlock() noexcept;
void dmnopt_reset_cache() noexcept;
/* The module's unload: releases the cached option lines' storage; the next
 * look-up reads the file again. The lock stays usable for threads that
 * still look options up at exit. */
void dmnopt_unload() noexcept;
/* Bytes the cached lines hold in reserve, for tests. */
size_t dmnopt_cache_capacity() noexcept;
} // namespace qem

#endif
