// The gatherers that read a table over several transfers into one record
// area, answered by an array whose record length changes between transfers:
// each stops with -109, and its reply describes only the records of the
// first length (a caller walking number_of_records x bytes_per_record stays
// inside what was written).
#include <functional>
#include <string>
#include <vector>

#include "cmd_test_util.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

struct Chunk {
    int rc;
    uint32_t records, length;
};

class StrideChange : public CmdTest {};

TEST_F(StrideChange, GatherersReportOnlyTheRecordsOfOneLength)
{
    using Call = std::function<int(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *)>;
    const struct Case {
        const char *name;
        Call call;
        std::vector<Chunk> chunks; // the transfers in turn; the last repeats
        uint32_t first_records;    // the records of 8 bytes gathered
    } cases[] = {
        {"PSCrdhosttrac_2_1",
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             p->sys_f6_sub_command = 2;
             p->sys_f6_sub_format = 1;
             p->entry_count = 100;
             return PSCrdhosttrac_2_1(d, p, r);
         },
         {{-8, 4, 8}, {0, 1, 40}},
         4},
        {"PSCdmspstats_all",
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             p->specified_director = 1;
             return PSCdmspstats_all(d, p, r);
         },
         {{0, 4, 8}, {0, 1, 40}},
         4},
        {"PSCsysstats",
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return PSCsysstats(d, nullptr, p, r, 0);
         },
         {{-8, 4, 8}, {-8, 1, 40}},
         4},
        {"PSCr5dvsinvld",
         [](T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) {
             return PSCr5dvsinvld(d, nullptr, p, r, 0);
         },
         {{-8, 4, 8}, {-8, 4, 8}, {-8, 1, 40}},
         4},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        std::memset(&p_, 0, sizeof p_);
        r_ = new_results();
        size_t call = 0;
        EngineProbe e;
        e.answer = [&](int, zub_syscall_parms *p, zub_syscall_results *r) {
            const Chunk &c = k.chunks[std::min(call++, k.chunks.size() - 1)];
            std::memset(r->data, 0, sizeof r->data);
            r->number_of_records = c.records;
            r->bytes_per_record = c.length;
            r->data_length = static_cast<uint16_t>(c.records * c.length);
            r->max_record_number = 100;
            r->first_record_number = p->start_entry + c.records;
            return c.rc;
        };
        EXPECT_EQ(k.call(dev_.get(), &p_, r_.get()), -109);
        EXPECT_EQ(r_->bytes_per_record, 8u);
        EXPECT_EQ(r_->number_of_records, k.first_records);
        EXPECT_LE(uint64_t{r_->number_of_records} * r_->bytes_per_record, r_->data_length);
    }
}

} // namespace
