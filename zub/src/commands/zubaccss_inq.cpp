/*
 * zubaccss_inq.cpp - a device's identity and capacity read from the array
 * by array commands instead of INQUIRY and READ CAPACITY, after the host's
 * base access has been checked.
 */
#include <cstring>

#include "qem/qem_mem.h"
#include "zub/zub_accss.h"
#include "zub/zub_host.h"
#include "zub/zub_spass.h"
#include "zub_internal.h"

namespace {

using zub::tracef;

constexpr uint64_t kError = ZUB_TRACE_ERROR_SYS;
constexpr int kNoCheckDatabase = -1017; // the array keeps no access-control database: go on without a value
constexpr int kBadData = ZUB_INTERNAL_ERROR;
constexpr int32_t kArrayBlock = 512;

// Where each read's converted record carries the device number (and, for
// the device information record, the fields taken over).
constexpr size_t kIdevNumber = 0, kIdevBlocks = 4, kIdevDirector = 8, kIdevPort = 10;
constexpr size_t kCnfigNumber = 0, kStateNumber = 0, kHoNumber = 0, kWhoamiNumber = 0;

uint16_t host16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t host32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The host's access identity as every command for the array carries it.
int scrambled_host_id(unsigned char id[12])
{
    int rc = ZUB_sys_unique_host_id(id, 0, 0);
    if (rc == 0)
        rc = ZUB_mash1(id, id, 12);
    if (rc == 0)
        rc = ZUB_mash3(id, id, 12);
    return rc;
}

struct Wipe {
    unsigned char *p;
    size_t n;
    ~Wipe() { std::memset(p, 0, n); }
};

// One read of the device's own record: 0 when it answered one record whose
// device number is the device's.
int read_one(T_ZUB_DEVICE *dev, const unsigned char id[12], uint32_t tag, const char *what, size_t number_at,
             bool wide_number, zub_syscall_results *r, int (*send)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *))
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    std::memset(r, 0, sizeof *r);
    std::memcpy(p.access_id, id, 12);
    p.access_tag = tag;
    p.start_entry = static_cast<uint32_t>(dev->zelm_dev_num);
    p.entry_count = 1;
    int rc = send(dev, &p, r);
    std::memset(p.access_id, 0, sizeof p.access_id);
    if (rc != 0) {
        tracef(kError, __FILE__, __LINE__, "ZUB_Inquiry_and_ReadCap_from_syscall: %s failed with return code: %d\n", what, rc);
        return rc;
    }
    const uint32_t number = wide_number ? host32(r->data + number_at) : host16(r->data + number_at);
    const uint32_t want = wide_number ? static_cast<uint32_t>(dev->zelm_dev_num)
                                      : static_cast<uint16_t>(dev->zelm_dev_num);
    if (r->number_of_records < 1 || number != want) {
        tracef(kError, __FILE__, __LINE__, "ZUB_Inquiry_and_ReadCap_from_syscall: %s answered no record of device %d\n",
               what, dev->zelm_dev_num);
        return kBadData;
    }
    return 0;
}

int idevinfo(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCidevinfo_9205_01(d, p, r, 0); }
int cnfig(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCdvscnfig(d, nullptr, p, r, 0); }
int state(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCdvsstate(d, nullptr, p, r, 0); }
int hocfig(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCdvhocfig(d, nullptr, p, r, 0); }
int whoami(T_ZUB_DEVICE *d, zub_syscall_parms *p, zub_syscall_results *r) { return PSCdvwhoami(d, nullptr, p, r, 0); }

} // namespace

extern "C" {

int ZUB_Inquiry_and_ReadCap_from_syscall(T_ZUB_DEVICE *dev)
{
    if (dev == nullptr)
        return ZUB_NULL_PARMS;
    return zub::framed("ZUB_Inquiry_and_ReadCap_from_syscall", __FILE__, __LINE__, [&]() -> int {
        unsigned char id[12];
        Wipe wipe{id, sizeof id};
        int rc = scrambled_host_id(id);
        if (rc != 0)
            return rc;

        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        std::memcpy(p.access_id, id, 12);
        char types[8] = {'B', 'A', 'S', 'E', 0, 0, 0, 0};
        T_ZUB_ADB_AUTH_CHECK check{};
        std::memcpy(check.access_id, id, 12);
        check.type_count = 1;
        check.access_types = types;
        check.kind = 1;
        T_ZUB_ADB_AUTH_RESULT answer{};
        rc = ZUB_CheckAccessAuthorization(dev, &p, &check, &answer);
        std::memset(p.access_id, 0, sizeof p.access_id);
        uint32_t tag = 0;
        if (rc == 0) {
            tag = answer.auth_value;
        } else if (rc != kNoCheckDatabase) {
            tracef(kError, __FILE__, __LINE__,
                   "ZUB_Inquiry_and_ReadCap_from_syscall: ZUB_CheckAccessAuthorization failed with return code: %d\n", rc);
            return rc;
        }

        auto *r = static_cast<zub_syscall_results *>(
            qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (r == nullptr)
            return ZUB_CALLOC_FAILURE;
        struct Release {
            void *p;
            ~Release() { qemFreeF(p, __FILE__, __LINE__); }
        } release{r};

        rc = read_one(dev, id, tag, "PSCidevinfo_9205_01", kIdevNumber, true, r, idevinfo);
        if (rc != 0)
            return rc;
        const uint32_t blocks = host32(r->data + kIdevBlocks);
        const uint16_t director = host16(r->data + kIdevDirector);
        const uint16_t port = host16(r->data + kIdevPort);
        struct Step {
            const char *what;
            size_t number_at;
            int (*send)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *);
        };
        const Step rest[] = {{"PSCdvscnfig", kCnfigNumber, cnfig},
                             {"PSCdvsstate", kStateNumber, state},
                             {"PSCdvhocfig", kHoNumber, hocfig},
                             {"PSCdvwhoami", kWhoamiNumber, whoami}};
        for (const Step &s : rest) {
            rc = read_one(dev, id, tag, s.what, s.number_at, false, r, s.send);
            if (rc != 0)
                return rc;
        }

        // Every read answered for this device: the record takes the array's view.
        dev->director = director;
        dev->port = port;
        dev->num_blocks = blocks;
        dev->block_size = kArrayBlock;
        dev->capacity_kb = static_cast<int32_t>(static_cast<uint64_t>(blocks) * kArrayBlock / 1024);
        dev->capacity_state = 1;
        return 0;
    });
}

} // extern "C"
