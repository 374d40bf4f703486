// The parallel parser of large listings: when it goes parallel, that the
// joined records keep the listing's order, and that a thread that cannot
// be started loses no chunk.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "zub/zub_cil.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjova_internal.h"

namespace {

// The tests put count_parser in place of the real listing parsers and feed it generated listings
// whose records are numbered from 0. Each call counts as one chunk, so g_calls tells whether the
// text was split, and the numbers read back from the joined records show whether one is missing or
// out of place. A Shape travels as the parser's opaque argument and gives the marker and record
// size of the listing type. The fixture registers the parser and clears the counters before each
// test.
struct Shape {
    const char *marker;
    int record_size;
};

// Atomic because the parser can run on several threads at once.
std::atomic<int> g_calls{0};
std::atomic<int> g_fail_number{-1}; // a record number whose chunk fails

// A record parser of the test: one record per marker line, its number in
// the record's first four bytes.
int count_parser(T_ZUB_CCB *, char *text, void *arg, T_ZUB_CIL_JOB_LIST *list, int)
{
    ++g_calls;
    const Shape *shape = static_cast<const Shape *>(arg);
    size_t mlen = std::strlen(shape->marker);
    int n = 0;
    void *records = nullptr;
    // Tests for the marker only at the start of a line. A last line without a newline ends the
    // loop through a null p.
    for (const char *p = text; p != nullptr && *p != '\0';) {
        if (std::strncmp(p, shape->marker, mlen) == 0) {
            int number = std::atoi(p + mlen);
            if (number == g_fail_number.load()) {
                // The chunk releases its own records and leaves the list untouched, so nothing
                // half-built reaches the code that joins the chunks.
                std::free(records);
                return -16027;
            }
            if (cilRealloc(&records, n, n + 1, shape->record_size) != 0)
                return -101;
            std::memcpy(static_cast<char *>(records) + static_cast<size_t>(n) * shape->record_size, &number, 4);
            ++n;
        }
        const char *nl = std::strchr(p, '\n');
        p = nl != nullptr ? nl + 1 : nullptr;
    }
    list->records = records;
    list->record_count = n;
    return 0;
}

// A listing of records numbered from 0, padded to exactly bytes long.
std::string listing(const char *marker, int records, size_t bytes)
{
    std::string s;
    for (int i = 0; i < records; ++i)
        s += std::string(marker) + std::to_string(i) + "\nState: Bound\nCapacity: 1024\n";
    // A text 10 bytes short gets nine x and a newline. A text already long enough is left as it
    // is, so bytes = 0 gives the bare records.
    if (s.size() < bytes)
        s += std::string(bytes - s.size() - 1, 'x') + "\n";
    return s;
}

// Steps by record_size, so chunks joined with a wrong stride or offset would yield wrong numbers.
std::vector<int> numbers(const T_ZUB_CIL_JOB_LIST &l, int record_size)
{
    std::vector<int> v;
    for (int i = 0; i < l.record_count; ++i) {
        int n;
        std::memcpy(&n, static_cast<const char *>(l.records) + static_cast<size_t>(i) * record_size, 4);
        v.push_back(n);
    }
    return v;
}

std::vector<int> iota(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

class CilParallel : public ciltest::ReaderTest {
protected:
    void SetUp() override
    {
        ReaderTest::SetUp();
        for (int t = 0; t < 3; ++t)
            ZUB_CilSetJobParser(t, count_parser);
        // The counters are globals and keep their values from one test to the next.
        g_calls = 0;
        g_fail_number = -1;
        ::unsetenv("CIL_NO_MULTI_PARSE");
    }
    void TearDown() override
    {
        // The registered parsers and the thread hook are process-wide; left in place they would
        // affect later tests.
        for (int t = 0; t < 3; ++t)
            ZUB_CilSetJobParser(t, nullptr);
        zub::cil::set_thread_start(nullptr);
        ::unsetenv("CIL_NO_MULTI_PARSE");
    }
    // Parse text as listing type; the records go to *out.
    int parse(std::string text, int type, int kind, T_ZUB_CIL_JOB_LIST *out, const Shape &shape)
    {
        // Only the list of the requested type is set; the other pointers stay null.
        T_ZUB_CIL_MT_RESULT r = {};
        (type == 0 ? r.lun : type == 1 ? r.metalun : r.poollun) = out;
        // Works on the by-value copy of the text, since the parser takes a writable buffer.
        // Dropping const from the shape is harmless because count_parser only reads it.
        return MultiThreadCommonParser(&c, &text[0], const_cast<Shape *>(&shape), &r, kind, type);
    }
};

const Shape kLun = {"LOGICAL UNIT NUMBER ", 600};
const Shape kMeta = {"MetaLUN Number: ", 48};
const Shape kPool = {"LOGICAL UNIT NUMBER ", 216};

} // namespace

TEST_F(CilParallel, ThresholdsDecideTheThreads)
{
    // The first three rows pair a size at the limit, which stays single, with one byte more, which
    // goes parallel: 100000, 160000 and 90000 for types 0, 1 and 2. Above the limit, kind 0 and
    // the environment variable each force a single pass. Asking for particular objects does so for
    // type 0 but not for type 2.
    struct {
        int type;
        const Shape *shape;
        size_t bytes;
        int kind;
        bool no_multi;
        int asked;
        bool parallel;
    } cases[] = {
        {0, &kLun, 100000, 1, false, 0, false}, {0, &kLun, 100001, 1, false, 0, true},
        {1, &kMeta, 160000, 1, false, 0, false}, {1, &kMeta, 160001, 1, false, 0, true},
        {2, &kPool, 90000, 1, false, 0, false}, {2, &kPool, 90001, 1, false, 0, true},
        {0, &kLun, 200000, 0, false, 0, false},  {0, &kLun, 200000, 1, true, 0, false},
        {0, &kLun, 200000, 1, false, 2, false},  {2, &kPool, 200000, 1, false, 2, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.bytes) + "/" + std::to_string(k.kind) +
                     (k.no_multi ? " no-multi" : "") + " asked " + std::to_string(k.asked));
        if (k.no_multi)
            ::setenv("CIL_NO_MULTI_PARSE", "1", 1);
        else
            ::unsetenv("CIL_NO_MULTI_PARSE");
        // Must fit the smallest size tested: with the LUN marker 1000 records take 51,890 bytes,
        // and padding supplies the rest.
        const int records = 1000;
        std::string text = listing(k.shape->marker, records, k.bytes);
        ASSERT_EQ(k.bytes, text.size());
        g_calls = 0;
        int asked[2] = {1, 2};
        T_ZUB_CIL_JOB_LIST out = {};
        out.objects = k.asked ? asked : nullptr;
        out.object_count = k.asked;
        inqsupport::Capture cap(ZUB_DBG1);
        ASSERT_EQ(0, parse(text, k.type, k.kind, &out, *k.shape));
        // The padding at the end holds no marker: fewer than four chunks may come of it.
        if (k.parallel) {
            EXPECT_GT(g_calls.load(), 1);
        } else {
            EXPECT_EQ(1, g_calls.load());
        }
        // All 1000 are expected even where two objects were asked for, because count_parser does
        // not look at the request.
        EXPECT_EQ(iota(records), numbers(out, k.shape->record_size));
        std::free(out.records);
        std::string t = cap.text();
        // Stays null for a single pass over type 2, where no message is checked.
        const char *want = nullptr;
        if (k.type == 0)
            want = k.parallel ? "CIL_PARSER_BASIC_LUN: Multiple thread parsing is activated....."
                              : "CIL_PARSER_BASIC_LUN: Single thread parsing is activated.....";
        else if (k.type == 1)
            want = k.parallel ? "CIL_PARSER_META_LUN : Multiple thread parsing is activated....."
                              : "CIL_PARSER_META_LUN : Single thread parsing is activated.....";
        else if (k.parallel)
            want = "CIL_PARSER_POOL_LUN: Multiple thread parsing is activated.....";
        if (want != nullptr) {
            EXPECT_NE(std::string::npos, t.find(want)) << want;
        }
    }
}

TEST_F(CilParallel, MarkerOnlyAtTheStartIsOneChunk)
{
    // Long enough for the parallel path, but with one marker there is nowhere to cut, so one call
    // is expected.
    std::string text = "LOGICAL UNIT NUMBER 0\n" + std::string(150000, 'y') + "\n";
    T_ZUB_CIL_JOB_LIST out = {};
    ASSERT_EQ(0, parse(text, 0, 1, &out, kLun));
    EXPECT_EQ(1, g_calls.load());
    EXPECT_EQ(std::vector<int>{0}, numbers(out, 600));
    std::free(out.records);

    char **chunks = nullptr;
    int n = 0;
    std::string two = listing("M: ", 8, 0);
    EXPECT_EQ(0, splitString(&two[0], static_cast<int>(two.size()), "M: ", &chunks, &n));
    EXPECT_EQ(4, n);
    // Starts at 1 because the first chunk is simply the beginning of the text; each later one has
    // to begin exactly at a marker so that no record is torn.
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(0, std::strncmp(chunks[i], "M: ", 3)) << i;
    std::free(chunks);
}

TEST_F(CilParallel, ThreadsThatCannotStartLoseNothing)
{
    // Static, because the lambda below captures nothing and can reach only variables with static
    // storage.
    static std::atomic<int> starts;
    starts = 0;
    // The second start fails; the caller parses the chunks left over.
    zub::cil::set_thread_start([](QEM_THRD_ID *id, QEM_THRD_FUNC fn, const char *name, void *arg, int flags) {
        if (++starts == 2)
            return 700002004;
        return qemThrdCreate(id, fn, name, arg, flags);
    });
    // Unpadded, 3000 records make 157,890 bytes, enough for the parallel path.
    std::string text = listing(kLun.marker, 3000, 0);
    T_ZUB_CIL_JOB_LIST out = {};
    ASSERT_EQ(0, parse(text, 0, 1, &out, kLun));
    // Still four calls: the chunk whose thread did not start is parsed as well, and exactly once.
    EXPECT_EQ(4, g_calls.load());
    EXPECT_EQ(iota(3000), numbers(out, 600));
    std::free(out.records);
}

TEST_F(CilParallel, FailuresAndMissingParsers)
{
    std::string text = listing(kLun.marker, 3000, 0);
    g_fail_number = 2900; // in the last chunk, parsed by a thread
    T_ZUB_CIL_JOB_LIST out = {};
    EXPECT_EQ(-16027, parse(text, 0, 1, &out, kLun));
    // One failed chunk voids the whole listing, including the records that other chunks parsed
    // without error.
    EXPECT_EQ(nullptr, out.records);
    EXPECT_EQ(0, out.record_count);

    for (int t = 0; t < 3; ++t)
        ZUB_CilSetJobParser(t, nullptr);
    // Without a registered parser both paths fail alike, this one with a long text and the next
    // with a few bytes.
    EXPECT_EQ(-16016, parse(text, 0, 1, &out, kLun));
    EXPECT_EQ(-16016, parse("short", 2, 1, &out, kPool));
    // Only types 0 to 2 exist.
    EXPECT_EQ(-112, ZUB_CilSetJobParser(3, count_parser));
}
