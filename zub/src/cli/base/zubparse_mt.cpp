// zubparse_mt.cpp - parsing of large in-memory LUN, metaLUN and pool-LUN
// listings in up to four threads, each on a chunk cut at a record marker.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil_records.h"
#include "zub_internal.h"
#include "zubjova_internal.h"

namespace {

struct ListingType {
    size_t record_size;
    size_t threshold; // parallel only above this many bytes
    const char *marker;
    const char *thread_name;
    const char *single_trace; // null: none
    const char *multi_trace;
    bool selects; // the objects asked for travel with each chunk
};

constexpr ListingType kTypes[] = {
    {600, 100000, "LOGICAL UNIT NUMBER ", "LunBasicThread %d",
     "CIL_PARSER_BASIC_LUN: Single thread parsing is activated.....",
     "CIL_PARSER_BASIC_LUN: Multiple thread parsing is activated.....", true},
    {48, 160000, "MetaLUN Number: ", "MetaLunThread %d",
     "CIL_PARSER_META_LUN : Single thread parsing is activated.....",
     "CIL_PARSER_META_LUN : Multiple thread parsing is activated.....", true},
    {216, 90000, "LOGICAL UNIT NUMBER ", "PoolLunThread %d", nullptr,
     "CIL_PARSER_POOL_LUN: Multiple thread parsing is activated.....", false},
};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];
constexpr int kMaxChunks = 4;

// Filled by the listing families; until then a listing is not offered.
std::atomic<ZUB_CIL_JOB_PARSER> g_parsers[kTypeCount] = {};
std::atomic<zub::cil::thread_start_fn> g_thread_start{nullptr};

int parse(int type, T_ZUB_CCB *ccb, char *text, void *arg, T_ZUB_CIL_JOB_LIST *list, int kind)
{
    ZUB_CIL_JOB_PARSER p = g_parsers[type].load();
    return p != nullptr ? p(ccb, text, arg, list, kind) : ZUB_CIL_RC_NOT_AVAILABLE;
}

T_ZUB_CIL_JOB_LIST *member(T_ZUB_CIL_MT_RESULT *r, int type)
{
    return type == ZUB_CIL_LIST_LUN ? r->lun : type == ZUB_CIL_LIST_METALUN ? r->metalun : r->poollun;
}

struct Job {
    T_ZUB_CCB *ccb;
    char *chunk;
    void *arg;
    T_ZUB_CIL_MT_RESULT *holder;
    int32_t source_kind;
    int32_t type;
};

// Records a chunk parsed, with every text and list they own.
void release_records(int type, T_ZUB_CCB *ccb, void *records, int32_t count)
{
    if (records == nullptr)
        return;
    if (type == ZUB_CIL_LIST_LUN)
        ZUB_CilFreeLun(ccb, static_cast<T_ZUB_CIL_LUN *>(records), count);
    else if (type == ZUB_CIL_LIST_METALUN)
        ZUB_CilMetalunListFree(ccb, static_cast<T_ZUB_CIL_METALUN *>(records), count);
    else
        ZUB_CilPoollunListFree(ccb, static_cast<T_ZUB_CIL_POOLLUN *>(records), count);
}

// Each job's holder and its one list; released with the job, the records
// too unless they were handed on.
void free_job(Job *j)
{
    if (j == nullptr)
        return;
    if (j->holder != nullptr) {
        T_ZUB_CIL_JOB_LIST *l = member(j->holder, j->type);
        if (l != nullptr)
            release_records(j->type, j->ccb, l->records, l->record_count);
        std::free(j->holder->lun);
        std::free(j->holder->metalun);
        std::free(j->holder->poollun);
        std::free(j->holder);
    }
    std::free(j);
}

Job *new_job(T_ZUB_CCB *ccb, char *chunk, void *arg, const T_ZUB_CIL_JOB_LIST *asked, int kind, int type)
{
    Job *j = static_cast<Job *>(std::calloc(1, sizeof(Job)));
    if (j == nullptr)
        return nullptr;
    *j = Job{ccb, chunk, arg, nullptr, kind, type};
    j->holder = static_cast<T_ZUB_CIL_MT_RESULT *>(std::calloc(1, sizeof(T_ZUB_CIL_MT_RESULT)));
    T_ZUB_CIL_JOB_LIST *l = static_cast<T_ZUB_CIL_JOB_LIST *>(std::calloc(1, sizeof(T_ZUB_CIL_JOB_LIST)));
    if (j->holder == nullptr || l == nullptr) {
        std::free(l);
        free_job(j);
        return nullptr;
    }
    if (kTypes[type].selects && asked != nullptr) {
        l->objects = asked->objects;
        l->object_count = asked->object_count;
    }
    (type == ZUB_CIL_LIST_LUN ? j->holder->lun : type == ZUB_CIL_LIST_METALUN ? j->holder->metalun
                                                                           : j->holder->poollun) = l;
    return j;
}

int thread_body(void *p)
{
    Job *j = static_cast<Job *>(p);
    return parse(j->type, j->ccb, j->chunk, j->arg, member(j->holder, j->type), j->source_kind);
}

} // namespace

namespace zub {
namespace cil {
void set_thread_start(thread_start_fn fn) { g_thread_start.store(fn); }
} // namespace cil
} // namespace zub

extern "C" {

int ZUB_CilSetJobParser(int listing_type, ZUB_CIL_JOB_PARSER parser)
{
    if (listing_type < 0 || listing_type >= kTypeCount)
        return ZUB_BAD_PARMS;
    g_parsers[listing_type].store(parser);
    return 0;
}

int parse_lun_thrd_func(void *job) { return thread_body(job); }

int freeThread(void **jobs, int n)
{
    for (int i = 0; jobs != nullptr && i < n; ++i) {
        free_job(static_cast<Job *>(jobs[i]));
        jobs[i] = nullptr;
    }
    return 0;
}

int splitString(char *text, int length, const char *marker, char ***chunks, int *count)
{
    if (chunks == nullptr || count == nullptr)
        return 0;
    *chunks = nullptr;
    *count = 0;
    if (text == nullptr)
        return 0;
    char **out = static_cast<char **>(std::calloc(kMaxChunks, sizeof(char *)));
    if (out == nullptr)
        return 0;
    size_t len = length > 0 ? static_cast<size_t>(length) : 0;
    size_t quarter = len / 4;
    out[0] = text;
    int n = 1;
    char *start = text;
    while (n < kMaxChunks && marker != nullptr && marker[0] != '\0') {
        size_t from = static_cast<size_t>(start - text) + quarter;
        if (quarter == 0 || from >= len)
            break;
        char *found = std::strstr(text + from, marker);
        if (found == nullptr)
            break;
        found[-1] = '\0'; // the line end before the marker
        out[n++] = found;
        start = found;
    }
    *chunks = out;
    *count = n;
    return 0;
}

int MultiThreadCommonParser(T_ZUB_CCB *ccb, char *text, void *parse_arg, T_ZUB_CIL_MT_RESULT *result,
                            int source_kind, int listing_type)
{
    return zub::framed("MultiThreadCommonParser", __FILE__, __LINE__, [&]() -> int {
        if (result == nullptr || listing_type < 0 || listing_type >= kTypeCount)
            return ZUB_CIL_RC_NULL_ARG;
        T_ZUB_CIL_JOB_LIST *dest = member(result, listing_type);
        if (dest == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        const ListingType &t = kTypes[listing_type];
        size_t length = source_kind == ZUB_CIL_SOURCE_TEXT && text != nullptr ? std::strlen(text) : 0;
        bool parallel = source_kind == ZUB_CIL_SOURCE_TEXT && text != nullptr &&
                        std::getenv("CIL_NO_MULTI_PARSE") == nullptr && length > t.threshold &&
                        length < 0x7fffffff && (!t.selects || dest->object_count == 0);
        if (!parallel) {
            if (t.single_trace != nullptr)
                zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", t.single_trace);
            T_ZUB_CIL_JOB_LIST own = *dest;
            own.records = nullptr;
            own.record_count = 0;
            int rc = parse(listing_type, ccb, text, parse_arg, &own, source_kind);
            if (rc == 0) {
                dest->records = own.records;
                dest->record_count = own.record_count;
            } else {
                release_records(listing_type, ccb, own.records, own.record_count);
            }
            return rc;
        }
        zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "%s", t.multi_trace);
        char **chunks = nullptr;
        int nchunks = 0;
        splitString(text, static_cast<int>(length), t.marker, &chunks, &nchunks);
        if (chunks == nullptr)
            return ZUB_CALLOC_FAILURE;

        // Slot i holds the job of chunk i; a chunk without a started thread
        // is parsed here after the started ones, so every chunk is covered.
        Job *jobs[kMaxChunks] = {};
        QEM_THRD_ID ids[kMaxChunks] = {};
        bool started[kMaxChunks] = {};
        zub::cil::thread_start_fn start = g_thread_start.load();
        if (start == nullptr)
            start = qemThrdCreate;
        for (int i = 1; i < nchunks; ++i) {
            jobs[i] = new_job(ccb, chunks[i], parse_arg, dest, source_kind, listing_type);
            if (jobs[i] == nullptr)
                break;
            char name[32];
            std::snprintf(name, sizeof name, t.thread_name, i - 1);
            if (start(&ids[i], parse_lun_thrd_func, name, jobs[i], 0) != 0)
                break;
            started[i] = true;
        }
        int rc = 0;
        jobs[0] = new_job(ccb, chunks[0], parse_arg, dest, source_kind, listing_type);
        int own_rc = jobs[0] != nullptr ? thread_body(jobs[0]) : ZUB_CALLOC_FAILURE;
        if (own_rc != 0)
            rc = own_rc;
        for (int i = 1; i < nchunks; ++i) {
            if (!started[i])
                continue;
            int exit_value = 0;
            if (qemThrdJoin(ids[i], &exit_value) != 0)
                exit_value = ZUB_INTERNAL_ERROR;
            if (exit_value != 0)
                rc = exit_value;
        }
        for (int i = 1; i < nchunks; ++i) {
            if (started[i])
                continue;
            if (jobs[i] == nullptr)
                jobs[i] = new_job(ccb, chunks[i], parse_arg, dest, source_kind, listing_type);
            int r = jobs[i] != nullptr ? thread_body(jobs[i]) : ZUB_CALLOC_FAILURE;
            if (r != 0)
                rc = r;
        }
        std::free(chunks);
        if (rc == 0) {
            size_t total = 0;
            for (int i = 0; i < nchunks; ++i)
                total += static_cast<size_t>(member(jobs[i]->holder, listing_type)->record_count);
            char *all = static_cast<char *>(std::calloc(total > 0 ? total : 1, t.record_size));
            if (all == nullptr) {
                rc = ZUB_CALLOC_FAILURE;
            } else {
                size_t at = 0;
                for (int i = 0; i < nchunks; ++i) {
                    T_ZUB_CIL_JOB_LIST *l = member(jobs[i]->holder, listing_type);
                    size_t n = static_cast<size_t>(l->record_count);
                    if (n > 0 && l->records != nullptr)
                        std::memcpy(all + at * t.record_size, l->records, n * t.record_size);
                    at += n;
                    // what the records own now belongs to the joined array
                    std::free(l->records);
                    l->records = nullptr;
                    l->record_count = 0;
                }
                dest->records = all;
                dest->record_count = static_cast<int32_t>(total);
            }
        }
        freeThread(reinterpret_cast<void **>(jobs), nchunks);
        return rc;
    });
}

} // extern "C"
