// Standard INQUIRY data and VPD pages through the family decoders. The input is a list of pieces
// (a 16-bit length, then the bytes): the first is the standard INQUIRY data, each further one a
// whole VPD page (its byte 1 is the page code). A disk model in process answers with them; the
// device is opened, inquired and decoded twice (a second decode must answer as the first and leave
// the record's plain fields as the first did), and
// every page 0x83 is walked by the designator reader, which must stay inside the page.

#include <cstddef>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub.h"
#include "zub/zub_scsi.h"
#include "zub/zub_vendor.h"

namespace {

const char *const kPath = "/dev/rdsk/c3t0d0s2";

void walk_83(const std::vector<uint8_t> &page)
{
    // an exact copy, so that a read past the received bytes is seen
    std::unique_ptr<unsigned char[]> p(new unsigned char[page.empty() ? 1 : page.size()]);
    if (!page.empty())
        std::memcpy(p.get(), page.data(), page.size());
    size_t pos = 0;
    ZUB_VPD83_DESIGNATOR d;
    for (int i = 0; i < 1024 && ZUB_vpd83_next(p.get(), page.size(), &pos, &d); i++) {
        FUZZ_CHECK(d.id >= p.get() + 4 && d.id + d.length <= p.get() + page.size());
        FUZZ_CHECK(pos <= page.size());
    }
    for (int assoc = 0; assoc < 3; assoc++)
        for (int type = 0; type < 2; type++)
            if (ZUB_vpd83_find(p.get(), page.size(), assoc, type, &d))
                FUZZ_CHECK(d.id + d.length <= p.get() + page.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const std::string root = fuzz::make_host_root();
    fuzz::write_commands(root, "{\"commands\": []}");
    fuzz::use_host(root);
    plat_vclock_install(0);   // retries and sleeps of the decoders cost no time
    fuzz::start_zub();
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t flags = in.u8();
    const std::vector<uint8_t> inquiry = in.piece();
    std::vector<std::vector<uint8_t>> pages;
    while (in.left() > 0 && pages.size() < 16) {
        std::vector<uint8_t> p = in.piece();
        if (p.size() >= 2)
            pages.push_back(p);
    }
    (void)ZUB_inq_family(inquiry.data(), inquiry.size());
    for (const auto &p : pages)
        walk_83(p);

    simcore::SimDevice sim(simcore::make_raw_disk(inquiry, pages, 2048, 512));
    FUZZ_CHECK(plat_attach_device(kPath, simcore::SimDevice::plat_fn, &sim) == 0);
    T_ZUB_DEVICE *dev = eXopenRawDevice(kPath, 0, nullptr, 0);
    if (dev != nullptr) {
        t_zub_open_options o;
        std::memset(&o, 0, sizeof o);
        o.get_extdata = 1;
        o.skip_readcap = (flags & 1) != 0;
        o.read_dovanti = (flags & 2) != 0;
        ZUB_open_device(dev, &o);
        const int first = ZUB_decode_vendor_data(dev, &o);
        // the record up to its first pointer: the fields a decode sets, as they came out first
        constexpr size_t kPlain = offsetof(T_ZUB_DEVICE, identifier);
        std::vector<unsigned char> after_first(reinterpret_cast<unsigned char *>(dev),
                                               reinterpret_cast<unsigned char *>(dev) + kPlain);
        const int second = ZUB_decode_vendor_data(dev, &o);
        FUZZ_CHECK(first == second);
        const unsigned char *now = reinterpret_cast<unsigned char *>(dev);
        for (size_t i = 0; i < kPlain; i++)
            if (now[i] != after_first[i]) {
                std::fprintf(stderr, "second decode changed byte %zu of the device record\n", i);
                FUZZ_CHECK(now[i] == after_first[i]);
            }
        closeRawDevice(dev, nullptr, 0);
    }
    plat_detach_device(kPath);
    return 0;
}
