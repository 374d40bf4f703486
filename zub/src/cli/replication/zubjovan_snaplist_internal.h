/*
 * zubjovan_snaplist_internal.h - the snapshot feature's listings: the one
 * reading protocol of their parsers (line loop, labels, the end rules), the
 * growth of their record arrays, and the parsers themselves, which tests
 * drive over texts in memory and over streams.
 */
#ifndef ZUBJOVAN_SNAPLIST_INTERNAL_H
#define ZUBJOVAN_SNAPLIST_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zub/zub_cil_records.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

constexpr int kRcListLineBuffer = -16350;
constexpr int kUnknownCliVersion = 0x7FFFFFFF;
/* Arrays sized from a number the CLI prints hold at most this many entries. */
constexpr uint32_t kPrintedCountCap = 65536;

/* The state of one listing parse. */
struct ListRead {
    int result = 0;
    int status = 0; /* the reader's */
    unsigned char no_data = 0;
    bool stop = false; /* ends the loop after the current line */
};

/* Hands each non-empty packed line to on_line(line, end) while the reader
 * answers 0, the output lasts and nothing stopped the loop; a reader failure
 * becomes the result too. mode 1: text in memory, else the stream. false:
 * no line buffer. */
template <class OnLine>
bool read_listing(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, ListRead *st, OnLine on_line)
{
    int size = kCliLineStart;
    char *line = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
    if (line == nullptr)
        return false;
    line[0] = '\0';
    char *cursor = text;
    int end = 0;
    const int kind = mode == 1 ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    while (st->status == 0 && end == 0 && !st->stop) {
        st->status = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
        if (st->status != 0) {
            st->result = st->status;
            break;
        }
        if (line[0] != '\0')
            on_line(line, end);
    }
    std::free(line);
    return true;
}

/* The end of a parse: the no-data flag gives -16027; true when result and
 * reader status are 0, else "<parser>() failed with status <reader status>"
 * is traced. */
bool listing_ok(ListRead *st, const char *parser);
/* The parse's return value: the result when non-zero, else the reader's. */
inline int listing_rc(const ListRead &st) { return st.result != 0 ? st.result : st.status; }

/* The text after label in line, or NULL. A label that ends in a blank also
 * matches at the end of the line, where the reader dropped that blank
 * (the value is then empty). */
char *label_value(char *line, const char *label);

/* One more zero-filled record at the end of *array (count records): the new
 * record, or NULL with the array as it was. */
void *grow_one(void **array, size_t count, size_t size);
template <class T> T *grow_record(T **array, uint32_t count)
{
    void *a = *array;
    T *r = static_cast<T *>(grow_one(&a, count, sizeof(T)));
    *array = static_cast<T *>(a);
    return r;
}
/* The same over an array of *capacity records (*capacity >= count): the
 * block grows by doubling, so long listings are not copied once per record;
 * it stays one block for the array's release call. */
void *grow_one_spare(void **array, size_t count, size_t size, uint32_t *capacity);
template <class T> T *grow_record(T **array, uint32_t count, uint32_t *capacity)
{
    void *a = *array;
    T *r = static_cast<T *>(grow_one_spare(&a, count, sizeof(T), capacity));
    *array = static_cast<T *>(a);
    return r;
}
/* Test seam: the growth after `after` more succeed fails (-1: never). */
void set_listing_growth_failure(int after);

/* The poll-request flag of the addressed SP from the group's bit (1 when
 * clear); false for an SP index outside the pair. */
bool poll_from_bit(T_ZUB_CCB *ccb, int group);
/* The group's bit set in the addressed SP's poll word. */
void set_group_bit(T_ZUB_CCB *ccb, int group);

/* Close an answer after its parse: the text freed, or the stream closed and,
 * when that fails, the signal check of the exit status (0: no failure). */
int close_after_parse(T_ZUB_CCB *ccb, RunOut *run, int parse_status);

} // namespace cil
} // namespace zub

extern "C" {
int SnapListSessionsConstructCmd(T_ZUB_CCB *ccb, void *ignored, char *buffer, int size, int reserved);
int SnapListSessionsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_SESSION **list,
                                 int32_t *count, int append, int mode);
int SnapSessionStatOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_SESSION_STAT **list,
                                int32_t *count, int mode);
int SnapListLunsOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAPABLE_LUN **list, int32_t *count,
                             int mode);
int SnapListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAPSHOT **list, int32_t *count, int kind,
                         int mode);
int SnapRollbackListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_ROLLBACK **list,
                                 int32_t *count, int mode);
int SnapListCacheOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_CACHE **list, int32_t *count,
                              int mode);
int ReservedLunPoolListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_CACHE **list,
                                    int32_t *count, int mode);
int LunPoolListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_CACHE *list, int32_t count,
                            int mode);
/* Host activation of a session with the host snapshot utility; no registry
 * row names it (the core's entry answers -135). */
int ZUB_CilPelvikActivate_na(T_ZUB_CCB *ccb, const char *session_name, const char *device_name, int32_t *count,
                             T_ZUB_CIL_PELVIK_DEVICE_NAME **names);
int getSessionLun(T_ZUB_CCB *ccb, char **cursor, T_ZUB_CIL_SNAP_SESSION *session, int *stop);
}

#endif
