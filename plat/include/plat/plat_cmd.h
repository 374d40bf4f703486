/*
 * plat_cmd.h - running a host command through a pipe.
 *
 * Real backend: the command line is run by "/usr/bin/sh -c <command>"
 * ("/bin/sh" when /usr/bin/sh is missing), or, with PLAT_POPEN_DIRECT, split
 * at blanks and tabs into at most 64 words and executed along PATH. The
 * child's stdout is the pipe; with PLAT_POPEN_STDERR its stderr goes into the
 * same pipe, otherwise it stays the caller's stderr.
 *
 * Emulated root: the command is looked up by its exact text (the whole line
 * the caller passes, prefixes such as "PATH=...; export PATH; " included) in
 * <root>/.plat/commands.json:
 *
 *   { "commands": [
 *       { "command": "uname -p", "stdout": "i386\n", "status": 0 },
 *       { "command": "isainfo -kv", "stdout": "", "stderr": "isainfo: x\n",
 *         "status": 1 },
 *       { "command": "ls -l /dev/rdsk/c1t0d0s2", "signal": 9 },
 *       { "command": "grep 'mpxio-disable' /kernel/drv/fp.conf 2>&1",
 *         "run": "grep 'mpxio-disable' \"$PLAT_HOST_ROOT/kernel/drv/fp.conf\" 2>&1" }
 *   ] }
 *
 * A line that matches no "command" entry may match a "program" entry by its
 * first word (plain or in single quotes):
 *       { "program": "/opt/tamb/bin/tambcli", "fake": "/path/to/fakecli" }
 * runs the "fake" program with the rest of the line, like a "run" entry,
 * with FAKECLI_AS set to the program it stands for.
 *
 * A canned entry writes "stdout" to the pipe and "stderr" to the child's
 * stderr (the pipe too with PLAT_POPEN_STDERR), then exits with "status"
 * (default 0) or ends by "signal". A "run" entry runs its text with /bin/sh -c
 * in the root directory, PLAT_HOST_ROOT exported. The first entry with the
 * same text wins. A command not in the table writes nothing and exits 127.
 *
 * Every command run in the emulated root appends one line to
 * <root>/.plat/commands.log: "<kind>\t<command>\n", kind "canned", "run" or
 * "unknown"; a newline, tab or backslash in the command is written as "\n",
 * "\t", "\\". Passwords never reach the log: every character of the value
 * that follows a "-password " or "-newpassword " switch (up to the next blank,
 * or inside its quotes) is written as '*'.
 */
#ifndef PLAT_CMD_H
#define PLAT_CMD_H

#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_POPEN_STDERR 0x1 /* stderr into the pipe as well */
#define PLAT_POPEN_DIRECT 0x2 /* no shell: words along PATH (real backend) */

#define PLAT_POPEN_MAX_WORDS 64

/* plat_pclose result when the child ended by a signal */
#define PLAT_PCLOSE_SIGNALED (-2)

/*
 * Start the command; the child's output is read from the returned stream.
 * *pid receives the child's process id (for a command the emulated root's
 * table answers itself, canned or unknown, no process is started and *pid is
 * a handle above any process id, for plat_pclose). Returns NULL with errno on failure
 * (EINVAL for an empty command or more than 64 words).
 */
FILE *plat_popen(const char *command, int flags, pid_t *pid);

/*
 * Start argv[0] (a path, or a name looked up along PATH) with the words of
 * argv, without a shell and on every backend (the program is a path the
 * caller names). stdin_path, when given, is opened read-only without
 * following a link and becomes the child's standard input. Flags as above
 * (PLAT_POPEN_DIRECT is implied). Returns NULL with errno on failure.
 */
FILE *plat_popen_argv(const char *const *argv, const char *stdin_path, int flags, pid_t *pid);

/*
 * Read and drop what is left, close the stream and wait for the child.
 * Returns its exit status 0..255, PLAT_PCLOSE_SIGNALED when a signal ended it
 * (its number in *signo when signo is not NULL), or -1 with errno when the
 * close or the wait failed.
 */
int plat_pclose(FILE *stream, pid_t pid, int *signo);

#ifdef __cplusplus
}
#endif
#endif
