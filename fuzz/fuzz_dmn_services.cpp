// The base daemon's answers to the library's service requests: a fake daemon on a socket pair
// answers every request the library sends with a reply built from the input, and one service
// call (the first byte chooses it, the next bytes its arguments) reads what came back: the
// handshake, locks, states, log messages, lock information, topology state and service,
// gatekeeper lists and opens, gate selection, discovery, service-processor data and clients,
// configuration queries, socket exchanges, the array commands, the array file-system services,
// application registration and the consistency-group family.
//
// Each reply of the fake daemon takes from the input: a control byte (bit 0 a wrong sequence
// number, bit 1 no reply flag, bit 2 the extra-segment flag, bits 3-5 the segment count), a
// reply-code choice, user1 and user2, and one piece per segment. Past the input's end every
// reply is an empty success, so a service never waits on a daemon that stays silent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <thread>
#include <vector>

#include "dmnzub_client_internal.h"
#include "fuzz_common.h"
#include "fuzz_zub.h"
#include "plat/plat_clock.h"
#include "qem/qem_ipc.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_sock.h"
#include "zub/dmnzub_client.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub.h"
#include "zub/zub_device.h"
#include "zub/zub_engine.h"
#include "zub/zub_sock.h"
#include "zub/zub_syscall.h"
#include "zub/zub_tvsess.h"

namespace {

// Reply codes a daemon may answer; the last slot takes a 32-bit code from the input.
const int32_t kCodes[] = {0, 0, 0, 0, ZUB_DMN_INV_FUNC_ID, ZUB_DMN_UNEXP_FUNC_ID, ZUB_DMN_INV_HEADER, -1, 1};

QEM_IPC_CONN *ipc_end(int fd)
{
    QEM_SOCKET_T sock = nullptr;
    if (qemSockCreateFromFD(&sock, fd, 0) != 0)
        return nullptr;
    auto *c = static_cast<QEM_IPC_CONN *>(std::calloc(1, sizeof(QEM_IPC_CONN)));
    FUZZ_CHECK(c != nullptr);
    c->eyeCatcher = QEM_IPC_CONN_EYECATCHER;
    c->flags = QEM_IPC_CONN_SOCKET | QEM_IPC_CONN_UDS;
    c->pSock = sock;
    c->fd = fd;
    c->portFd = -1;
    return c;
}

void close_end(QEM_IPC_CONN *c)
{
    if (c == nullptr)
        return;
    qemSockCloseSocket(c->pSock);
    std::free(c);
}

// The fake daemon: answers each request until the library's end closes.
void serve(QEM_IPC_CONN *conn, const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    for (;;) {
        QEM_IPC_MSG req;
        std::memset(&req, 0, sizeof req);
        req.numSegs = QEM_IPC_MAX_SEGS;
        if (qemIpcRecvMsg(conn, 5, &req) != 0) {
            qemIpcFreeMsgMemory(&req);
            return;
        }
        const uint8_t ctl = in.u8();
        const uint8_t pick = in.u8();
        QEM_IPC_MSG rep;
        std::memset(&rep, 0, sizeof rep);
        rep.flags = (ctl & 2) ? 0 : 0x1;
        if (ctl & 4)
            rep.flags |= 0x10000000u;
        rep.applId = req.applId;
        rep.funcId = req.funcId;
        rep.seqNum = (ctl & 1) ? req.seqNum + 1 : req.seqNum;
        const size_t nc = sizeof kCodes / sizeof kCodes[0];
        int32_t code = kCodes[pick % nc];
        if (pick % nc == nc - 1)
            code = static_cast<int32_t>(in.u32());
        // "Still starting" and "corrupt" make the library send again; those loops are the
        // connection's, not a decoder's.
        if (code == ZUB_DMN_STARTUP_IN_PROG || code == QEM_IPC_R_CORRUPT)
            code = -1;
        rep.replyCode = code;
        rep.user1 = static_cast<int32_t>(in.u32());
        rep.user2 = static_cast<int32_t>(in.u32());
        rep.numSegs = ((ctl >> 3) & 7) % (QEM_IPC_MAX_SEGS + 1);
        std::vector<std::vector<uint8_t>> segs(static_cast<size_t>(rep.numSegs));
        // A segment has at least one byte on the wire: the list ends at an empty piece.
        for (int i = 0; i < rep.numSegs; ++i) {
            std::vector<uint8_t> &g = segs[static_cast<size_t>(i)];
            g = in.piece();
            if (g.empty()) {
                rep.numSegs = i;
                break;
            }
            rep.segs[i].pData = g.data();
            rep.segs[i].nLen = static_cast<int32_t>(g.size());
        }
        qemIpcFreeMsgMemory(&req);
        if (qemIpcSendMsg(conn, nullptr, &rep) != 0) {
            // What the IPC layer will not send, no daemon can: an empty success instead.
            QEM_IPC_MSG bare;
            std::memset(&bare, 0, sizeof bare);
            bare.flags = 0x1;
            bare.seqNum = rep.seqNum;
            bare.funcId = rep.funcId;
            bare.applId = rep.applId;
            if (qemIpcSendMsg(conn, nullptr, &bare) != 0)
                return;
        }
    }
}

using GmFn = int (*)(T_DMNZUB_CONN_INFO *, uint64_t, va_list);

int gm(GmFn fn, T_DMNZUB_CONN_INFO *conn, ...)
{
    va_list ap;
    va_start(ap, conn);
    const int rc = fn(conn, 0, ap);
    va_end(ap);
    return rc;
}

// A device record the daemon serves.
struct ServedDevice {
    explicit ServedDevice(T_DMNZUB_CONN_INFO *conn)
    {
        std::memset(&dev, 0, sizeof dev);
        dev.daemon_kind = 103;
        dev.client_sd = 4;
        dev.dmn_conn = conn;
        dev.fid = -1;
        std::snprintf(dev.zelm_serial_, sizeof dev.zelm_serial_, "000187900123");
        std::snprintf(dev.dev_name, sizeof dev.dev_name, "/dev/rdsk/c2t5006048452A5B8CDd0s2");
    }
    T_ZUB_DEVICE dev;
};

void call_service(uint8_t op, uint8_t arg, uint8_t size_arg, T_DMNZUB_CONN_INFO *conn)
{
    ServedDevice sd(conn);
    T_ZUB_DEVICE *dev = &sd.dev;
    switch (op % 35) {
    case 0:
        (void)dmnzub_perform_handshake(0, conn, arg & 1);
        break;
    case 1: {
        const char *got = nullptr;
        (void)DMNZUB_AcquireDeviceLock(0, conn, "/dev/rdsk/c2t0d0s2", arg, &got);
        break;
    }
    case 2:
        (void)DMNZUB_ReleaseDeviceLock(0, conn, "/dev/rdsk/c2t0d0s2");
        break;
    case 3: {
        int delivered = 0;
        (void)DMNZUB_TransferLocks(0, conn, arg, size_arg, &delivered);
        break;
    }
    case 4:
        (void)DMNZUB_ClientCleanup(0, conn, arg);
        break;
    case 5: {
        static const int kStates[] = {2, 4, 8, 16, 64, 256};
        start_state_request r;
        std::memset(&r, 0, sizeof r);
        r.state_flags = size_arg;
        std::memcpy(r.zelid, "000187900123", 12);
        (void)DMNZUB_StartState(0, conn, kStates[arg % 6], sizeof r, &r);
        break;
    }
    case 6:
        (void)DMNZUB_EndState(0, conn, arg);
        break;
    case 7: {
        log_message_request r;
        std::memset(&r, 0, sizeof r);
        r.max_num_rb_logs = arg;
        (void)DMNZUB_LogMessage(0, conn, "fuzz message", &r);
        break;
    }
    case 8: {
        std::vector<lock_record> room(size_arg % 8);
        lock_info_request r;
        std::memset(&r, 0, sizeof r);
        r.lock_list_count = static_cast<uint32_t>(room.size());
        r.lock_list = room.empty() ? nullptr : room.data();
        (void)DMNZUB_ExtendedLockInfoGet(0, conn, "locks", &r);
        break;
    }
    case 9: {
        uint32_t flags = 0;
        (void)DMNZUB_GetTopologyState(0, conn, &flags);
        break;
    }
    case 10: {
        int n = 0;
        DMNZUB_TOPO_RECORD *recs = nullptr;
        if (DMNZUB_TopologyService(0, conn, (arg & 1) ? "links" : nullptr, size_arg, &n, &recs) == 0 &&
            recs != nullptr) {
            // Every part lies inside the one block the records came in.
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < 3; ++k)
                    if (recs[i].part_len[k] > 0)
                        FUZZ_CHECK(recs[i].part[k] != nullptr);
            qemFreeF(recs, __FILE__, __LINE__);
        }
        break;
    }
    case 11: {
        ZUB_ZELMORANT_GK_HDR *hdr = nullptr;
        DMNZUB_GK_SELECTION sel = {DMNZUB_GK_SELECTION_FORMAT, static_cast<uint32_t>(arg & 3)};
        if (DMNZUB_GatekeeperGet(0, conn, nullptr, &hdr, (arg & 4) ? &sel : nullptr) == 0 && hdr != nullptr) {
            void *rec = hdr;
            FUZZ_CHECK(DMNZUB_free(&rec) == 0);
        }
        break;
    }
    case 12:
    case 13: {
        T_ZUB_DEVICE *out = nullptr;
        const int gk_type = (arg & 1) ? 2 : 1;
        DMNZUB_HOP_INFO hops;
        std::memset(&hops, 0, sizeof hops);
        int rc;
        if (op % 35 == 12)
            rc = DMNZUB_FindAndOpenGate(gk_type, 0, "000187900123", nullptr, nullptr, &out, 0, conn, nullptr);
        else
            rc = DMNZUB_GKandVQLInfoGet(gk_type, 0, "000187900123", nullptr, nullptr, &out, 0, conn,
                                        (arg & 2) ? "hop" : nullptr, &hops);
        if (rc == 0 && out != nullptr)
            delete_zub_device(out);
        break;
    }
    case 14:
        (void)DMNZUB_GateSelect((arg & 1) ? DMNZUB_GATE_UNSELECT : DMNZUB_GATE_SELECT, "/dev/rdsk/c2t0d0s2", 0, conn);
        break;
    case 15: {
        zelm_connection_data cd;
        std::memset(&cd, 0, sizeof cd);
        cd.device = dev;
        std::memcpy(cd.target_zelm_serial_number, "000190102345", 12);
        zub_discover_data dd;
        std::memset(&dd, 0, sizeof dd);
        zub_tarvik_options to = {0, 1, 0, 0};
        zub_tarvik_data *t = nullptr;
        if (DMNZUB_Tarvik_Data(0, &cd, &dd, &t, &to) == 0 && t != nullptr) {
            void *rec = t;
            FUZZ_CHECK(DMNZUB_free(&rec) == 0);
        }
        break;
    }
    case 16: {
        zub_discover_options opts;
        std::memset(&opts, 0, sizeof opts);
        std::memcpy(opts.zelm.target_zelm_serial_number, "000187900123", 12);
        opts.data_wanted = arg;
        zub_discover_data *d = nullptr;
        if (DMNZUB_Discover(0, dev, &d, &opts) == 0 && d != nullptr) {
            void *rec = d;
            FUZZ_CHECK(DMNZUB_free(&rec) == 0);
        }
        break;
    }
    case 17: {
        sfs_xfr_parms p;
        std::memset(&p, 0, sizeof p);
        char zelid[] = "000187900123";
        char path[] = "/tmp/file";
        p.zelid = zelid;
        p.src_filepath = path;
        (void)DMNZUB_ZelFileTransfer(0, &p, conn, 0);
        break;
    }
    case 18: {
        const int service = 1 + arg % 3;
        static char payload[] = "payload";
        int len = service == 2 ? static_cast<int>(sizeof payload) : 0;
        void *data = service == 2 ? payload : nullptr;
        dmn_utimes ut = {1, 2};
        dmn_daemon_info info;
        std::memset(&info, 0, sizeof info);
        const int rc = DMNZUB_SFSService(0, conn, "000187900123", service, "/a/b", &len, &data, &ut, size_arg, &info);
        if (service == 1 && rc == 0) {
            FUZZ_CHECK(len >= 0 && (len == 0) == (data == nullptr));
            qemFreeF(data, __FILE__, __LINE__);
        }
        break;
    }
    case 19: {
        static const unsigned char record[DMNZUB_APP_REG_SIZE] = {};
        (void)DMNZUB_AppRegistration(0, conn, "fuzzapp", record, arg);
        break;
    }
    case 20:
    case 21: {
        zub_syscall_parms parms;
        std::memset(&parms, 0, sizeof parms);
        parms.syscall_id = 0x9243;
        tarvik_client client;
        std::memset(&client, 0, sizeof client);
        std::snprintf(client.client_name, sizeof client.client_name, "inq-client");
        std::snprintf(client.user_name, sizeof client.user_name, "root");
        client.client_sd = 0xfffffffeu;
        if (op % 35 == 20) {
            (void)DMNZUB_handleTarvikClient(0, dev, &parms, &client, arg & 1);
        } else {
            static const uint32_t kTypes[] = {2, 4, 7, 10, 3};
            const uint32_t hdr[4] = {1, kTypes[arg % 5], 0, 0};
            unsigned char data[68] = {};
            const size_t room = size_arg % 64;
            fuzz::Guarded answer(room);
            int status = 0;
            (void)DMNZUB_zubtv_ConfigQuery(0, dev, hdr, hdr[1] == 3 ? nullptr : data, static_cast<int>(room),
                                           answer.data(), &parms, &client, &status);
            FUZZ_CHECK(answer.intact());
        }
        break;
    }
    case 22: {
        static const unsigned char request[24] = {1, 2, 3};
        const size_t room = size_arg % 80;
        fuzz::Guarded reply(room);
        (void)DMNZUB_send_socket_IO(0, dev, request, sizeof request, reply.data(), static_cast<int>(room), arg);
        FUZZ_CHECK(reply.intact());
        break;
    }
    case 23:
    case 24:
    case 25: {
        zub_syscall_parms parms;
        std::memset(&parms, 0, sizeof parms);
        parms.syscall_id = 0x0102;
        std::memcpy(parms.zelid, "000187900123", 12);
        zub_syscall_results results;
        std::memset(&results, 0, sizeof results);
        fuzz::Guarded ext(size_arg);
        if (arg & 1) {
            parms.use_ext_data_buff_f = 1;
            results.ext_data_buffer = ext.data();
            results.ext_data_buffer_size = size_arg;
        }
        if (op % 35 == 23)
            (void)DMNZUB_zelmSysCall(0, dev, &parms, &results, 0);
        else if (op % 35 == 24)
            (void)DMNZUB_zelmComplexSysCall(0, dev, &parms, &results, 0);
        else
            (void)DMNZUB_zelmComplexSysCallPSC(0, dev, &parms, &results, 0);
        FUZZ_CHECK(ext.intact());
        FUZZ_CHECK(results.ext_data_buffer == ((arg & 1) ? ext.data() : nullptr));
        break;
    }
    case 26:
    case 27: {
        int count = size_arg % 6;
        // Volume names come in slots of 33 bytes, group names in slots of 65.
        const size_t slot = op % 35 == 26 ? 33 : 65;
        fuzz::Guarded buf(slot * 8);
        (void)gm(op % 35 == 26 ? DMNZUB_eXgmListVolumes : DMNZUB_eXgmGetListCG, conn, &count,
                 reinterpret_cast<char *>(buf.data()));
        break;
    }
    case 28: {
        char version[DMNZUB_GM_VERSION_SIZE + 8];
        std::memset(version, 0x5a, sizeof version);
        if (gm(DMNZUB_eXgmGetVersion, conn, version) == 0)
            FUZZ_CHECK(std::memchr(version, 0, DMNZUB_GM_VERSION_SIZE) != nullptr);
        for (size_t i = DMNZUB_GM_VERSION_SIZE; i < sizeof version; ++i)
            FUZZ_CHECK(version[i] == 0x5a);
        break;
    }
    case 29: {
        uint64_t handle = 0;
        char dev1[] = "dev-1";
        char *list[] = {dev1};
        (void)gm(DMNZUB_eXgmSuspendIO, conn, (arg & 1) ? DMNZUB_GM_SR_CLASSIC : DMNZUB_GM_SR_DEVLIST, 5, 10, &handle, 1,
                 list);
        break;
    }
    case 30: {
        char fs1[] = "/fs";
        char *list[] = {fs1};
        (void)gm(DMNZUB_exgmResumeIO, conn, DMNZUB_GM_SR_CLASSIC, static_cast<uint64_t>(7), 1, list);
        break;
    }
    case 31: {
        dmn_cg_handle h;
        std::memset(&h, 0, sizeof h);
        (void)gm((arg & 1) ? DMNZUB_eXgmCreateCG : DMNZUB_eXgmOpenCG, conn, "payroll", &h);
        break;
    }
    case 32: {
        dmn_cg_handle h;
        std::memset(&h, 0, sizeof h);
        char vol[] = "vol-1";
        char id[] = "0187900123";
        switch (arg % 4) {
        case 0: (void)gm(DMNZUB_eXgmCloseCG, conn, &h); break;
        case 1: (void)gm(DMNZUB_eXgmDeleteCG, conn, &h, 0); break;
        case 2: (void)gm(DMNZUB_eXgmAddToCG, conn, &h, vol, id, 0x1a, 3, 0, 0); break;
        default: (void)gm(DMNZUB_eXgmRemoveFromCG, conn, 0, &h, vol, id, 0x1a); break;
        }
        break;
    }
    case 33: {
        int vols = size_arg % 4;
        int metas = (size_arg >> 2) % 4;
        int state = 0;
        fuzz::Guarded names(33 * 4);
        std::vector<dmn_cg_meta_volumes> meta_room(4);
        char name[] = "payroll";
        (void)gm(DMNZUB_eXgmQueryCG, conn, 0, name, &vols, reinterpret_cast<char *>(names.data()),
                 (arg & 1) ? &metas : nullptr, meta_room.data(), &state);
        FUZZ_CHECK(names.intact());
        break;
    }
    default: {
        char name[] = "payroll";
        (void)gm(DMNZUB_eXgmSetTimeoutCG, conn, name, 30, 1);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::start_zub();
    // Waits between resends pass on a virtual clock.
    plat_vclock_install(0);
    return 0;
}

FUZZ_TARGET(data, size)
{
    if (size < 4)
        return 0;
    const uint8_t op = data[0];
    const uint8_t arg = data[1];
    const uint8_t size_arg = data[2];
    const uint8_t level = data[3];
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
        return 0;
    QEM_IPC_CONN *mine = ipc_end(sv[0]);
    QEM_IPC_CONN *peer = ipc_end(sv[1]);
    FUZZ_CHECK(mine != nullptr && peer != nullptr);

    T_DMNZUB_CONN_INFO *conn = DMNZUB_AllocateConnInfo(0);
    FUZZ_CHECK(conn != nullptr);
    conn->connected = 1;
    conn->owner_pid = static_cast<int32_t>(qemGetPid());
    conn->conn_type = DMNZUB_CONN_BASE_DAEMON;
    conn->marshaller = dmnzub_marshaller((level & 1) ? DMNZUB_LEVEL_BINARY : DMNZUB_LEVEL_XML);
    conn->ipc = mine;

    std::thread daemon(serve, peer, data + 4, size - 4);
    call_service(op, arg, size_arg, conn);
    // The library's end goes first: the fake daemon's receive ends and it leaves.
    ::shutdown(sv[0], SHUT_RDWR);
    daemon.join();
    conn->ipc = nullptr;
    DMNZUB_FreeConnInfo(0, conn);
    close_end(mine);
    close_end(peer);
    dmnzub_test_reset_process_state();
    return 0;
}
