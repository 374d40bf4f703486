// The service processor's answers on a session: on the direct socket each exchange takes the next
// of the input's socket answers (its result and the bytes placed into the caller's reply), and the
// job commands' array calls take the scripted engine's answers. The first byte chooses the
// conversation: a session's create and remove, the purge of sessions, the user information, the
// do-service and status fetches of both revisions, the legacy array-command carrier, the serial
// and revision services, site information, change history, the change list, configuration
// queries, resource locks, inline commands, the data gathering and the binary array commands
// (service 24). Every caller's buffer has
// guard bytes behind it; a conversation must release everything it took.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "fuzz_scripted_engine.h"
#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_tarvik.h"
#include "zub/zub_tvsess.h"
#include "zubtv_seam.h"

namespace {

struct SockAnswer {
    int rc = 0;
    std::vector<uint8_t> bytes;
};

struct SockScript {
    std::vector<SockAnswer> answers;
    size_t next = 0;
    size_t calls = 0;
};

SockScript &sock_script()
{
    static SockScript s;
    return s;
}

const int kSockResults[] = {0, 0, 0, 0, -1, -101, -117};

// The service processor's side of one socket exchange: the next answer (the last answers every
// further exchange), placed up to the caller's reply size.
int fake_socket_io(T_ZUB_DEVICE *, const void *, int, void *reply, int reply_size, int, int *received)
{
    SockScript &s = sock_script();
    if (received != nullptr)
        *received = 0;
    if (++s.calls > 64 || s.answers.empty())
        return -1;
    const SockAnswer &a = s.answers[std::min(s.next++, s.answers.size() - 1)];
    const size_t n = std::min(a.bytes.size(), reply_size > 0 ? static_cast<size_t>(reply_size) : size_t(0));
    if (reply != nullptr && n > 0)
        std::memcpy(reply, a.bytes.data(), n);
    if (received != nullptr)
        *received = static_cast<int>(n);
    return a.rc;
}

int not_daemon(const T_ZUB_DEVICE *) { return 0; }

const int kEngineResults[] = {0, 0, 0, -1, -5};

// The device's socket is a real one of a socket pair, since a refused session closes it.
struct Device {
    Device()
    {
        FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
        dev = static_cast<T_ZUB_DEVICE *>(
            qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        FUZZ_CHECK(dev != nullptr);
        std::snprintf(dev->dev_name, sizeof dev->dev_name, "127.0.0.1:9==TARVIK");
        std::snprintf(dev->zelm_serial_, sizeof dev->zelm_serial_, "000187900123");
        dev->fid = -1;
        dev->connection_type = ZUB_CONN_SP_SOCKET;
        dev->socket_sd = sv[0];
    }
    ~Device()
    {
        // The library may have closed its end already.
        if (::fcntl(sv[0], F_GETFD) != -1)
            ::close(sv[0]);
        ::close(sv[1]);
        qemFreeF(dev, __FILE__, __LINE__);
    }
    T_ZUB_DEVICE *dev;
    int sv[2] = {-1, -1};
};

void fill_client(tarvik_client *c, uint8_t arg, int sd)
{
    std::memset(c, 0, sizeof *c);
    std::snprintf(c->client_name, sizeof c->client_name, "inq-client");
    std::snprintf(c->user_name, sizeof c->user_name, "root");
    std::snprintf(c->activity_id, sizeof c->activity_id, "act");
    c->client_id = (arg & 0x80) ? 0 : 7;
    c->client_sd = static_cast<uint32_t>(sd);
    c->client_flags = ZUB_TV_CLIENT_SHORT_POLL;
}

void converse(uint8_t op, uint8_t arg, uint16_t room, T_ZUB_DEVICE *dev)
{
    zub_syscall_parms parms;
    std::memset(&parms, 0, sizeof parms);
    std::memcpy(parms.zelid, "000187900123", 12);
    tarvik_client client;
    fill_client(&client, arg, dev->socket_sd);
    T_TV_SYSCALL_ROUTE route;
    std::memset(&route, 0, sizeof route);
    route.short_poll_f = 1;
    // A device other than the service processor's own socket: the job commands carry the
    // conversation through the array (the scripted engine's answers).
    if (arg & 0x40)
        dev->connection_type = ZUB_CONN_HOST;
    switch (op % 21) {
    case 0:
        (void)zelmCreateClient(dev, (arg & 1) ? &parms : nullptr, &client);
        break;
    case 1:
        client.remove_flags = arg & ZUB_TV_REMOVE_SOCKET_ONLY;
        (void)zelmRemoveClient(dev, &parms, &client);
        break;
    case 2:
        (void)zubtv_PurgeClients(dev, &parms, "root", "act");
        break;
    case 3: {
        void *info = nullptr;
        if (zubtv_GetServiceProcessorUserInfo(dev, arg, room, &info) == 0 && info != nullptr)
            qemFreeF(info, __FILE__, __LINE__);
        break;
    }
    case 4: {
        uint32_t handle = 0, tv_status = 0;
        unsigned char block[16] = {0, 0, 0, 1};
        T_TV_DOSERV_PARMS d = {arg, sizeof block, block, 10, 0, &handle, &tv_status};
        (void)zubtv_DoTarvikService(dev, &d, &parms, &client);
        break;
    }
    case 5: {
        uint32_t specific = 0, length = 0, tv_status = 0;
        T_TV_DATA_FORMAT fmt{};
        const size_t n = room % 2048;
        fuzz::Guarded result(n);
        T_TV_SERVSTATUS st = {7, &specific, static_cast<uint32_t>(n), result.data(), &length, &tv_status, &fmt, arg};
        if (zubtv_GetTarvikServiceStatus(dev, &st, &parms, &client) == 0 && length <= n)
            FUZZ_CHECK(result.intact());
        FUZZ_CHECK(result.intact());
        break;
    }
    case 6:
    case 7: {
        const size_t n = room % 4096;
        fuzz::Guarded result(n);
        T_TV_SERVSTATUS_REV3 st;
        std::memset(&st, 0, sizeof st);
        st.result_buff_p = result.data();
        if (op % 21 == 6) {
            unsigned char block[8] = {0, 0, 0, 2};
            T_TV_DOSERV_REV3_PARMS d = {arg, 0, 0, sizeof block, static_cast<uint32_t>(n), block};
            (void)zubtv_DoTarvikServiceRev3(dev, &d, &st, &client, route);
        } else {
            T_TV_SERVSTATUS_REV3_PARMS p = {7, 0, 0, static_cast<uint32_t>(n), arg};
            (void)zubtv_GetTarvikServiceSttsRev3(dev, &p, &st, &client, route);
        }
        FUZZ_CHECK(result.intact());
        break;
    }
    case 8: {
        zub_syscall_parms p = parms;
        p.syscall_id = 0x0102;
        fuzz::GuardedReply reply(p, room % 1024, arg & 1);
        (void)zubtv_zelmOsSysCall(dev, &p, reply.r, (arg & 2) ? &client : nullptr);
        FUZZ_CHECK(reply.reply_intact());
        FUZZ_CHECK(reply.ext_intact());
        break;
    }
    case 9:
    case 10: {
        fuzz::Guarded rec(op % 21 == 9 ? ZUB_TV_SITE_RECORD_LEN : ZUB_TV_REV_RECORD_LEN);
        dev->sp_client_id = (arg & 1) ? 7 : 0;
        if (op % 21 == 9)
            (void)zubtv_GetZelmSN(dev, rec.data(), &parms);
        else
            (void)zubtv_GetRevInfo(dev, rec.data(), &parms);
        FUZZ_CHECK(rec.intact());
        break;
    }
    case 11: {
        fuzz::Guarded rec(ZUB_TV_SITE_RECORD_LEN);
        (void)zubtv_GetSiteInfo(dev, "root", "act", rec.data());
        FUZZ_CHECK(rec.intact());
        break;
    }
    case 12: {
        const size_t n = room % 4096;
        fuzz::Guarded result(n);
        uint32_t length = 0;
        (void)zubtv_GetChangeHistory(dev, "root", "act", result.data(), static_cast<uint32_t>(n), &length);
        FUZZ_CHECK(result.intact());
        break;
    }
#if !ZUB_EARLIER_LEVEL
    case 13: {
        int count = 0;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        if (zubtv_GetAllChanges(dev, &count, &list, &parms, &client) == 0) {
            int nodes = 0;
            for (T_ZUBTV_CHANGE_LIST *l = list; l != nullptr; l = l->next)
                ++nodes;
            FUZZ_CHECK(list == nullptr || nodes == count + 1);
        }
        zubtv_DeleteAllChangesList(list);
        break;
    }
#endif
    case 14: {
        static const uint32_t kTypes[] = {2, 4, 5, 7, 10, 3, 6};
        const uint32_t query[4] = {1, kTypes[arg % 7], 0, 0};
        unsigned char data[8 + 68 * 2] = {0, 0, 0, 2};
        const size_t n = room % 2048;
        fuzz::Guarded result(n);
        (void)zubtv_ConfigQuery(dev, query, (arg & 8) ? nullptr : data, static_cast<uint32_t>(n), result.data(),
                                &parms, &client);
        FUZZ_CHECK(result.intact());
        break;
    }
    case 15: {
        uint32_t lock_status = 0;
        (void)zubtv_ResourceLock(dev, arg % 3, room, &parms, &lock_status, arg & 4);
        break;
    }
    case 16: {
        int reply_size = room % 512;
        fuzz::Guarded reply(static_cast<size_t>(reply_size));
        (void)zubtv_Inlinef(dev, (arg & 1) ? "r7,$ABC" : "C4,,", "root", "act", &reply_size,
                            reinterpret_cast<char *>(reply.data()));
        FUZZ_CHECK(reply.intact());
        break;
    }
    case 17: {
        zelm_connection_data route_data;
        std::memset(&route_data, 0, sizeof route_data);
        route_data.device = dev;
        std::memcpy(route_data.target_zelm_serial_number, "000187900123", 12);
        T_ZUB_DISCOVER_DATA discover;
        std::memset(&discover, 0, sizeof discover);
        // The array's microcode level decides whether anything is gathered at all.
        zub_discover_zelm_data zelm;
        std::memset(&zelm, 0, sizeof zelm);
        zelm.ucode_major_level = static_cast<int16_t>(room);
        discover.zelm_data = &zelm;
        zub_tarvik_options to = {static_cast<char>(arg & 1), static_cast<char>((arg >> 1) & 1),
                                 static_cast<char>((arg >> 2) & 1), 0};
        zub_tarvik_data *out = nullptr;
        (void)ZUB_Tarvik_Data(&route_data, &discover, &out, (arg & 8) ? nullptr : &to);
        ZUB_Tarvik_Data_Free(&out);
        break;
    }
    case 18: {
        zelm_connection_data route_data;
        std::memset(&route_data, 0, sizeof route_data);
        route_data.device = dev;
        zub_tarvik_data data;
        std::memset(&data, 0, sizeof data);
        (void)ZUB_Tarvik_Data_Env_Info(&route_data, &client, &data);
        // The module records belong to the record; the record's own release takes them.
        auto *own = static_cast<zub_tarvik_data *>(
            qemMallocF(sizeof data, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
        FUZZ_CHECK(own != nullptr);
        std::memcpy(own, &data, sizeof data);
        ZUB_Tarvik_Data_Free(&own);
        break;
    }
    case 19: {
        zub_syscall_parms p = parms;
        p.syscall_id = 0x0102;
        fuzz::GuardedReply reply(p, room % 1024, arg & 1);
        (void)zubtv_BinaryOsSysCall(dev, &p, reply.r);
        FUZZ_CHECK(reply.reply_intact());
        FUZZ_CHECK(reply.ext_intact());
        break;
    }
    default: {
        unsigned char request[64] = {};
        unsigned char *result = nullptr;
        uint32_t length = 0;
        FUZZ_CHECK(handleTarvikSocketRequest(request, &result, &length) == -1);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::install_scripted_engine(true, true, 64);
    zub::tv::Seam &s = zub::tv::tv_seam();
    s.socket_io = fake_socket_io;
    s.is_dmn = not_daemon;
    return 0;
}

// Input: the conversation, its argument, a size (16 bits), the socket answers' count and each
// answer (result index, 16-bit length and bytes), the engine answers' count and each answer as
// the scripted engine reads them.
FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t op = in.u8();
    const uint8_t arg = in.u8();
    const uint16_t room = in.u16();
    SockScript &s = sock_script();
    s.answers.clear();
    s.next = 0;
    s.calls = 0;
    const uint8_t nsock = in.u8() % 16;
    for (uint8_t i = 0; i < nsock && in.left() > 0; ++i) {
        SockAnswer a;
        a.rc = kSockResults[in.u8() % (sizeof kSockResults / sizeof kSockResults[0])];
        a.bytes = in.piece();
        s.answers.push_back(std::move(a));
    }
    const uint8_t neng = in.u8() % 16;
    fuzz::read_answers(in, neng, kEngineResults);
    Device d;
    converse(op, arg, room, d.dev);
    return 0;
}
