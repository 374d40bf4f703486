/*
 * zub_host.h - the host seen by the library: child processes through a
 * pipe, uname, the host id and the host's access identity.
 */
#ifndef ZUB_HOST_H
#define ZUB_HOST_H

#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of ZUB_popen and option word of ZUB_popen_redirect_stderr. */
#define ZUB_POPEN_DIRECT 0x1 /* no shell: the line split at blanks and tabs into at most
                              * 64 words, executed along PATH */

/*
 * Start command through the shell ("/usr/bin/sh -c", else "/bin/sh") with a
 * pipe; mode must be "r": the stream reads the command's standard output,
 * its standard error stays the caller's. *pid receives the child's id.
 * Returns the stream, or null (errno set) when the command cannot start.
 * Release with ZUB_pclose.
 */
FILE *ZUB_popen(const char *command, const char *mode, pid_t *pid, int flags);

/*
 * The same with the child's standard error on the pipe as well. On failure
 * null, and *error_text (when error_text is given) a text the caller
 * releases with qemFreeF. reserved: pass null.
 */
FILE *ZUB_popen_redirect_stderr(const char *command, const char *mode, pid_t *pid, void *reserved,
                                int options, char **error_text);

/*
 * Read and drop what is left, close the stream and wait for the child.
 * Returns the exit status 0..255; 700005008 when a signal ended the child
 * (its number is not returned); 700005001 when closing or waiting failed
 * (also for a null stream).
 */
int ZUB_pclose(FILE *stream, pid_t pid);

/* ZUB_uname mode: a node name longer than 12 characters gives its last 12. */
#define ZUB_UNAME_NODE_LAST12 0x0BBAC6B0
#define ZUB_UNAME_FIELD 15

/*
 * Copy the host's uname fields into each non-null buffer as strncpy with
 * 15 does: at most 15 characters, the rest of the 15 bytes zero-filled, no
 * terminator beyond them (a 15-character value is not terminated: callers
 * keep a terminated copy). Each buffer must hold 15 bytes.
 * Returns 0, -1 when uname fails, -114 when the test hook disables it.
 */
int ZUB_uname(char *sysname, char *nodename, char *release, char *version, char *machine,
              int mode);

/* The host id (sysinfo SI_HW_SERIAL, a decimal text) as a number, cached
 * after the first success; 0 when it cannot be had. */
uint32_t eXZUB_hostid(int trace, uint64_t ctx);

/*
 * The host's 12-byte access identity: bytes 0-3 the host id (big-endian),
 * bytes 4-11 the 64-bit FNV-1a hash of the node name (big-endian).
 * r1, r2: pass 0. Returns 0, -105 for a null buffer, -114 when disabled.
 */
int ZUB_sys_unique_host_id(uint8_t *id, int r1, int r2);

/*
 * Scramblers of the access identity. They hide the identity from casual
 * reading only; they are no protection. Output may be the input (in place);
 * other overlaps are not allowed.
 *
 * ZUB_mash1 (length must be 12): t[i] = in[P[i]] XOR K[i] with
 *   P = {7,2,10,5,0,9,3,11,6,1,8,4},
 *   K = {5A C3 17 8E 3D F1 62 A9 0B D4 76 2F},
 * then t[i] = (t[i] + t[i-1]) mod 256 for i = 1..11; out = t.
 *
 * ZUB_mash3 (length 1..1024), in 8-byte blocks (the last may be short):
 * with the chain c = {C6 1B 9E 44 A7 3F D2 58} at the start, for byte j of
 * each block x = rotl8(in[j] XOR K3[j] XOR c[j], j mod 7 + 1),
 * K3 = {3C A5 0F 96 E1 78 2D B4}; out[j] = x and c[j] = x.
 *
 * Both return 0, -105 for null buffers, -112 for a length out of range.
 */
int ZUB_mash1(const void *in, void *out, int length);
int ZUB_mash3(const void *in, void *out, int length);

#ifdef __cplusplus
}
#endif
#endif
