// tvbuf_bench - the submit buffer's costs.
//
// Appends/N: N records of 8 bytes (type 26) appended one by one to one
// buffer; every append walks the codes and bodies before it and moves the
// bodies two bytes up, so the whole run grows with N squared. Reported per
// run and per append (items).
// ChangeList/1MB: a converted result of about 1 MB of mixed fixed records
// (host order) made into a change list and freed.
// Convert/1MB: the same result, big-endian, converted as a
// configuration-change result (format 14). Figures only.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "zub/zub.h"
#include "zub/zub_endian.h"
#include "zub/zub_session.h"
#include "zub/zub_tarvik.h"

namespace {

void init_once()
{
    static bool done = false;
    if (!done) {
        p_ZUB_init(0, 0, ZUB_VERSION_WORD, "tvbuf_bench", "bench", "today");
        done = true;
    }
}

void Appends(benchmark::State &state)
{
    init_once();
    const int n = int(state.range(0));
    std::vector<uint8_t> buf(36 + size_t(n) * 10);
    const uint8_t rec[8] = {0, 1, 0, 2, 0, 0, 0, 3};
    for (auto _ : state) {
        zubtv_MakeEmptyBuff(buf.data());
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(
                zubtv_make_config_change_buffer(buf.data(), unsigned(buf.size()), 26, rec, nullptr, 0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(Appends)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// About 1 MB of records of types 24 (24 bytes), 8 (56) and 26 (8), in
// the byte order asked for.
std::vector<uint8_t> result_of_1mb(bool big_endian)
{
    const uint16_t types[] = {24, 8, 26};
    const size_t sizes[] = {24, 56, 8};
    const uint32_t n = 1u << 15; // 32768 records: 65536 bytes of codes, ~960 KB of bodies
    std::vector<uint8_t> b(36);
    put_be16(b.data(), 0xACED);
    std::memcpy(b.data() + 4, "ZUBR", 4);
    put_be32(b.data() + 8, 1);
    auto put16 = [&](uint8_t *p, uint16_t v) {
        if (big_endian)
            put_be16(p, v);
        else
            std::memcpy(p, &v, 2);
    };
    auto put32 = [&](uint8_t *p, uint32_t v) {
        if (big_endian)
            put_be32(p, v);
        else
            std::memcpy(p, &v, 4);
    };
    put32(b.data() + 32, n);
    b.resize(36 + 2 * size_t(n));
    for (uint32_t i = 0; i < n; ++i)
        put16(b.data() + 36 + 2 * i, types[i % 3]);
    for (uint32_t i = 0; i < n; ++i)
        b.resize(b.size() + sizes[i % 3], uint8_t(i));
    return b;
}

void ChangeList(benchmark::State &state)
{
    init_once();
    const std::vector<uint8_t> b = result_of_1mb(false);
    for (auto _ : state) {
        int count = 0;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        benchmark::DoNotOptimize(zubtv_BuildChangeList(nullptr, b.data(), unsigned(b.size()), &count, &list, 0));
        zubtv_DeleteAllChangesList(list);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(b.size()));
}
BENCHMARK(ChangeList)->Name("ChangeList/1MB")->Unit(benchmark::kMillisecond);

void Convert(benchmark::State &state)
{
    init_once();
    const std::vector<uint8_t> big = result_of_1mb(true);
    std::vector<uint8_t> b;
    for (auto _ : state) {
        state.PauseTiming();
        b = big;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            zubtv_endian_size_status_buffer_rev3(b.data(), uint32_t(b.size()), 14, nullptr, 2000));
    }
    state.SetBytesProcessed(state.iterations() * int64_t(big.size()));
}
BENCHMARK(Convert)->Name("Convert/1MB")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
