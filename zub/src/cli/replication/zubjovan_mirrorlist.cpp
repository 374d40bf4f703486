// zubjovan_mirrorlist.cpp - the remote-mirror listings of arrays below
// 6.7.0: write-intent logs ("duplivex -listlog"), mirrors with their images
// ("duplivex -list") and the feature information ("duplivex -info"). They
// leave the poll flags as the previous command left them and take no lock.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zub/zub_rc.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_mirrorlist_internal.h"
#include "zubjovan_snap_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr uint32_t kNoMirrorsFrom = 0x60700u;
constexpr int kAsync = 3;
constexpr int kRcMirrorNotFound = -16931;
constexpr char kLogOp[] = "ZUB_CilMirrorListLog_na";
constexpr char kListOp[] = "ZUB_CilMirrorList_na";
constexpr char kInfoOp[] = "ZUB_CilMirrorInfo_na";

// A conversion's failure becomes the result; a later good conversion does
// not hide it.
void keep(ListRead *st, int rc)
{
    if (rc != 0)
        st->result = rc;
}

// A line no label takes: the common failure lines, else, while no result is
// set, the unknown-line trace and the no-data flag.
void other_line(T_ZUB_CCB *ccb, ListRead *st, const char *op, const char *line)
{
    if (parseCommonErrors(ccb, line, &st->status, &st->result, &st->no_data) != 0)
        return;
    if (st->result != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", op);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
    st->no_data = 1;
}

void grow_failed(ListRead *st)
{
    st->status = ZUB_CALLOC_FAILURE;
    st->stop = true;
}

char *skip_blanks(char *v)
{
    while (*v == ' ')
        ++v;
    return v;
}

int32_t read_int(T_ZUB_CCB *ccb, ListRead *st, char *text)
{
    uint32_t n = 0;
    char *cursor = text;
    keep(st, cilStrInt(ccb, &cursor, &n));
    return static_cast<int32_t>(n);
}

int32_t read_yes_no(T_ZUB_CCB *ccb, ListRead *st, char *text, int32_t was)
{
    int flag = 0;
    const int rc = cilGetYesOrNo(ccb, text, &flag);
    keep(st, rc);
    return rc == 0 ? flag : was;
}

// The records of "duplivex -listlog".
struct LogParse {
    explicit LogParse(T_ZUB_CCB *c) : ccb(c) {}
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_MIRROR_LOG *list = nullptr;
    int32_t count = 0;
    uint32_t capacity = 0;
    ListRead st;

    void line(char *line)
    {
        char *v = nullptr;
        if ((v = label_value(line, "Storage Processor: ")) != nullptr) {
            T_ZUB_CIL_MIRROR_LOG *e = grow_record(&list, static_cast<uint32_t>(count), &capacity);
            if (e == nullptr)
                return grow_failed(&st);
            ++count;
            e->sp = cilStrEnum(ccb, v, cilStrSp0);
        } else if (count > 0 && (v = label_value(line, "Lun Number: ")) != nullptr) {
            if (*v == '\0')
                return;
            list[count - 1].lun_number = static_cast<uint32_t>(read_int(ccb, &st, v));
            st.no_data = 0;
        } else {
            other_line(ccb, &st, kLogOp, line);
        }
    }
    void release()
    {
        std::free(list);
        list = nullptr;
        count = 0;
    }
};

void free_image(T_ZUB_CIL_MIRROR_IMAGE *image)
{
    if (image->detail != nullptr)
        std::free(image->detail->extra);
    std::free(image->detail);
    image->detail = nullptr;
}

// The records of "duplivex -list".
struct MirrorParse {
    explicit MirrorParse(T_ZUB_CCB *c) : ccb(c) {}
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_MIRROR *list = nullptr;
    int32_t count = 0;
    uint32_t capacity = 0;
    uint32_t made = 0; /* image entries of the last mirror */
    bool open = false; /* the last mirror still takes images */
    ListRead st;

    T_ZUB_CIL_MIRROR *mirror() { return count > 0 ? &list[count - 1] : nullptr; }
    T_ZUB_CIL_MIRROR_IMAGE *image()
    {
        T_ZUB_CIL_MIRROR *m = mirror();
        return m != nullptr && made > 0 ? &m->images[made - 1] : nullptr;
    }

    // The printed image count is what the release walks: it never exceeds
    // the entries made, and entries beyond it are released here.
    void close_mirror()
    {
        T_ZUB_CIL_MIRROR *m = mirror();
        if (m == nullptr || !open)
            return;
        open = false;
        uint32_t kept = m->image_count < made ? m->image_count : made;
        if (m->image_count > kMirrorImageCap) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() image count %u of mirror %s not believed", kListOp,
                   m->image_count, m->name);
            keep(&st, ZUB_CIL_RC_NO_DATA);
            kept = made;
        } else if (kept < made) {
            tracef(kTraceOpError, __FILE__, __LINE__, "%s() mirror %s: %u images beyond the count %u dropped",
                   kListOp, m->name, made - kept, m->image_count);
        }
        for (uint32_t i = kept; i < made; ++i)
            free_image(&m->images[i]);
        if (kept == 0) {
            std::free(m->images);
            m->images = nullptr;
        }
        m->image_count = kept;
        made = 0;
    }

    void open_mirror(const char *value)
    {
        close_mirror();
        T_ZUB_CIL_MIRROR *m = grow_record(&list, static_cast<uint32_t>(count), &capacity);
        if (m == nullptr)
            return grow_failed(&st);
        ++count;
        open = true;
        copy_bounded(m->name, static_cast<int>(sizeof m->name), value);
        m->mirror_kind = 2;
        m->read_only_secondary = 3;
    }

    void open_image(const char *value)
    {
        T_ZUB_CIL_MIRROR *m = mirror();
        uint8_t uid[16] = {};
        const int rc = cilStrUID(ccb, value, uid, 16);
        if (rc != 0)
            return keep(&st, rc);
        T_ZUB_CIL_MIRROR_IMAGE *e = grow_record(&m->images, made);
        if (e == nullptr) {
            st.result = ZUB_CALLOC_FAILURE;
            st.stop = true;
            return;
        }
        ++made;
        std::memcpy(e->image_uid, uid, sizeof uid);
    }

    void primary(T_ZUB_CIL_MIRROR_IMAGE *e, char *value)
    {
        int flag = 0;
        const int rc = cilGetYesOrNo(ccb, value, &flag);
        if (rc != 0)
            return keep(&st, rc);
        e->primary = flag;
        if (flag == 1) {
            free_image(e);
        } else if (flag == 0 && e->detail == nullptr) {
            e->detail = grow_record(&e->detail, 0);
            if (e->detail == nullptr) {
                st.result = ZUB_CALLOC_FAILURE;
                st.stop = true;
            }
        }
    }

    // The lines of one image; false when the line is none of them.
    bool image_line(char *line)
    {
        T_ZUB_CIL_MIRROR_IMAGE *e = image();
        char *v = nullptr;
        if ((v = label_value(line, "Is Image Primary: ")) != nullptr) {
            if (e != nullptr)
                primary(e, v);
        } else if ((v = label_value(line, "Logical Unit UID: ")) != nullptr) {
            if (e != nullptr)
                keep(&st, cilStrUID(ccb, v, e->lun_uid, 16));
        } else if ((v = label_value(line, "Image Condition: ")) != nullptr) {
            if (e != nullptr)
                e->condition = cilStrEnum(ccb, v, cilStrMirrorCondition);
        } else if ((v = label_value(line, "Preferred SP: ")) != nullptr) {
            if (e != nullptr)
                e->preferred_sp = cilStrEnum(ccb, v, cilStrSp1);
        } else if ((v = label_value(line, "Image State: ")) != nullptr) {
            // A primary image's detail lines change no other image's detail.
            if (e != nullptr && e->detail != nullptr)
                e->detail->image_state = cilStrEnum(ccb, v, cilStrMirrorImageState);
        } else if ((v = label_value(line, "Recovery Policy: ")) != nullptr) {
            if (e != nullptr && e->detail != nullptr)
                e->detail->recovery_policy = cilStrEnum(ccb, v, cilStrMirrorImageRecovery);
        } else if ((v = label_value(line, "Synchronization Rate: ")) != nullptr) {
            if (e != nullptr && e->detail != nullptr)
                e->detail->sync_rate = cilStrEnum(ccb, v, cilStrMirrorImageSyncRate);
        } else {
            return false;
        }
        // A line of an image before the mirror's first image writes nowhere.
        if (e == nullptr)
            other_line(ccb, &st, kListOp, line);
        return true;
    }

    // The lines of the mirror itself; false when the line is none of them.
    bool mirror_line(T_ZUB_CIL_MIRROR *m, char *line)
    {
        char *v = nullptr;
        if ((v = label_value(line, "Duplivex Description:")) != nullptr) {
            if (*v == ' ')
                copy_bounded(m->description, static_cast<int>(sizeof m->description), v + 1);
        } else if ((v = label_value(line, "Duplivex UID: ")) != nullptr) {
            keep(&st, cilStrUID(ccb, v, m->mirror_uid, 16));
        } else if ((v = label_value(line, "Logical Unit Numbers:")) != nullptr) {
            if (*v != '\0') {
                m->lun_number = static_cast<uint32_t>(read_int(ccb, &st, v + 1));
                m->lun_number_present = 1;
            } else {
                m->lun_number_present = 0;
            }
        } else if ((v = label_value(line, "Duplivex State: ")) != nullptr) {
            m->state = cilStrEnum(ccb, v, cilStrMirrorState);
        } else if (label_value(line, "Remote Mirror Status:") != nullptr) {
        } else if ((v = label_value(line, "Duplivex Faulted: ")) != nullptr) {
            m->faulted = read_yes_no(ccb, &st, v, m->faulted);
        } else if ((v = label_value(line, "Duplivex Transitioning: ")) != nullptr) {
            m->transitioning = read_yes_no(ccb, &st, v, m->transitioning);
        } else if ((v = label_value(line, "Quiesce Threshold: ")) != nullptr) {
            m->quiesce_threshold = std::strstr(v, "DISABLED") != nullptr ? -1 : read_int(ccb, &st, v);
        } else if ((v = label_value(line, "images required: ")) != nullptr) {
            m->images_required = std::strstr(v, "ALL") != nullptr ? -1 : read_int(ccb, &st, v);
        } else if ((v = label_value(line, "Image Size: ")) != nullptr) {
            if (std::strcmp(v, "N/A") == 0) {
                m->image_size = UINT64_MAX;
            } else {
                const int rc = convert_char_uint64(v, static_cast<int>(std::strlen(v)), ZUB_RADIX_DECIMAL,
                                                   &m->image_size);
                if (rc != 0) {
                    st.status = rc;
                    st.stop = true;
                }
            }
        } else if ((v = label_value(line, "Image Count: ")) != nullptr) {
            m->image_count = static_cast<uint32_t>(read_int(ccb, &st, v));
        } else if ((v = label_value(line, "Write Intent Log Used: ")) != nullptr) {
            m->intent_log_used = read_yes_no(ccb, &st, v, m->intent_log_used);
        } else if ((v = label_value(line, "Read only Secondary: ")) != nullptr) {
            if (std::strstr(v, "Enabled") != nullptr)
                m->read_only_secondary = 1;
            else if (std::strstr(v, "Disabled") != nullptr)
                m->read_only_secondary = 2;
        } else if (label_value(line, "Images:") != nullptr) {
        } else if ((v = label_value(line, "Image UID: ")) != nullptr) {
            open_image(v);
        } else {
            return image_line(line);
        }
        return true;
    }

    void line(char *line)
    {
        char *v = nullptr;
        if ((v = label_value(line, "Duplivex Name: ")) != nullptr) {
            open_mirror(v);
        } else if (op_found(line, "Mirror not found")) {
            st.result = kRcMirrorNotFound;
            st.no_data = 0;
        } else if (T_ZUB_CIL_MIRROR *m = mirror()) {
            if (!mirror_line(m, line))
                other_line(ccb, &st, kListOp, line);
        } else {
            // Also a mirror's line before the first mirror.
            other_line(ccb, &st, kListOp, line);
        }
    }
    void release()
    {
        (void)ZUB_CilFreeMirrorList(ccb, list, count);
        list = nullptr;
        count = 0;
    }
};

void free_info_lists(T_ZUB_CIL_MIRROR_INFO *r)
{
    std::free(r->mirrorable_luns);
    std::free(r->primary_luns);
    std::free(r->secondary_luns);
    std::free(r->remote_arrays);
    std::free(r->enabled_uids);
    std::free(r->extra_a);
    std::free(r->extra_b);
    std::memset(r, 0, sizeof *r);
}

typedef uint8_t Uid[16];

// The records of "duplivex -info", read with a section state.
struct InfoParse {
    explicit InfoParse(T_ZUB_CCB *c) : ccb(c) {}
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_MIRROR_INFO *list = nullptr;
    int32_t count = 0;
    int section = 0;
    ListRead st;

    T_ZUB_CIL_MIRROR_INFO *record() { return count > 0 ? &list[count - 1] : nullptr; }

    int luns(char *text, int32_t **array, uint32_t *n)
    {
        int have = static_cast<int>(*n);
        const int rc = getLunArray(ccb, text, &have, array);
        *n = have < 0 ? 0u : static_cast<uint32_t>(have);
        return rc;
    }

    void add_uid(T_ZUB_CIL_MIRROR_INFO *r, const char *text)
    {
        Uid *slot = grow_record<Uid>(&r->enabled_uids, r->enabled_uid_count);
        if (slot == nullptr)
            return grow_failed(&st);
        const int rc = cilStrUID(ccb, text, *slot, 16);
        if (rc == 0)
            ++r->enabled_uid_count;
        keep(&st, rc);
    }

    void remote_array(T_ZUB_CIL_MIRROR_INFO *r, char *line, char *at)
    {
        if (at > line)
            at[-1] = '\0';
        T_ZUB_CIL_MIRROR_REMOTE_ARRAY *e = grow_record(&r->remote_arrays, r->remote_array_count);
        if (e == nullptr)
            return grow_failed(&st);
        ++r->remote_array_count;
        keep(&st, cilStrUID(ccb, at > line ? line : "", e->uid, 16));
        e->status = cilStrEnum(ccb, at, cilStrMirrorStatus);
    }

    // The rows that write into the last record; false when the line is none.
    bool record_line(T_ZUB_CIL_MIRROR_INFO *r, char *line)
    {
        char *v = nullptr;
        if ((v = label_value(line, "mirrored in Primary Images: ")) != nullptr) {
            keep(&st, luns(v, &r->primary_luns, &r->primary_lun_count));
            section = 1;
        } else if ((v = label_value(line, "mirrored in Secondary Images:")) != nullptr) {
            keep(&st, luns(skip_blanks(v), &r->secondary_luns, &r->secondary_lun_count));
            section = 2;
        } else if ((v = label_value(line, "can be mirrored: ")) != nullptr) {
            keep(&st, luns(v, &r->mirrorable_luns, &r->mirrorable_lun_count));
            section = 3;
        } else if ((v = label_value(line, "Intent Log Used: ")) != nullptr) {
            r->intent_log_used = read_yes_no(ccb, &st, v, r->intent_log_used);
        } else if ((v = label_value(line, "can be enabled for mirroring:")) != nullptr) {
            v = skip_blanks(v);
            if (*v != '\0') {
                // One UID on the line itself: a block of its own replaces the list.
                Uid *block = nullptr;
                block = grow_record<Uid>(&block, 0);
                if (block == nullptr) {
                    st.status = ZUB_CALLOC_FAILURE;
                    st.stop = true;
                    return true;
                }
                std::free(r->enabled_uids);
                r->enabled_uids = block;
                r->enabled_uid_count = 0;
                const int rc = cilStrUID(ccb, v, block[0], 16);
                if (rc == 0)
                    r->enabled_uid_count = 1;
                keep(&st, rc);
            }
            section = 4;
        } else if ((v = label_value(line, "are enabled for mirroring:")) != nullptr) {
            if (*skip_blanks(v) != '\0')
                section = 5;
        } else if (std::strstr(line, "UID of the array") != nullptr) {
            section = 6;
        } else if (std::strstr(line, "---") != nullptr) {
        } else if ((v = label_value(line, "Maximum number of possible Mirrors: ")) != nullptr) {
            r->max_mirrors = static_cast<uint32_t>(read_int(ccb, &st, v));
            section = 0;
        } else if (char *at = std::strstr(line, "Enabled on")) {
            remote_array(r, line, at);
        } else if (std::strchr(line, ':') == nullptr) {
            if (section < 1 || section > 3)
                return false;
            int32_t **array = section == 1 ? &r->primary_luns : section == 2 ? &r->secondary_luns : &r->mirrorable_luns;
            uint32_t *n = section == 1 ? &r->primary_lun_count
                                       : section == 2 ? &r->secondary_lun_count : &r->mirrorable_lun_count;
            const int rc = luns(line, array, n);
            if (rc != 0) {
                st.status = rc;
                st.stop = true;
            }
        } else if (section == 4) {
            add_uid(r, line);
        }
        return true;
    }

    void line(char *line)
    {
        char *v = nullptr;
        if ((v = label_value(line, "on this system: ")) != nullptr) {
            int flag = 0;
            const int rc = cilGetYesOrNo(ccb, v, &flag);
            if (rc != 0) {
                st.status = rc;
                st.stop = true;
                return;
            }
            T_ZUB_CIL_MIRROR_INFO *r = grow_record(&list, static_cast<uint32_t>(count));
            if (r == nullptr)
                return grow_failed(&st);
            ++count;
            r->can_mirror = flag;
            return;
        }
        T_ZUB_CIL_MIRROR_INFO *r = record();
        // Before the first record a line writes nowhere: it is unknown.
        if (r == nullptr || !record_line(r, line))
            other_line(ccb, &st, kInfoOp, line);
    }

    // The release call frees the lists of the first record only, so only
    // that one is handed out.
    void keep_first()
    {
        if (count <= 1)
            return;
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() %d information records beyond the first dropped", kInfoOp,
               count - 1);
        for (int32_t i = 1; i < count; ++i)
            free_info_lists(&list[i]);
        count = 1;
    }
    void release()
    {
        for (int32_t i = 0; i < count; ++i)
            free_info_lists(&list[i]);
        std::free(list);
        list = nullptr;
        count = 0;
    }
};

// Read the whole answer into the parse; false without a line buffer.
template <class P> bool read_all(P *p, char *text, FILE *stream, int mode)
{
    if (!read_listing(p->ccb, text, stream, mode, &p->st, [&](char *line, int) { p->line(line); }))
        return false;
    if (p->st.no_data == 1)
        p->st.result = ZUB_CIL_RC_NO_DATA;
    return true;
}

void tidy(LogParse *) {}
void tidy(MirrorParse *p) { p->close_mirror(); }
void tidy(InfoParse *p) { p->keep_first(); }

// The hand-out rule: with a non-zero result the records go, else they are
// the caller's. The parse's answer.
template <class P, class T> int hand_out(P *p, T **list, int32_t *count)
{
    tidy(p);
    if (p->st.result != 0) {
        p->release();
        *list = nullptr;
        *count = 0;
        return p->st.result;
    }
    *list = p->list;
    *count = p->count;
    return p->st.status;
}

template <class P, class T> int parse(P *p, char *text, FILE *stream, int mode, T **list, int32_t *count)
{
    if (p->ccb == nullptr || list == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (!read_all(p, text, stream, mode))
        return kRcListLineBuffer;
    return hand_out(p, list, count);
}

bool offered(T_ZUB_CCB *ccb, const char *name, int kind, bool kinds)
{
    if (ccb->array_revision < kNoMirrorsFrom && !(kinds && kind == kAsync))
        return true;
    op_trace_failure(name, ZUB_CIL_RC_NOT_AVAILABLE, kTraceOpError);
    return false;
}

// Run the listing and parse its answer; the output is closed keyed on the
// parse's status, and a close that fails after a clean read is the signal
// check. The records are the caller's only when the answer is 0 or the
// status of a growth failure.
template <class P>
int run_listing(T_ZUB_CCB *ccb, const char *name, const Line &cmd, P *p, void **records, int32_t *count)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::untouched;
    RunOut run;
    const int rc = op_execute(ccb, op, cmd, &run);
    if (rc != 0)
        return rc;
    const bool in_memory = run.kind == ZUB_CIL_SOURCE_TEXT;
    if (!read_all(p, in_memory ? run.text : nullptr, run.stream, in_memory ? 1 : 0)) {
        op_release(ccb, &run);
        return kRcListLineBuffer;
    }
    std::free(run.text);
    if (!in_memory && run.stream != nullptr) {
        int exit_status = 0;
        if (ZUB_CilPclose(ccb, run.stream, p->st.status, &exit_status) != 0 && p->st.status == 0)
            p->st.result = check_and_set_for_signals(exit_status, p->st.result);
    }
    run = RunOut();
    decltype(p->list) out = nullptr;
    int32_t n = 0;
    const int answer = hand_out(p, &out, &n);
    if (p->st.result != 0) {
        op_trace_failure(name, p->st.result, kTraceOpError);
        return answer;
    }
    *records = out;
    *count = n;
    return answer;
}

} // namespace

int mirror_log_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_MIRROR_LOG **list, int32_t *count)
{
    LogParse p(ccb);
    return parse(&p, text, stream, mode, list, count);
}

int mirror_list_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_MIRROR **list, int32_t *count)
{
    MirrorParse p(ccb);
    return parse(&p, text, stream, mode, list, count);
}

int mirror_info_parse(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_MIRROR_INFO **list,
                      int32_t *count)
{
    InfoParse p(ccb);
    return parse(&p, text, stream, mode, list, count);
}

int mirror_list_query(T_ZUB_CCB *ccb, void **records, int32_t *count, const char *mirror_name,
                      const uint8_t *mirror_uid, int mirror_kind)
{
    return framed(kListOp, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (!offered(ccb, kListOp, mirror_kind, true))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        *count = 0;
        Line cmd;
        cmd.lit("duplivex -list");
        if (mirror_name != nullptr)
            cmd.lit(" -name ").word(mirror_name);
        else if (mirror_uid != nullptr)
            cmd.lit(" -mirroruid ").lit(uid_text(ccb, mirror_uid));
        MirrorParse p(ccb);
        return run_listing(ccb, kListOp, cmd, &p, records, count);
    });
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilMirrorListLog_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    return zub::framed(kLogOp, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (!offered(ccb, kLogOp, 0, false))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        *count = 0;
        Line cmd;
        cmd.lit("duplivex -listlog");
        LogParse p(ccb);
        return run_listing(ccb, kLogOp, cmd, &p, records, count);
    });
}

int ZUB_CilMirrorList_na(T_ZUB_CCB *ccb, void **records, int32_t *count, const char *mirror_name,
                         const uint8_t *mirror_uid, int mirror_type)
{
    return mirror_list_query(ccb, records, count, mirror_name, mirror_uid, mirror_type);
}

int ZUB_CilMirrorInfo_na(T_ZUB_CCB *ccb, void **records, int32_t *count, int mirror_type)
{
    return zub::framed(kInfoOp, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        if (!offered(ccb, kInfoOp, mirror_type, true))
            return ZUB_CIL_RC_NOT_AVAILABLE;
        *count = 0;
        *records = nullptr;
        Line cmd;
        cmd.lit("duplivex -info");
        InfoParse p(ccb);
        return run_listing(ccb, kInfoOp, cmd, &p, records, count);
    });
}

} // extern "C"
