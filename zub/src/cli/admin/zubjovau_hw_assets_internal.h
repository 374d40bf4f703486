/*
 * zubjovau_hw_assets_internal.h - the hardware inventory tree of the
 * midrange-array layer: the getcrus passes, the enclosure resume sections
 * and the environment readings, with the bounded scanner they share
 * (reachable by tests without a CLI).
 */
#ifndef ZUBJOVAU_HW_ASSETS_INTERNAL_H
#define ZUBJOVAU_HW_ASSETS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zubjovau_hw_internal.h"

extern "C" {

/* One getcrus answer from text (mode 1) or stream. Pass 0 builds a new
 * enclosure array into *enclosures; pass 1 (speeds) and pass 2 (modules)
 * update the array given there. *count: the enclosure headers pass 0 met,
 * the given count after passes 1 and 2 (they never add enclosures). On
 * failure the array is released and none with count 0 handed back. */
int GetArrayAssetsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_ENCLOSURE **enclosures,
                               int32_t *count, int pass, int mode);
/* One unit line of the inventory into the enclosure: 0, -16010 (no unit
 * text), -16011 (an LCC or ICM line without state, revision or serial),
 * -101. */
int getArrayAsset(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *enclosure, const char *line);
/* The "getresume -mp -ps -lcc ..." answer: adds resume units and module
 * records to the enclosures of the array; never adds enclosures. */
int GetResumeInfoOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_ENCLOSURE *enclosures,
                              int32_t count, int mode);
/* The enclosure a resume header names: by position (no type text), by
 * number (models 42-47), else by type with the processor-only fall-backs. */
void getArrayEnclosure(T_ZUB_CCB *ccb, T_ZUB_CIL_ENCLOSURE *enclosures, const char *type_text, int bus,
                       int enclosure, int32_t count, T_ZUB_CIL_ENCLOSURE **found);
/* 1 when line names the given enclosure (position or name) or none. */
int sameEnclosure(const char *line, int bus, int enclosure, const char *name);
/* The "environment -list -all" answer: readings on the array (handed out in
 * *array_env only on success), the enclosures, their SPSs and batteries. */
int EnvironmentListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_ENCLOSURE *enclosures,
                                int32_t count, T_ZUB_CIL_ENV **array_env, int mode);

} // extern "C"

namespace zub {
namespace cil {

/* The enclosure-type key groups; key 0 and the fall-back key 1 are in none. */
constexpr int32_t kEnclProcWithDisks[] = {2, 6, 9, 15, 16, 20, 21, 25};
constexpr int32_t kEnclProcOnly[] = {4, 5, 12, 13, 18, 19, 26};
constexpr int32_t kEnclDisk[] = {3, 7, 8, 10, 11, 14, 17, 22, 23, 24};
constexpr int32_t kEnclFallBack = 1;
/* The processor-only keys whose headers may carry a bus. */
constexpr int32_t kEnclProcBusA = 4;
constexpr int32_t kEnclProcBusB = 5;
/* The processor-only enclosures an environment block without a bus means. */
constexpr int32_t kEnclEnvNoBus[] = {5, 12, 13, 18, 19, 26};
/* The processor-only keys a resume header by name falls back to, in order. */
constexpr int32_t kEnclResumeFallBack[] = {12, 13, 18, 17, 19, 26};

/* The model word of an enclosure type, or NULL. */
const char *enclosure_word(int32_t key);
/* The type whose model word begins text, most specific word first; the
 * fall-back key when none does. */
int32_t enclosure_type_at(const char *text);

/* A bounded sscanf: a blank in a literal matches any run of blanks (none
 * too), %s-like tokens are cut to their field, and nothing is read past the
 * end of the text. ok() stays false from the first mismatch on. */
class Scan {
public:
    explicit Scan(const char *at) : p_(at), ok_(at != nullptr) {}
    Scan &lit(const char *text);
    Scan &ch(char *out);
    Scan &num(int32_t *out);
    Scan &unum(uint32_t *out);
    /* A word into out (size bytes, cut to size-1). */
    Scan &word(char *out, size_t size);
    bool ok() const { return ok_; }
    const char *rest() const { return ok_ ? p_ : nullptr; }

private:
    const char *p_;
    bool ok_;
};

/* The word at a label's value (the first blank-free run after it) cut to
 * size-1 into out; out is empty when the label is missing. */
bool word_after(const char *line, const char *label, char *out, size_t size);

/* The non-empty lines of one answer; hold() gives the current line again
 * to the next call, so that a section's closing line is classified anew. */
class Lines {
public:
    Lines(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode) : in_(ccb, text, stream, mode) {}
    bool ready() const { return in_.ready(); }
    bool next()
    {
        if (held_) {
            held_ = false;
            return true;
        }
        while (in_.next())
            if (in_.line()[0] != '\0')
                return true;
        return false;
    }
    void hold() { held_ = true; }
    const char *line() const { return in_.line(); }
    int status() const { return in_.status(); }

private:
    AnswerReader in_;
    bool held_ = false;
};

} // namespace cil
} // namespace zub

#endif
