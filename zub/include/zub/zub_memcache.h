/*
 * zub_memcache.h - the process-wide memory cache of syscall results: copies
 * of values under text keys, kept for a time the reader chooses. At most
 * 1 MiB in all (an entry counts 32 bytes + key + NUL + value); the oldest
 * entries are evicted to make room. Inside the maker's base daemon (the
 * runtime registry holds BASE_DAEMON_NAME_ENV_VAR) nothing is stored.
 *
 * Values are copied in and out; callers never share cache memory. Every
 * entry traces "Enter: "/"Leave: " and answers -114 when the test hook
 * disables it.
 */
#ifndef ZUB_MEMCACHE_H
#define ZUB_MEMCACHE_H

#include <stdint.h>

#include "qem/qem_str.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZUB_CACHE_NOT_FOUND    (-103) /* absent, expired, or inside the base daemon */
#define ZUB_CACHE_BUFFER_SMALL (-115) /* the buffer is smaller than the value */
#define ZUB_CACHE_FAILURE      (-109) /* set-up or container failure */

#define ZUB_CACHE_LIMIT        1048576u /* one entry and all entries together, bytes */
#define ZUB_CACHE_ENTRY_OVERHEAD 32u

/*
 * Store value_length bytes of value under key, replacing what the key held
 * and stamping the time. reserved: pass 0. value_length 0 removes the key.
 * 0; -105 null key, or null value with a length; -112 empty key or an entry
 * above 1 MiB; -101 no memory; -109 set-up or container failure.
 */
int ZUB_MemCacheSet(const char *key, int reserved, uint64_t value_length, const void *value);

/*
 * Copy the value of key into buffer when it was stored less than max_age
 * seconds ago (an older entry is removed). *value_length (when given) gets
 * the value's length, also with -115. A null buffer with size 0 only reports
 * the length. 0; -103 absent or expired; -115 buffer_size below the value's
 * length (nothing copied); -105 null key, or a size without a buffer; -112
 * empty key; -109 set-up or container failure.
 */
int ZUB_MemCacheGet(const char *key, int max_age, uint64_t buffer_size, void *buffer, uint64_t *value_length);

/*
 * Whole reply blocks under "SC_<zelid>_<code %.4x>_<sub-command %.2x>_<sub-format %.2x>",
 * the code being the request's syscall_id (for Get: code, or syscall_id when
 * code is 0). -105 null argument; -112 a request with use_ext_data_buff_f,
 * an empty zelid or code 0. Get keeps the caller's ext_data_buffer and
 * ext_data_buffer_size; otherwise results as ZUB_MemCacheGet.
 */
int ZUB_MemCacheSyscallResultsSet(const zub_syscall_parms *syscall_parms_p, const zub_syscall_results *syscall_results_p);
int ZUB_MemCacheSyscallResultsGet(uint16_t code, int max_age, const zub_syscall_parms *syscall_parms_p,
                                  zub_syscall_results *syscall_results_p);

/* "TIMEOFFSET_<array serial>" into str; answers its text, or null when the
 * device, its serial or str is missing. */
const char *get_cache_timeoffset_key(const T_ZUB_DEVICE *device, QEM_STRING *str);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUB_MEMCACHE_H */
