/*
 * zubjovan_ferlin_internal.h - the copy feature (Ferlin) of the midrange
 * array: command builders, output parsers, the copy-error lookup and the
 * frame its queries and actions share, for the queries, the actions, the
 * host copy utility and their tests.
 *
 * Kept as the feature defines it: a query or action can answer the CLI's
 * positive exit status; a bandwidth is kept to its low 32 bits after the
 * x1000; modify action 7 without incremental parameters sends
 * "-chglinkbw 1.5 ".
 */
#ifndef ZUBJOVAN_FERLIN_INTERNAL_H
#define ZUBJOVAN_FERLIN_INTERNAL_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjova_internal.h"

namespace zub {
namespace cil {
namespace ferlin {

constexpr int kGroup = 4; /* lock group of the copy queries, poll bit 0x800 */
constexpr int kLineBufferFailure = -16350;

/* Pass values of the session and destination queries. */
constexpr int kPassNormal = 0;
constexpr int kPassReserved = 1;
constexpr int kPassShowAll = 3;

/* How a line is looked up in the copy-error table. */
enum class Lookup {
    parser, /* "N/A" (-16454) does not count */
    action, /* "N/A" counts */
    create, /* as action, the text cut before its first "(" */
};
/* The code of one line (which create mode may cut), or 0. */
int lookup(T_ZUB_CCB *ccb, char *line, Lookup mode);

/* Last counted line, else first counted code. */
struct Codes {
    int last = 0;
    int first = 0;
    void line(int code)
    {
        last = code;
        if (first == 0)
            first = code;
    }
    int result() const { return last != 0 ? last : first; }
};

/* Builders: the command text (verb, "-reserved ", "-showall ", "-all ",
 * "-peer ", then "  -GMTOFF <minutes>" where the block allows it). */
std::string copy_info_command(T_ZUB_CCB *ccb, int peer_flags, int reserved);
std::string dest_info_command(T_ZUB_CCB *ccb, int peer_flags, int reserved);

/* Parsers over an answer (text or stream, by kind): 0 or a copy-error code
 * with the records handed out, or a failure code with nothing handed out. */
int parse_copy_info(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_COPYINFO **out, int32_t *count, int peer_flags,
                    int reserved, char *text, FILE *stream, int kind);
int parse_dest_info(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_DESTINFO **out, int32_t *count, char *text, FILE *stream,
                    int kind);
int parse_settings(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_SETTINGS **out, char *text, FILE *stream, int kind);

/* Grow a WWN list by one zero-filled entry. 0, -16015, -101 (list gone). */
int alloc_wwns(T_ZUB_CCB *ccb, uint8_t (**wwns)[16], uint32_t *count);
/* Grow a destination list by one preset entry. 0, -16015, -101 (list gone). */
int alloc_dests(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_DEST **dests, uint32_t *count);

/* One pass of a query (pass value 0, 1 or 3). */
int copy_info_pass(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_COPYINFO **out, int32_t *count, int flags, int pass);
int dest_info_pass(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_DESTINFO **out, int32_t *count, int flags, int pass);

/* What an action does with a line before and after the common errors. */
struct ActionTexts {
    const char *text;
    int code;
};

/* The result of an action's run of command (L, else F, else S). program:
 * NULL for the classic/secure CLI; classic_form runs it as the classic CLI
 * whatever the interface. */
struct ActionDesc {
    const char *name = "";
    const ActionTexts *before = nullptr; /* checked before the common errors */
    size_t before_count = 0;
    const ActionTexts *after = nullptr; /* checked after them */
    size_t after_count = 0;
    Lookup mode = Lookup::action;
    const char *program = nullptr;
    bool classic_form = false;
    bool common_ends = false; /* a claimed common line ends the reading */
};
int run_action(T_ZUB_CCB *ccb, const ActionDesc &how, const Line &command);

/* The close of a Ferlin answer: 0, the exit status, -16052, -1 or -16027. */
int close_answer(T_ZUB_CCB *ccb, FILE **stream);

/* Where the host copy utility's version gate gets the version text (0 and
 * a text to free, or a code). NULL: the public version entry, which offers
 * no text here, so the gate always fails; tests point it at a stand-in. */
extern int (*felvik_version)(T_ZUB_CCB *ccb, char **text);

} // namespace ferlin
} // namespace cil
} // namespace zub

/* The host copy utility runs (no public entry offers them yet). */
extern "C" {
int ZUB_CilFerlinFelvikVersion_na(T_ZUB_CCB *ccb, char **version);
int ZUB_CilFerlinFlushLun_na(T_ZUB_CCB *ccb, const char *device);
int ZUB_CilFerlinDeactivateLun_na(T_ZUB_CCB *ccb, const char *device);
int ZUB_CilFerlinActivateLun_na(T_ZUB_CCB *ccb, const T_ZUB_CIL_FERLIN_HOSTLUN *record);
int ZUB_CilFerlinGetLunRecs_na(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_HOSTLUN **records, int32_t *count, int form);
}

#endif
