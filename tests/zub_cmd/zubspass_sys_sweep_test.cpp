// Every plain system query: the code, sub-order and sub-format it sends
// through its engine, and exactly the fields it turns to host order in
// records of distinct bytes, on 0 and -8, in the data area and the external
// buffer; the test hook and the verbose trace bit. Field lists are written
// here from the record descriptions, not taken from the library.
#include <functional>
#include <string>
#include <vector>

#include "cmd_test_util.h"

namespace {

using namespace cmdtest;

using Call = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int verbose)>;

// Which area the query is expected to convert when the caller asks for the external buffer.
// kByFlag rows follow use_ext_data_buff_f. kDataOnly rows convert the data area even with that
// flag set and leave the external buffer untouched.
enum Area { kByFlag, kDataOnly };

// One expected behaviour of one query. The tests below all loop over the same table, so a new row
// is checked at once for its request, its conversion, its error codes and its tracing. The
// initialisers are positional, so the order of the members here must match the rows.
struct Row {
    // Also the name the query itself writes in its "Enter: " trace line, and the key of the
    // exception lists in the null-block test. It therefore has to stay the exact function name,
    // even where two rows share it.
    const char *label;
    // The macros below adapt the differing signatures to this one shape, so the loops can call any
    // query alike.
    Call call;
    uint16_t code;
    int sub;     // the sub-order the request carries when sent
    int fmt;     // the sub-format the request carries when sent
    // A value that differs from the sent one shows the query overwriting it: PSCtarvikchk is given
    // sub-order 7 and must send 4, and PSCcpgetconfig_9238_01 is given format 0 and must send 6.
    // Equal values, as format 2 in a PSCenvdata_920D_09 row, are expected to arrive unchanged.
    int caller_sub, caller_fmt; // what the caller puts in (the query may overwrite)
    int engine;
    // Pairs of offset and width in bytes, counted from the start of a record. Bytes that no pair
    // covers must come back raw, so a field left out here makes the test fail just as a wrong one
    // does.
    Fields fields; // converted in each record
    // Must reach at least the end of the last field, and may go past it. PSCsyscodes has its last
    // field end at 200 but uses 204, so the four bytes behind it are checked to stay raw.
    size_t size;   // record size used
    // When false, a reply of -8 must hand the records back in the array's byte order, still
    // unconverted.
    bool on_more;  // converts on -8 as on 0
    Area area;
    // The query converts record 0 only; a second record in the same reply is expected to stay raw.
    bool first_only;
};

// Builds a run of count fields of one width, step bytes apart. A step above the width leaves gaps
// that must stay raw: steps(16, 64, 4, 20) gives four-byte fields at 16, 36, 56 and so on up to
// 1276.
Fields steps(int from, int count, int width, int step)
{
    Fields f;
    for (int i = 0; i < count; ++i)
        f.push_back({from + i * step, width});
    return f;
}
// Four-byte fields at loose offsets. The helpers return separate lists, which the rows join with +
// when a record mixes widths or runs.
Fields w32(std::initializer_list<int> offs)
{
    Fields f;
    for (int o : offs)
        f.push_back({o, 4});
    return f;
}
Fields w16(std::initializer_list<int> offs)
{
    Fields f;
    for (int o : offs)
        f.push_back({o, 2});
    return f;
}
// Eight-byte fields are reversed as one unit, so they can't be written as two w32 entries: that
// would leave the halves in the wrong order.
Fields w64(std::initializer_list<int> offs)
{
    Fields f;
    for (int o : offs)
        f.push_back({o, 8});
    return f;
}

// For queries that take device, request, results and one more argument. The verbose argument of
// Call is dropped here, so these queries learn of it only through the request's own verbose field.
#define Q4(fn) [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, int) { return fn(d, p, r, 0x77); }
// For queries with a context argument in second place, passed as null; the first test checks that
// the engine then gets null as well. This is the one wrapper that hands the verbose argument on.
#define C5(fn)                                                                                                   \
    [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, int v) { return fn(d, nullptr, p, r, v); }
// For queries with three arguments. As with Q4, the request's verbose field is their only way to
// be told to trace.
#define C3(fn) [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, int) { return fn(d, p, r); }
// With a selection block of the caller (32 bytes, the 16-byte queries read the first half).
#define QB(fn)                                                                                                   \
    [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, int) {                                     \
        unsigned char block[32] = {};                                                                            \
        return fn(d, p, block, r, 0x77);                                                                         \
    }

// Builds the table afresh on each call. The range-for loops bind to the returned vector directly,
// which keeps it alive until the loop ends, so references to its rows are good only inside the
// loop.
std::vector<Row> rows()
{
    // Expected result for records that are handed back byte for byte. Such rows still run through
    // the conversion tests, where they prove that nothing is swapped, but the record-count and
    // stride tests skip them.
    const Fields none;
    // Two runs of 24 words, at 4 to 99 and at 104 to 199. The four bytes between them, 100 to 103,
    // belong to no field and must stay as sent.
    Fields codes00 = w16({2}) + steps(4, 24, 4, 4) + steps(104, 24, 4, 4);
    // After the word at 0 and a 16-byte head come 64 blocks of 32 bytes, of which just the first
    // four words are converted. 16 + 64 * 32 gives the record size of 2064 used in the row.
    Fields env09f1 = w32({0});
    for (int k = 0; k < 64; ++k)
        env09f1 = env09f1 + steps(16 + 32 * k, 4, 4, 4);
    // Same block layout as format 1 with 128 blocks, hence 16 + 128 * 32 = 4112 bytes.
    Fields env09f2 = w32({0});
    for (int k = 0; k < 128; ++k)
        env09f2 = env09f2 + steps(16 + 32 * k, 4, 4, 4);
    // Two adjacent words in each of eight blocks that lie 144 bytes apart. The last pair starts at
    // 344 + 7 * 144 = 1352 and ends at 1360, exactly the record size.
    Fields gige;
    for (int p = 0; p < 8; ++p)
        gige = gige + w32({344 + 144 * p, 348 + 144 * p});
    // Some queries appear more than once because their field list depends on the sub-format:
    // PSCzelmemory_9207_11 converts nine words from offset 0 in format 1, but a mix of words and
    // halfwords from offset 16 in format 0.
    return {
        // system and code records
        {"PSCsyscodes", C5(PSCsyscodes), 0x0102, 0, 0, 0, 0, kComplex, codes00, 204, true, kByFlag, false},
        {"PSCsyscodes_2", Q4(PSCsyscodes_2), 0x0102, 2, 0, 2, 0, kComplex,
         [] {
             Fields f = w16({2});
             // Ten groups of 32 bytes from offset 8 with seven words each; the eighth word of a
             // group stays raw. The last group ends at 8 + 10 * 32 = 328, the record size.
             for (int g = 0; g < 10; ++g)
                 f = f + steps(8 + 32 * g, 7, 4, 4);
             return f;
         }(),
         328, true, kByFlag, false},
        {"PSCsyscindx", C5(PSCsyscindx), 0x0100, 1, 0, 1, 0, kComplex, w16({0}) + w32({4}), 8, true, kByFlag, false},
        {"PSCsysmemdb", C3(PSCsysmemdb), 0x0104, 2, 0, 2, 0, kComplex, w16({2, 6, 10}) + steps(16, 10, 4, 4), 56, true,
         kByFlag, false},
        {"PSCpatchmap", C5(PSCpatchmap), 0x0139, 3, 0, 3, 0, kComplex, none, 16, true, kByFlag, false},
        {"PSCepmcodes", C3(PSCepmcodes), 0x0133, 3, 0, 3, 0, kComplex, steps(8, 35, 4, 4), 148, false, kByFlag, false},
        {"PSCsyrentble2", C3(PSCsyrentble2), 0x0151, 3, 0, 3, 0, kComplex, none, 8, true, kByFlag, false},
        {"PSCtarvikchk", C3(PSCtarvikchk), 0x0194, 4, 0, 7, 0, kComplex, none, 8, true, kByFlag, false},
        {"PSCsysrdvpd", C3(PSCsysrdvpd), 0x017C, 1, 0, 1, 0, kComplex, w32({0, 4, 12}) + w16({10}), 16, true, kByFlag,
         false},
        // directors and ports
        {"PSCdircnfig", C5(PSCdircnfig), 0x010F, 3, 0, 3, 0, kComplex, w16({4, 12}), 16, true, kByFlag, false},
        {"PSC_DirInfo_9202_02", Q4(PSC_DirInfo_9202_02), 0x9202, 2, 2, 9, 2, kTm9200,
         w16({0, 18}) + w32({8, 32, 36, 44, 48}), 64, false, kByFlag, false},
        {"PSCdaportspd_9202_01", Q4(PSCdaportspd_9202_01), 0x9202, 1, 0, 9, 0, kTm9200, w16({0}), 4, false, kByFlag,
         false},
        {"PSClightcard_9201_30", Q4(PSClightcard_9201_30), 0x9201, 0x30, 0, 9, 0, kTm9200,
         w32({0, 4}) + w16({8, 10}), 12, true, kByFlag, false},
        {"PSCssidinfo_9201_10", Q4(PSCssidinfo_9201_10), 0x9201, 0x10, 0, 9, 0, kTm9200, w16({0}), 2, true, kByFlag,
         false},
        {"PSCxcvrinfo", C5(PSCxcvrinfo), 0x015A, 3, 0, 3, 0, kComplex, none, 16, true, kByFlag, false},
        {"PSCfcnamesv", C3(PSCfcnamesv), 0x013F, 2, 0, 2, 0, kComplex, w16({0}) + w32({12, 76}), 136, true, kByFlag,
         false},
        {"PSCfabricinfo", C3(PSCfabricinfo), 0x0185, 3, 0, 3, 0, kComplex, w64({8}) + w32({16}), 20, true, kDataOnly,
         false},
        {"PSClchinfo", C3(PSClchinfo), 0x0183, 1, 0, 1, 0, kComplex, w64({8}) + w32({80}), 84, false, kDataOnly, true},
        {"PSCiscsi", C3(PSCiscsi), 0x0196, 3, 0, 3, 0, kComplex, w16({0, 2, 348, 350}), 352, true, kByFlag, false},
        // configuration records
        {"PSCconfigmgmt_923B_01", Q4(PSCconfigmgmt_923B_01), 0x923B, 0x01, 0, 9, 0, kTm9200, w32({0}) + w16({4}), 6,
         true, kByFlag, false},
        {"PSCconfigmgmt_923B_10", Q4(PSCconfigmgmt_923B_10), 0x923B, 0x10, 0, 9, 0, kTm9200,
         w32({0}) + w16({4, 6}) + steps(8, 256, 4, 4), 1032, true, kByFlag, false},
        {"PSCconfigmgmt_923B_20", Q4(PSCconfigmgmt_923B_20), 0x923B, 0x20, 1, 9, 0, kTm9200,
         steps(0, 128, 4, 4) + w32({512}), 516, true, kByFlag, false},
        {"PSCconfigmgmt_923B_30", Q4(PSCconfigmgmt_923B_30), 0x923B, 0x30, 0, 9, 0, kTm9200, w16({0, 2}), 4, true,
         kByFlag, false},
        {"PSCconfigmgmt_923B_31", Q4(PSCconfigmgmt_923B_31), 0x923B, 0x31, 0, 9, 0, kTm9200, w32({0}), 4, true,
         kByFlag, false},
        {"PSCconfigmgmt_923B_32", Q4(PSCconfigmgmt_923B_32), 0x923B, 0x32, 0, 9, 0, kTm9200, none, 8, true, kByFlag,
         false},
        {"PSCquickcnfg_923C_01", Q4(PSCquickcnfg_923C_01), 0x923C, 0x01, 0, 9, 0, kTm9200, w16({2}) + w32({4}), 8, true,
         kByFlag, false},
        // network and IP security
        {"PSCipsecurity_9235_01", Q4(PSCipsecurity_9235_01), 0x9235, 0x01, 0, 9, 0, kTm9200,
         steps(0, 128, 4, 4) + w16({512}), 514, true, kByFlag, false},
        {"PSCipsecurity_9235_03", QB(PSCipsecurity_9235_03), 0x9235, 0x03, 0, 9, 0, kTm9200,
         w32({0, 4}) + steps(32, 11, 4, 4) + w32({84, 88, 92}), 96, true, kByFlag, false},
        {"PSCipsecurity_9235_04", QB(PSCipsecurity_9235_04), 0x9235, 0x04, 0, 9, 0, kTm9200,
         w32({0, 4}) + steps(32, 8, 4, 4), 64, true, kByFlag, false},
        {"PSCipsecurity_9235_05", QB(PSCipsecurity_9235_05), 0x9235, 0x05, 0, 9, 0, kTm9200,
         w32({0, 4}) + steps(32, 12, 4, 4), 80, true, kByFlag, false},
        {"PSCipsecurity_9235_08", QB(PSCipsecurity_9235_08), 0x9235, 0x08, 0, 9, 0, kTm9200,
         w32({0, 4}) + steps(32, 8, 4, 4), 64, true, kByFlag, false},
        {"PSCipsecurity_9235_09", QB(PSCipsecurity_9235_09), 0x9235, 0x09, 0, 9, 0, kTm9200,
         w32({0, 4, 8, 32, 36, 64, 68, 72, 76}) + steps(80, 18, 4, 4), 152, true, kByFlag, false},
        {"PSCipsecurity_9235_0A", QB(PSCipsecurity_9235_0A), 0x9235, 0x0A, 0, 9, 0, kTm9200,
         w32({0, 4, 8, 12, 32, 36}) + steps(64, 51, 4, 4), 268, true, kByFlag, false},
        {"PSCnetcompressioninfo_9235_24",
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r, int) {
             // Written out instead of using QB because this query takes the results before the
             // block, and its block is 16 bytes long.
             unsigned char block[16] = {};
             return PSCnetcompressioninfo_9235_24(d, p, r, block, 0x77);
         },
         0x9235, 0x24, 0, 9, 0, kTm9200, w32({0}) + w64({16, 24, 32, 40}), 48, true, kByFlag, false},
        {"PSCipsecurity_9235_06", Q4(PSCipsecurity_9235_06), 0x9235, 0x06, 0, 9, 0, kTm9200, steps(0, 18, 4, 4), 72,
         true, kByFlag, false},
        {"PSCipsecurity_9235_07", Q4(PSCipsecurity_9235_07), 0x9235, 0x07, 0, 9, 0, kTm9200, steps(0, 30, 4, 4), 120,
         true, kByFlag, false},
        {"PSCipsecurity_9235_0B", Q4(PSCipsecurity_9235_0B), 0x9235, 0x0B, 0, 9, 0, kTm9200, w32({0, 4}), 8, false,
         kByFlag, false},
        {"PSCipconninfo_9235_20", Q4(PSCipconninfo_9235_20), 0x9235, 0x20, 0, 9, 0, kTm9200,
         w16({32, 34}) + steps(36, 9, 4, 4), 72, true, kByFlag, false},
        {"PSCvqlspeedlimit_9235_22", Q4(PSCvqlspeedlimit_9235_22), 0x9235, 0x22, 0, 9, 0, kTm9200, w16({0}), 2, true,
         kByFlag, false},
        {"PSCspeedlimitgrpsinfo_9235_25", Q4(PSCspeedlimitgrpsinfo_9235_25), 0x9235, 0x25, 0, 9, 0, kTm9200,
         w16({4, 6}), 8, true, kByFlag, false},
        {"PSCgigeconfig_9235_26", Q4(PSCgigeconfig_9235_26), 0x9235, 0x26, 0, 9, 0, kTm9200, gige, 1360, true, kByFlag,
         true},
        // cache partitions
        {"PSCcpgetconfig_9238_01", Q4(PSCcpgetconfig_9238_01), 0x9238, 0x01, 6, 9, 0, kTm9200,
         w16({32, 34, 36, 38, 40}) + w32({44, 48, 52}), 56, true, kByFlag, false},
        {"PSCcpgetusage_9238_02", Q4(PSCcpgetusage_9238_02), 0x9238, 0x02, 5, 9, 0, kTm9200,
         w16({32, 34, 36, 38, 40}) + w32({44, 48, 52}) + steps(68, 7, 4, 4), 96, true, kByFlag, false},
        {"PSCcpgetpartition_9238_03", Q4(PSCcpgetpartition_9238_03), 0x9238, 0x03, 4, 9, 0, kTm9200,
         w32({0, 4, 8, 12}), 16, true, kByFlag, false},
        {"PSCcpgetpartition_9238_03_05", Q4(PSCcpgetpartition_9238_03_05), 0x9238, 0x03, 5, 9, 0, kTm9200,
         w32({0, 4, 8, 12, 16}), 20, true, kByFlag, false},
        {"PSCcpgetstats_9238_04", Q4(PSCcpgetstats_9238_04), 0x9238, 0x04, 7, 9, 0, kTm9200, steps(0, 29, 8, 8), 272,
         true, kByFlag, false},
        {"PSCcpgeneralconfig_9238_05", Q4(PSCcpgeneralconfig_9238_05), 0x9238, 0x05, 7, 9, 0, kTm9200,
         steps(0, 6, 4, 4) + steps(416, 7, 4, 4), 444, false, kByFlag, true},
        {"PSCcpgetdevices_9238_06", Q4(PSCcpgetdevices_9238_06), 0x9238, 0x06, 4, 9, 0, kTm9200, w32({0, 4}), 8, true,
         kByFlag, false},
        {"PSCcpgetinternal_9238_07", Q4(PSCcpgetinternal_9238_07), 0x9238, 0x07, 1, 9, 0, kTm9200,
         w16({4, 6, 8, 10}) + w32({12, 16, 20}), 24, false, kByFlag, true},
        {"PSCcpgetruntime_9238_08", Q4(PSCcpgetruntime_9238_08), 0x9238, 0x08, 1, 9, 0, kTm9200, w32({0, 4, 8}), 12,
         false, kByFlag, true},
        // array memory and environment
#if ZUB_EARLIER_LEVEL // the earlier name, and its conversion on 0 only
        {"PSCsysmemdb_9207_01", Q4(PSCsysmemdb_9207_01), 0x9207, 0x01, 0, 9, 0, kTm9200, w64({16, 24}), 32, false,
         kByFlag, false},
#else
        {"PSCzelmemory_9207_01", Q4(PSCzelmemory_9207_01), 0x9207, 0x01, 0, 9, 0, kTm9200, none, 32, true, kByFlag,
         false},
#endif
        {"PSCzelmemory_9207_02", Q4(PSCzelmemory_9207_02), 0x9207, 0x02, 0, 9, 0, kTm9200, w32({8, 12}), 16, true,
         kByFlag, false},
        {"PSCzelmemory_9207_03", Q4(PSCzelmemory_9207_03), 0x9207, 0x03, 0, 9, 0, kTm9200, w32({0, 4}), 8, true,
         kByFlag, false},
        {"PSCzelmemory_9207_04", Q4(PSCzelmemory_9207_04), 0x9207, 0x04, 0, 9, 0, kTm9200, steps(16, 16, 4, 4), 80,
         true, kByFlag, false},
        {"PSCzelmemory_9207_10", Q4(PSCzelmemory_9207_10), 0x9207, 0x10, 0, 9, 0, kTm9200, w32({16, 20, 24, 28}), 32,
         true, kByFlag, false},
        {"PSCzelmemory_9207_11", Q4(PSCzelmemory_9207_11), 0x9207, 0x11, 1, 9, 1, kTm9200, steps(0, 9, 4, 4), 48, true,
         kByFlag, false},
        {"PSCzelmemory_9207_12", Q4(PSCzelmemory_9207_12), 0x9207, 0x12, 0, 9, 0, kTm9200, steps(0, 8, 4, 4), 32, true,
         kByFlag, false},
        {"PSCzelmemory_9207_13", Q4(PSCzelmemory_9207_13), 0x9207, 0x13, 0, 9, 0, kTm9200, w32({16, 20, 24, 28}), 32,
         true, kByFlag, false},
        {"PSCzelmemory_9207_20", Q4(PSCzelmemory_9207_20), 0x9207, 0x20, 0, 9, 0, kTm9200, steps(0, 11, 4, 4), 44, true,
         kByFlag, false},
        {"PSCenvdata_920D_01", Q4(PSCenvdata_920D_01), 0x920D, 0x01, 0, 9, 0, kTm9200, steps(0, 256, 4, 4), 1024, true,
         kByFlag, false},
        {"PSCenvdata_920D_09", Q4(PSCenvdata_920D_09), 0x920D, 0x09, 1, 9, 1, kTm9200, env09f1, 2064, true, kByFlag,
         false},
        {"PSCenvdata_920D_09", Q4(PSCenvdata_920D_09), 0x920D, 0x09, 2, 9, 2, kTm9200, env09f2, 4112, true, kByFlag,
         false},
        {"PSCenvdata_920D_09", Q4(PSCenvdata_920D_09), 0x920D, 0x09, 0, 9, 0, kTm9200, w32({0}) + steps(16, 64, 4, 20),
         1296, true, kByFlag, false},
        {"PSCenvdata_920D_09", Q4(PSCenvdata_920D_09), 0x920D, 0x09, 3, 9, 3, kTm9200, none, 64, true, kByFlag, false},
        {"PSCzelmemory_9207_11", Q4(PSCzelmemory_9207_11), 0x9207, 0x11, 0, 9, 0, kTm9200,
         w32({16, 20, 24}) + w16({28, 30}) + w32({32, 36, 40, 44}), 48, true, kByFlag, false},
        {"PSC_DirInfo_9202_02", Q4(PSC_DirInfo_9202_02), 0x9202, 2, 4, 9, 4, kTm9200, w16({0, 18}) + w32({8, 24, 28}),
         32, false, kByFlag, false},
        {"PSC_DirInfo_9202_02", Q4(PSC_DirInfo_9202_02), 0x9202, 2, 5, 9, 5, kTm9200, none, 64, false, kByFlag, false},
        {"PSCenvdata_920D_11", Q4(PSCenvdata_920D_11), 0x920D, 0x11, 0, 9, 0, kTm9200, w64({8}), 16, true, kByFlag,
         false},
        {"PSCenvdata_920D_12", Q4(PSCenvdata_920D_12), 0x920D, 0x12, 0, 9, 0, kTm9200, w64({8}) + w32({32}), 36, true,
         kByFlag, false},
        {"PSCenvdata_920D_13", Q4(PSCenvdata_920D_13), 0x920D, 0x13, 0, 9, 0, kTm9200, w64({8}) + w32({32}), 36, true,
         kByFlag, false},
        {"PSCenvdata_920D_37", Q4(PSCenvdata_920D_37), 0x920D, 0x37, 0, 9, 0, kTm9200, w16({4, 6}), 8, true, kByFlag,
         false},
        {"PSCenvdata_920D_40", Q4(PSCenvdata_920D_40), 0x920D, 0x40, 0, 9, 0, kTm9200, none, 8, true, kByFlag, false},
        // ping and diagnostic records
        {"PSCpingtabl", C5(PSCpingtabl), 0x013E, 1, 0, 1, 0, kComplex, w32({0, 8, 12, 272, 276}), 280, true, kByFlag,
         false},
        {"PSCpingtabl_2", C3(PSCpingtabl_2), 0x013E, 0, 0, 0, 0, kComplex, w32({0, 4, 8, 24, 28}), 32, true, kByFlag,
         false},
        {"PSClogsquery", C3(PSClogsquery), 0x018B, 3, 4, 3, 4, kComplex, w32({0, 8, 12}) + w16({16}), 18, true,
         kByFlag, false},
        {"PSCzelerrors", Q4(PSCzelerrors), 0x018A, 1, 0, 1, 0, kComplex, w16({2, 10}) + w32({4, 12}), 16, true, kByFlag,
         false},
        {"PSCsysercrd", C5(PSCsysercrd), 0x010C, 3, 0, 3, 0, kComplex, w16({22}) + w32({24}), 28, true, kByFlag, false},
        {"PSCsyserptr", C5(PSCsyserptr), 0x010B, 3, 0, 3, 0, kComplex, w32({0}) + w16({4, 6}), 8, true, kByFlag, false},
        {"PSCsardruns", C5(PSCsardruns), 0x0120, 3, 0, 3, 0, kComplex, none, 8, true, kByFlag, false},
        {"PSCnlruquery", C3(PSCnlruquery), 0x01A7, 3, 0, 3, 0, kComplex, w16({8}) + w32({12}), 16, true, kByFlag,
         false},
    };
}

// The row of PSCnlruquery expects this very code to be sent. The other rows expect a different
// one, so for them a pass proves that the query put its own code over the caller's.
constexpr uint16_t kCallerCode = 0x01A7; // what a caller-coded query keeps

// Device, request and results come from the base fixture and are shared by all rows of a test, so
// each loop has to reset what an earlier row may have changed.
class SysSweep : public CmdTest {
protected:
    void request_for(const Row &row)
    {
        // Clears the flags too. Without it, use_ext_data_buff_f or verbose set for one row would
        // still be on in the next.
        std::memset(&p_, 0, sizeof p_);
        p_.syscall_id = kCallerCode;
        p_.sys_f6_sub_command = static_cast<unsigned char>(row.caller_sub);
        p_.sys_f6_sub_format = static_cast<unsigned char>(row.caller_fmt);
        p_.entry_count = 12;
    }
    // Two records of distinct bytes, in the data area or the external buffer.
    Reply two_records(const Row &row, int rc, bool to_ext)
    {
        Reply a;
        a.rc = rc;
        // The two seeds make the records differ, so a query that converts the wrong one is
        // noticed. expect_records and the external-buffer test rebuild the same bytes from 3 and
        // 101, so the seeds must change in all three places together.
        a.recs = {pattern(row.size, 3), pattern(row.size, 101)};
        a.to_ext = to_ext;
        return a;
    }
    // Compares whole records, not just the listed fields, so an extra conversion fails as surely
    // as a missing one. The area must hold at least two records of row.size bytes.
    void expect_records(const Row &row, const unsigned char *area, bool converted)
    {
        const bytes r0 = pattern(row.size, 3), r1 = pattern(row.size, 101);
        // The namespace is needed: the bool parameter named converted hides the function of the
        // same name.
        const bytes want0 = converted ? cmdtest::converted(r0, row.fields) : r0;
        const bytes want1 = converted && !row.first_only ? cmdtest::converted(r1, row.fields) : r1;
        EXPECT_EQ(bytes(area, area + row.size), want0);
        EXPECT_EQ(bytes(area + row.size, area + 2 * row.size), want1);
    }
};

TEST_F(SysSweep, SendsItsCodeSubOrderAndFormatThroughItsEngine)
{
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        request_for(row);
        EngineProbe e;
        EXPECT_EQ(row.call(dev_.get(), &p_, r_.get(), 0), 0);
        // ASSERT rather than EXPECT, since the next line reads calls[0] and would run past an
        // empty list if nothing was sent.
        ASSERT_EQ(e.calls.size(), 1u);
        const SentCall &c = e.calls[0];
        EXPECT_EQ(c.engine, row.engine);
        EXPECT_EQ(c.p.syscall_id, row.code);
        EXPECT_EQ(c.p.sys_f6_sub_command, row.sub);
        EXPECT_EQ(c.p.sys_f6_sub_format, row.fmt);
        if (row.engine == kComplex) {
            EXPECT_EQ(c.second, nullptr); // no context given, none handed on
        }
    }
}

TEST_F(SysSweep, ConvertsExactlyTheListedFieldsOnSuccessAndOnMore)
{
    for (const auto &row : rows()) {
        for (int rc : {0, -8}) {
            SCOPED_TRACE(std::string(row.label) + " rc " + std::to_string(rc));
            request_for(row);
            // A fresh block for each pass, so that bytes converted for an earlier row or return
            // code cannot be mistaken for this one's.
            r_ = new_results();
            EngineProbe e;
            // The scripted reply is keyed by the sub-order as sent, not by the one the caller put
            // in. For PSCtarvikchk that is 4 although the request starts out with 7.
            e.script(row.engine, row.code, static_cast<uint8_t>(row.sub), {two_records(row, rc, false)});
            EXPECT_EQ(row.call(dev_.get(), &p_, r_.get(), 0), rc);
            // On 0 the fields must be converted in each case; on -8 only where the row says so.
            // PSCepmcodes, for example, must return the raw pattern on -8.
            expect_records(row, r_->data, rc == 0 || row.on_more);
        }
    }
}

TEST_F(SysSweep, ExternalBufferIsConvertedAndDataAreaLeftUnlessDataAreaOnly)
{
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        request_for(row);
        p_.use_ext_data_buff_f = 1;
        r_ = new_results();
        // The 64 bytes beyond the two records make the buffer larger than the reply, so this test
        // stays clear of the size limit that the next one is about.
        std::vector<unsigned char> ext(2 * row.size + 64, 0);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        const bool data_only = row.area == kDataOnly;
        if (data_only) {
            // The array wrote into the data area; the external buffer stays as it was.
            const bytes r0 = pattern(row.size, 3), r1 = pattern(row.size, 101);
            // Filling the external buffer with the same raw records gives a wrong conversion
            // something to change. On zeroed bytes a byte swap would leave no trace and the check
            // below would pass regardless.
            std::memcpy(ext.data(), r0.data(), r0.size());
            std::memcpy(ext.data() + row.size, r1.data(), r1.size());
        }
        EngineProbe e;
        e.script(row.engine, row.code, static_cast<uint8_t>(row.sub), {two_records(row, 0, !data_only)});
        EXPECT_EQ(row.call(dev_.get(), &p_, r_.get(), 0), 0);
        if (data_only) {
            expect_records(row, r_->data, true);
            expect_records(row, ext.data(), false);
        } else {
            expect_records(row, ext.data(), true);
            // Counts the zero bytes of the whole data area: one stray byte written there makes the
            // count fall short. It depends on the block starting out zeroed.
            EXPECT_EQ(std::count(r_->data, r_->data + sizeof r_->data, 0), static_cast<long>(sizeof r_->data));
        }
    }
}

TEST_F(SysSweep, ReplyClaimingMoreRecordsThanFitAnswers109AndKeepsTheConvertedOnes)
{
    for (const auto &row : rows()) {
        // Without fields there is no conversion to run out of room, and a first-only query stops
        // before the missing record. Data-only rows convert in the data area, which this small
        // external buffer does not bound.
        if (row.fields.empty() || row.first_only || row.area == kDataOnly)
            continue;
        SCOPED_TRACE(row.label);
        request_for(row);
        p_.use_ext_data_buff_f = 1;
        r_ = new_results();
        // Exactly two records with no slack, so the claimed third would start at the very end of
        // the buffer. With 204-byte records the buffer ends at 408, and record three would need
        // bytes 408 to 611.
        std::vector<unsigned char> ext(2 * row.size, 0);
        r_->ext_data_buffer = ext.data();
        r_->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        Reply a = two_records(row, 0, true);
        a.records = 3; // one record more than arrived
        EngineProbe e;
        e.script(row.engine, row.code, static_cast<uint8_t>(row.sub), {a});
        // The error is reported after the records that do fit have been converted, so a caller who
        // gets -109 finds those two in host order.
        EXPECT_EQ(row.call(dev_.get(), &p_, r_.get(), 0), -109);
        expect_records(row, ext.data(), true);
    }
}

TEST_F(SysSweep, StrideBelowTheLayoutConvertsNothing)
{
    for (const auto &row : rows()) {
        // The comparison is on the code alone, so it takes all the 0x9238 rows out of this test,
        // whatever their sub-order.
        if (row.fields.empty() || row.first_only || row.code == 0x9238) // 0x9238/04 steps by a fixed stride
            continue;
        SCOPED_TRACE(row.label);
        request_for(row);
        r_ = new_results();
        Reply a = two_records(row, 0, false);
        int end = 0;
        // Finds where the furthest field ends, in whatever order the list is written. For
        // PSCsyscodes that is 196 + 4 = 200, so the reply claims a stride of 199, one byte too
        // short for the layout.
        for (auto [off, w] : row.fields)
            end = std::max(end, off + w);
        a.stride = end - 1;
        EngineProbe e;
        e.script(row.engine, row.code, static_cast<uint8_t>(row.sub), {a});
        // The return code is left unchecked; what matters here is that both records come back raw.
        row.call(dev_.get(), &p_, r_.get(), 0);
        expect_records(row, r_->data, false);
    }
}

TEST_F(SysSweep, HookedQueriesAnswer114WithNothingSent)
{
    const char *none[] = {nullptr};
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        request_for(row);
        EngineProbe e;
        // Declared outside the block below so that the result and the trace outlive the capture
        // and the hook, which are both gone before anything is checked.
        std::string text;
        int rc;
        {
            Capture cap(ZUB_DBG_ALL);
            HookArmed hook(none);
            rc = row.call(dev_.get(), &p_, r_.get(), 0);
            text = cap.text();
        }
        EXPECT_EQ(rc, -114);
        EXPECT_TRUE(e.calls.empty());
        // The newline in the pattern matters: without it, "Enter: PSCsyscodes" would also be found
        // in the trace of PSCsyscodes_2.
        EXPECT_TRUE(has(text, std::string("Enter: ") + row.label + "\n")) << text;
    }
}

TEST_F(SysSweep, VerboseRaisesTheSysTraceBit)
{
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        request_for(row);
        p_.verbose = 1;
        // Cleared for each row because the session is shared; otherwise the bit raised by one
        // query would make all later rows pass.
        get_zub_session(0)->verbosity = 0;
        EngineProbe e;
        // Both ways of asking are set, the request field and the argument, because only the C5
        // queries receive the argument.
        row.call(dev_.get(), &p_, r_.get(), 1);
        EXPECT_EQ(get_zub_session(0)->verbosity & 0x40u, 0x40u);
    }
}

TEST_F(SysSweep, NullBlocksAnswer12Or105WithNothingSent)
{
    // These three answer a null request with -105 instead of -12. For them the null-results and
    // null-device calls below are left out.
    const std::vector<std::string> null_request_105 = {"PSCspeedlimitgrpsinfo_9235_25", "PSCgigeconfig_9235_26",
                                                       "PSCnetcompressioninfo_9235_24"};
    // Queries for which no answer to a null device is expected here, so the test does not make
    // that call.
    const std::vector<std::string> device_unchecked = {"PSCepmcodes", "PSCsyrentble2", "PSCpingtabl_2"};
    for (const auto &row : rows()) {
        SCOPED_TRACE(row.label);
        request_for(row);
        EngineProbe e;
        const bool is105 =
            std::find(null_request_105.begin(), null_request_105.end(), row.label) != null_request_105.end();
        EXPECT_EQ(row.call(dev_.get(), nullptr, r_.get(), 0), is105 ? -105 : -12);
        if (!is105) {
            EXPECT_EQ(row.call(dev_.get(), &p_, nullptr, 0), -12);
        }
        if (std::find(device_unchecked.begin(), device_unchecked.end(), row.label) == device_unchecked.end() &&
            !is105) {
            EXPECT_EQ(row.call(nullptr, &p_, r_.get(), 0), -12);
        }
        // The probe lives for the whole row, so this covers each of the calls made above, not just
        // the last.
        EXPECT_TRUE(e.calls.empty());
    }
}

} // namespace
