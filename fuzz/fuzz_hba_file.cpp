// The external HBA file: the input is the file. What reads is written out by our writer and read
// again; the second reading must give the same adapters, so the writer's second file equals its
// first (the first may differ from the input: skipped lines, cut texts, blanks for tabs).
#include <string>

#include "fuzz_common.h"
#include "zub_hba_internal.h"

namespace {

std::string path(const char *name) { return fuzz::scratch_dir() + "/" + name; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in = path("hba_in");
    fuzz::write_file(in, data, size);
    zub::hba::Chain first;
    if (zub::hba::read_hba_file(in.c_str(), first) != 0)
        return 0;
    const std::string out1 = path("hba_out1");
    FUZZ_CHECK(zub::hba::write_hba_file(out1.c_str(), first.head()) == 0);

    zub::hba::Chain second;
    FUZZ_CHECK(zub::hba::read_hba_file(out1.c_str(), second) == 0);
    FUZZ_CHECK(second.count() == first.count());
    const std::string out2 = path("hba_out2");
    FUZZ_CHECK(zub::hba::write_hba_file(out2.c_str(), second.head()) == 0);
    const std::string a = fuzz::read_file(out1), b = fuzz::read_file(out2);
    if (a != b)
        std::fprintf(stderr, "first write:\n%s\nsecond write:\n%s\n", a.c_str(), b.c_str());
    FUZZ_CHECK(a == b);
    return 0;
}
