/*
 * zubjova_internal.h - what the midrange-array CLI layer shares inside the
 * library: the builder of CLI command lines, the composition of the
 * runner's line, the reader core and the seams the tests use.
 */
#ifndef ZUBJOVA_INTERNAL_H
#define ZUBJOVA_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qem/qem_thrd.h"
#include "zub/zub_cil.h"

namespace zub {
namespace cil {

/*
 * A command line built from pieces: literal text as the line format gives
 * it, and caller values, each of which becomes one /bin/sh word. The same
 * pieces render the shell line, the trace line (every value of a secret
 * switch starred whole) and the argv vector of direct execution (the words
 * the shell would have made of the line).
 */
class Line {
public:
    /* Room enough that a line of the runner never moves (and leaves a copy). */
    Line() { shell_.reserve(1024); }
    /* Literal text of the format (blanks separate words). */
    Line &lit(const char *text);
    Line &lit(const std::string &text) { return lit(text.c_str()); }
    /* printf-style literal text (numbers; never a caller text). */
    Line &litf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    /* A caller value: one shell word, whatever it holds. */
    Line &word(const char *value);
    /* Shell text that is already quoted (a command composed with a Line). */
    Line &raw(const char *shell_text);

    const std::string &shell() const { return shell_; }
    std::string trace() const;
    std::vector<std::string> argv() const;
    /* Overwrite the text before it is released (it may hold a password). */
    void wipe();
    ~Line() { wipe(); }

private:
    std::string shell_;
};

/* The shell words of a line: blanks and tabs separate; '...', "..." and
 * backslashes quote as the shell does; no expansion, no redirection. */
std::vector<std::string> shell_words(const std::string &line);

/* The line with the value of each "-password" and "-newpassword" switch
 * starred whole (its quotes included). */
std::string mask_secrets(const std::string &line);

/* Inputs of the line composition, settled by the runner beforehand. */
struct ComposeIn {
    enum Form { classic, secure, java_form, pelvik } form = classic;
    const T_ZUB_CCB *ccb = nullptr;
    const char *command = "";
    const char *program = nullptr;   /* classic, secure or pelvik path; the secure path on a secure Java call */
    const char *java = nullptr;      /* interpreter */
    const char *archive = nullptr;   /* CLI archive */
    bool secure_call = false;        /* secure bit of the call (also for a Java line) */
    bool provider = false;
    bool polled = false;             /* the SP's poll flag was 1 */
    unsigned timeout = 0;
    const char *password = nullptr;  /* clear text, or NULL */
    const char *answer_path = nullptr;
    bool direct = false;
    bool stderr_apart = false;       /* no " 2>&1": standard error stays off the pipe */
    bool nocvprompt = false;
};

/* The rendered line: shell line, masked trace line, argv of direct execution. */
struct Composed {
    std::string shell, trace;
    std::vector<std::string> argv;
    void wipe();
    ~Composed() { wipe(); }
};

/* Compose the runner's line (pure: the block is only read). 0 or -16017. */
int compose(const ComposeIn &in, Composed *out);

/* ---- the operation registry --------------------------------------------------------------------- */

enum class Frame { PLAIN, INNER, ENTRY, FIXED, PROVIDER };
enum class Na { DONE, RUNNER, OWN, NONE };
enum class Shape { none, listing, record, asset, groups, cards };

/* One row of zubjova_ops.def. */
struct OpInfo {
    const char *name;  /* after "ZUB_Cil" */
    const char *stem;  /* of the CLI variant */
    int kind;          /* jovaUseInterface caller kind */
    uint32_t from;     /* runs from this packed revision (0: no gate) */
    uint32_t below;    /* runs only below this one (0: no gate) */
    Frame frame;
    Na na;
    int out_data, out_count, out_second; /* argument positions after the block, -1 none */
    long slot_offset;                    /* in T_ZUB_CIL_CACHE, -1 without a slot */
    Shape shape;
    int per_sp;
    uint32_t wide_bit; /* array-wide listing from 6.24.0 */
    int flags_arg;     /* its flags argument: bit 0 swaps the SPs */
};

/* A CLI variant reached only through a special frame. */
struct NaInfo {
    const char *stem;
    Na na;
    int out_data, out_count, out_second;
};

enum OpId {
#define CIL_OP(name, ...) op_##name,
#include "zub/zubjova_ops.def"
    op_count
};

enum NaId {
#define CIL_NA(stem, ...) na_##stem,
#include "zub/zubjova_ops.def"
    na_count
};

#define CIL_OUTS_OUTS(d, c, s) d, c, s
#define CIL_SLOT_NOSLOT -1, Shape::none, 0, 0u, -1
#define CIL_SLOT_SLOT(member, shape, per_sp, bit, flags) \
    (long)offsetof(T_ZUB_CIL_CACHE, member), Shape::shape, per_sp, bit, flags
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) \
    {#name, #stem, kind, from, below, Frame::frame, Na::na, CIL_OUTS_##outs, CIL_SLOT_##slot},
inline constexpr OpInfo kOps[op_count] = {
#include "zub/zubjova_ops.def"
};
#define CIL_NA(stem, na, outs, params, args) {#stem, Na::na, CIL_OUTS_##outs},
inline constexpr NaInfo kNaOps[na_count] = {
#include "zub/zubjova_ops.def"
};

/* The provider and third-variant stubs, in their source order. */
struct StubInfo {
    const char *stem;
    int (*fn)(T_ZUB_CCB *, ...);
    int rc;
};
extern const StubInfo kCmStubs[];
extern const int kCmStubCount;
extern const StubInfo kOtStubs[];
extern const int kOtStubCount;

/*
 * Seams: every CLI variant is reached through a pointer that tests may
 * point at a fake; seam_reset() points them all back at the variants.
 */
namespace seam {
#define CIL_SEAM_DONE(stem, params) \
    using stem##_fn = int params;   \
    extern stem##_fn *ZUB_Cil##stem##_na;
#define CIL_SEAM_RUNNER CIL_SEAM_DONE
#define CIL_SEAM_OWN(stem, params)
#define CIL_SEAM_NONE(stem, params)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) CIL_SEAM_##na(stem, params)
#define CIL_NA(stem, na, outs, params, args) CIL_SEAM_##na(stem, params)
#include "zub/zubjova_ops.def"
void seam_reset();
} // namespace seam

/* The inner frames (interface choice, gate, CLI variant). */
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) int iZUB_Cil##name params;
#include "zub/zubjova_ops.def"

/* The members of one result-cache slot, whatever its shape (NULL where it
 * has none). */
struct SlotRef {
    int32_t *result;
    int32_t *sp_index;
    void **data;
    int32_t *count;
    void **second;
};
SlotRef slot_ref(void *slot, Shape shape);
size_t slot_size(Shape shape);

/* Interface choice and revision gate of a row: 0 to go on, else the answer. */
int admit(const OpInfo &op, T_ZUB_CCB *ccb);

/* The packed revision of "a.b.c", 0 for a text that does not read so. */
uint32_t packed_revision(const char *text);

/* Seams and resets for tests. */
typedef int (*thread_start_fn)(QEM_THRD_ID *id, QEM_THRD_FUNC fn, const char *name, void *arg, int flags);
void set_thread_start(thread_start_fn fn); /* NULL: qemThrdCreate */
void test_reset_process_state();            /* provider decision and time-out value */

/* Pack a text as the line readers do (the line end cut, blanks and tabs
 * made single blanks, none at either end). */
void pack_text(std::string *text);

/* Two CLI version texts ordered as text over their first `chars`
 * characters, a major of more digits than the other's ordered by its value:
 * -1, 0, 1. */
int compare_cli_versions(const char *a, const char *b, size_t chars);

/* Wipe a buffer so that the compiler keeps the stores. */
void wipe(void *p, size_t n);

} // namespace cil
} // namespace zub

#endif
