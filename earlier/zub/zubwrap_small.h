/*
 * zubwrap_small.h - small functions of the earlier library level that
 * nothing in the tool calls. Not exported from the program.
 */
#ifndef ZUBWRAP_SMALL_H
#define ZUBWRAP_SMALL_H

#include "zub/zub_device.h"

#define ZUB_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

/* Cuts text after its first n words (the n-th separator stays): 0. */
ZUB_HIDDEN int set_word_limit(char *text, int n);

/* Every "rdmp" device of the list takes a deep copy of the disk that the
 * volume manager names for it (keeping its own path): 0, -108, or the
 * copy's code. */
ZUB_HIDDEN int getAIX_Veritas_Device_Info(T_ZUB_ARRAY_LIST *devices);

int ZUB_GetWinVolCapacity(void);
void log_status(void);

} /* extern "C" */

namespace zub::wrap {
/* getAIX_Veritas_Device_Info with the program whose presence it checks. */
ZUB_HIDDEN int veritas_device_info(T_ZUB_ARRAY_LIST *devices, const char *program);
/* The device name as one shell word: in single quotes, each quote as '\''. */
ZUB_HIDDEN void shell_word(const char *text, char *out, size_t size);
/* path names the disk: it contains name, not followed by a letter or digit. */
ZUB_HIDDEN bool names_disk(const char *path, const char *name);
} // namespace zub::wrap

#endif
