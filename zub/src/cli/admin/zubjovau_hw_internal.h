/*
 * zubjovau_hw_internal.h - the hardware family of the midrange-array layer:
 * the disk inventory and the back-end loops and buses, their command
 * builders and output parsers (reachable by tests without a CLI).
 */
#ifndef ZUBJOVAU_HW_INTERNAL_H
#define ZUBJOVAU_HW_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

extern "C" {

/* The "getdisk" line into the cleared buffer; *long_form (when given) 1 for
 * the long form with the drive type, 0 for the short one. Answers 0. */
int DiskBasicConstructCmd(T_ZUB_CCB *ccb, uint8_t *long_form, char *buffer, int size);
/* "getdisk" output from text (mode 1) or stream into a new disk array
 * (release with ZUB_CilFreeDisk), handed out only when nothing failed. */
int DiskBasicOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_DISK **disks, int32_t *count,
                          int mode);
/* "backendbus -get -physical" output from text (mode 1) or stream: fills
 * the slots and ports of the loop record's connections. */
int getBEInfoOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_LOOP_INFO **loop, int mode);
/* "getresume -pc" output from text (mode 1) or stream into a new card list
 * (release with ZUB_CilPcardFreeAssetInfo); none after a failure. */
int PcardAssetInfoGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_PCARD_RESUME **cards,
                                  int mode, int32_t *count);
/* "getresume -sp" output: one record per section of SP A (sp 0) or SP B
 * (sp 1), the list ending in a zeroed record (release with
 * ZUB_CilSpFreeAssetInfo); the records stay with the caller whatever the
 * answer. -112 for another selector. */
int SpAssetInfoGetOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SP_RESUME **list, int mode,
                               int sp);

} // extern "C"

namespace zub {
namespace cil {
/* The packed lines of one answer, read one at a time. */
class AnswerReader {
public:
    AnswerReader(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode);
    ~AnswerReader();
    AnswerReader(const AnswerReader &) = delete;
    AnswerReader &operator=(const AnswerReader &) = delete;
    bool ready() const { return line_ != nullptr; }
    /* Read the next line: false at the end or on a reader failure. */
    bool next();
    const char *line() const { return line_ != nullptr ? line_ : ""; }
    bool ended() const { return end_ != 0; }
    int status() const { return status_; }

private:
    T_ZUB_CCB *ccb_;
    char *cursor_;
    FILE *stream_;
    int kind_;
    int size_ = 2048;
    char *line_ = nullptr;
    int end_ = 0;
    int status_ = 0;
};
/* The year text of "Year of Manufacture: " into *text (the old text freed):
 * two digits 01-50 as 20xx, above 50 as 19xx, "00" as 2000, a negative
 * value as none, anything else unchanged. 0 or -101. */
int fill_year(char **text, const char *value);
/* Fill the field of the first resume label in line: 0 no label, 1 filled,
 * 2 filled and the section ends ("Programmable Revision: "), -101. */
int resume_label(T_ZUB_CIL_RESUME *resume, const char *line);
/* The "getloop" answer from text (mode 1) or stream: 0 or the code; *loop
 * is none when the output holds no loop record and after a failure. */
int fibre_loop_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_LOOP_INFO **loop);
} // namespace cil
} // namespace zub

#endif
