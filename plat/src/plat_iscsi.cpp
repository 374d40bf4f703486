// plat_iscsi.cpp - node files holding an iscsi:// URL, driven through
// libiscsi as a user-space initiator with its synchronous calls.
//
// libiscsi is loaded at the first open of such a node, not linked: it brings
// the RDMA and netlink libraries along, and loading them costs every run of
// the tool a few milliseconds of start-up although most hosts have no
// iscsi:// node at all.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>

#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>

#include "plat/plat_uscsi.h"
#include "plat_be.h"
#include "plat_internal.h"

namespace plat {
namespace {

constexpr const char *k_default_initiator = "iqn.2026-12.org.inquiry:plat";

// The libiscsi calls this file makes, resolved once from the loaded library.
struct iscsi_api {
#define PLAT_ISCSI_CALLS(X)                                                                                            \
    X(iscsi_create_context)                                                                                            \
    X(iscsi_destroy_context)                                                                                           \
    X(iscsi_parse_full_url)                                                                                            \
    X(iscsi_destroy_url)                                                                                               \
    X(iscsi_set_targetname)                                                                                            \
    X(iscsi_set_session_type)                                                                                          \
    X(iscsi_set_header_digest)                                                                                         \
    X(iscsi_set_initiator_username_pwd)                                                                                \
    X(iscsi_set_timeout)                                                                                               \
    X(iscsi_full_connect_sync)                                                                                         \
    X(iscsi_logout_sync)                                                                                               \
    X(iscsi_scsi_command_sync)                                                                                         \
    X(scsi_create_task)                                                                                                \
    X(scsi_free_scsi_task)
#define PLAT_ISCSI_MEMBER(name) decltype(&::name) name = nullptr;
    PLAT_ISCSI_CALLS(PLAT_ISCSI_MEMBER)
#undef PLAT_ISCSI_MEMBER
};

// The library's calls, or nullptr when it cannot be loaded (then every open
// of an iscsi:// node fails with ENXIO).
const iscsi_api *api()
{
    static iscsi_api calls;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        // Bound lazily: the library and what it pulls in (the RDMA and netlink
        // libraries) have thousands of calls, of which a scan makes a few dozen.
        void *lib = nullptr;
        for (const char *name : {"libiscsi.so.7", "libiscsi.so"})
            if (lib == nullptr)
                lib = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL);
        if (lib == nullptr)
            return;
        bool all = true;
#define PLAT_ISCSI_RESOLVE(name)                                                                                       \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name));                                             \
    all = all && calls.name != nullptr;
        PLAT_ISCSI_CALLS(PLAT_ISCSI_RESOLVE)
#undef PLAT_ISCSI_RESOLVE
        ok = all; // the library stays loaded for the life of the process
    });
    return ok ? &calls : nullptr;
}

const char *initiator_name()
{
    const char *env = getenv("PLAT_ISCSI_INITIATOR");
    return env != nullptr && env[0] != '\0' ? env : k_default_initiator;
}

struct iscsi_node : node {
    const iscsi_api &lib_;
    iscsi_context *ctx_;
    int lun_;
    std::string url_; // as the node file gave it
    std::mutex mu_;   // the synchronous calls use the context alone

    iscsi_node(const iscsi_api &lib, iscsi_context *ctx, int lun, std::string url)
        : lib_(lib), ctx_(ctx), lun_(lun), url_(std::move(url))
    {
    }
    ~iscsi_node() override
    {
        lib_.iscsi_logout_sync(ctx_);
        lib_.iscsi_destroy_context(ctx_);
    }
    int kind() const override { return PLAT_NODE_ISCSI; }

    int exec(plat_uscsi_cmd *cmd) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (cmd->buflen > 0x7FFFFFFFu) {
            cmd->err = EINVAL;
            return -1;
        }
        int len = static_cast<int>(cmd->buflen);
        bool in = len > 0 && (cmd->flags & PLAT_USCSI_READ);
        int dir = len == 0 ? SCSI_XFER_NONE : in ? SCSI_XFER_READ : SCSI_XFER_WRITE;
        scsi_task *task = lib_.scsi_create_task(cmd->cdblen, cmd->cdb, dir, len);
        if (task == nullptr) {
            cmd->err = ENOMEM;
            return -1;
        }
        lib_.iscsi_set_timeout(ctx_, timeout_of(cmd));
        iscsi_data out{};
        if (dir == SCSI_XFER_WRITE) {
            out.size = cmd->buflen;
            out.data = static_cast<unsigned char *>(cmd->bufaddr);
        }
        scsi_task *done = lib_.iscsi_scsi_command_sync(ctx_, lun_, task, dir == SCSI_XFER_WRITE ? &out : nullptr);
        if (done == nullptr) {
            lib_.scsi_free_scsi_task(task);
            cmd->err = EIO;
            return -1;
        }
        int rc = 0;
        switch (task->status) {
        case SCSI_STATUS_GOOD:
        case SCSI_STATUS_CONDITION_MET:
        case SCSI_STATUS_BUSY:
        case SCSI_STATUS_RESERVATION_CONFLICT:
        case SCSI_STATUS_TASK_SET_FULL:
        case SCSI_STATUS_ACA_ACTIVE:
        case SCSI_STATUS_TASK_ABORTED: {
            size_t got = 0;
            if (in && task->datain.data != nullptr && task->datain.size > 0) {
                got = static_cast<size_t>(task->datain.size);
                if (got > cmd->buflen)
                    got = cmd->buflen;
                memcpy(cmd->bufaddr, task->datain.data, got);
            }
            if (in)
                cmd->resid = cmd->buflen - got;
            else
                cmd->resid = task->residual_status == SCSI_RESIDUAL_UNDERFLOW && task->residual <= cmd->buflen
                                 ? task->residual
                                 : 0;
            deliver_sense(cmd, static_cast<uint8_t>(task->status), nullptr, 0);
            break;
        }
        case SCSI_STATUS_CHECK_CONDITION: {
            // libiscsi keeps the sense data segment: a 2-byte length, then the bytes.
            const uint8_t *sense = nullptr;
            size_t sl = 0;
            if (task->datain.data != nullptr && task->datain.size >= 2) {
                sl = get_be16(task->datain.data);
                if (sl > static_cast<size_t>(task->datain.size) - 2)
                    sl = static_cast<size_t>(task->datain.size) - 2;
                sense = task->datain.data + 2;
            }
            cmd->resid = cmd->buflen;
            deliver_sense(cmd, PLAT_STATUS_CHECK_CONDITION, sense, sl);
            break;
        }
        case SCSI_STATUS_TIMEOUT:
            cmd->err = ETIMEDOUT;
            rc = -1;
            break;
        default:
            cmd->err = EIO;
            rc = -1;
            break;
        }
        lib_.scsi_free_scsi_task(task);
        return rc;
    }
};

} // namespace

node *open_iscsi_node(const std::string &url, int &err)
{
    const iscsi_api *lib = api();
    if (lib == nullptr) {
        err = ENXIO;
        return nullptr;
    }
    iscsi_context *ctx = lib->iscsi_create_context(initiator_name());
    if (ctx == nullptr) {
        err = ENOMEM;
        return nullptr;
    }
    iscsi_url *u = lib->iscsi_parse_full_url(ctx, url.c_str());
    if (u == nullptr) {
        lib->iscsi_destroy_context(ctx);
        err = ENXIO;
        return nullptr;
    }
    lib->iscsi_set_targetname(ctx, u->target);
    lib->iscsi_set_session_type(ctx, ISCSI_SESSION_NORMAL);
    lib->iscsi_set_header_digest(ctx, ISCSI_HEADER_DIGEST_NONE_CRC32C);
    if (u->user[0] != '\0')
        lib->iscsi_set_initiator_username_pwd(ctx, u->user, u->passwd);
    lib->iscsi_set_timeout(ctx, 30);
    int lun = u->lun;
    int rc = lib->iscsi_full_connect_sync(ctx, u->portal, lun);
    lib->iscsi_destroy_url(u);
    if (rc != 0) {
        lib->iscsi_destroy_context(ctx);
        err = ENXIO;
        return nullptr;
    }
    node *n = new (std::nothrow) iscsi_node(*lib, ctx, lun, url);
    if (n == nullptr) {
        lib->iscsi_destroy_context(ctx);
        err = ENOMEM;
    }
    return n;
}

} // namespace plat
