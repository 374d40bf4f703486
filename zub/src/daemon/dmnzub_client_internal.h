/*
 * dmnzub_client_internal.h - the connection record and the exchange helpers
 * that every daemon operation of the library shares.
 */
#ifndef DMNZUB_CLIENT_INTERNAL_H
#define DMNZUB_CLIENT_INTERNAL_H

#include <cstdint>

#include "qem/qem_ipc.h"
#include "qem/qem_thrd.h"
#include "zub/dmnzub_client.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"

struct T_DMN_MARSHALLER_SET;

struct T_DMNZUB_CONN_INFO {
    uint32_t daemon_flags;     /* user1 of the accepted handshake reply */
    int32_t connected;         /* >0 connected, 0 not, -1 reconnect under way */
    int32_t next_seq;
    QEM_MUTEX mutex;
    QEM_IPC_CONN *ipc;
    uint32_t last_rtt;         /* 10 us units, handed over in the next request */
    dmn_info host_info;        /* 264 bytes */
    int32_t unique_id;
    int32_t conn_type;
    const T_DMN_MARSHALLER_SET *marshaller;
    int32_t owner_pid;
    uint64_t topology_id;
    dmn_header hs_header;      /* 84 bytes */
};

/* The two marshaller sets (levels 1000 and 1002). */
struct T_DMN_MARSHALLER_SET {
    int level;
    /* request: the header; the 348 bytes stay in *hdr while the message lives */
    int (*marshall_handshake)(QEM_IPC_MSG *req, uint64_t ctx, const based_hdr_request *hdr, void **owned);
    int (*unmarshall_handshake)(const QEM_IPC_MSG *reply, uint64_t ctx, QEM_UNAME *out);
    int (*marshall_close_device)(QEM_IPC_MSG *req, uint64_t ctx, const zubdev_info *info, void **owned);
    /* function 4: the text with its NUL and the log record */
    int (*marshall_log_msg)(QEM_IPC_MSG *req, uint64_t ctx, const char *text, const log_message_request *rec,
                            void **owned);
    /* function 10: -112 for a state without a form, the request then left empty */
    int (*marshall_start_state)(QEM_IPC_MSG *req, uint64_t ctx, int state, int len, const void *data, void **owned);
};

/* The longest wait for one reply (seconds): a daemon that stalls longer is a
 * delivered failure. */
constexpr int kDmnReplyLimitSecs = 3600;
/* Rounds of "still starting" (-581) before the exchange gives up. */
constexpr int kDmnStartupRounds = 100;
/* Step-downs of the marshalling level a handshake accepts. */
constexpr int kDmnMaxStepDowns = 2;

/* Zero-fills msg and sets the function, the application id and up to five
 * segments; numSegs counts the leading segments with data. */
void init_request(int func, QEM_IPC_MSG *msg, const void *p0 = nullptr, int l0 = 0, const void *p1 = nullptr,
                  int l1 = 0, const void *p2 = nullptr, int l2 = 0, const void *p3 = nullptr, int l3 = 0,
                  const void *p4 = nullptr, int l4 = 0);
void init_reply(QEM_IPC_MSG *msg);
/* 1 when reply is a reply to seq with at least min_segs segments (one more
 * when the reply's flags carry 0x10000000), else 0. */
int valid_reply_hdr(uint64_t ctx, int32_t seq, int min_segs, const QEM_IPC_MSG *reply);
/* One exchange under the record's mutex with the resend and reconnect rules. */
int transact_daemon(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, QEM_IPC_MSG *req, QEM_IPC_MSG *reply, int *delivered,
                    int reserved, int no_resend_if_delivered);
/* Traces a non-zero daemon status. */
void log_daemon_status(uint64_t ctx, int status);
/* Whether a function id is never sent twice once delivered. */
bool dmnzub_no_resend(int func);

/* The application id of requests (42, or 43 in emulation). */
int dmnzub_appl_id();
const T_DMN_MARSHALLER_SET *dmnzub_marshaller(int level);
/* Frees a buffer a marshaller made for a request. */
void release_owned(void **owned);
/* The handshake of an open (record mutex held). */
int dmnzub_perform_handshake(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int handshake_flag);
int dmnzub_send_recv_msg(T_DMNZUB_CONN_INFO *conn, QEM_IPC_MSG *req, QEM_IPC_MSG *reply, int *delivered,
                         uint64_t ctx);
/* Stores the emulated host and its id as a handshake received them. */
void dmnzub_set_emulated_host(const QEM_UNAME *host, const unsigned char *id12);

/* This process's id, start time and effective user name, taken once and
 * again only when the process id changes (after a fork). */
void dmnzub_process_identity(int *pid, uint64_t *start_time, char *username, size_t size);

/* The stream reader; *why gets the failure text (null on success). */
int dmnzub_unmarshall_zub_devices_n(int trace, int expected, T_ZUB_DEVICE **devices, const void *data, size_t len,
                                    const char **why);

/* DMNZUB_OpenRawDevice with its status. */
int dmnzub_open_raw_device(uint64_t ctx, const char *name, int mode_flags, T_ZUB_OPEN_INFO *info,
                           T_DMNZUB_CONN_INFO *conn, int *locked, T_ZUB_DEVICE **out);

/* The daemon client's blocks: zero-filled memory of class 56 for what it reads and keeps (connection
 * records, the device list and its records, a raw close's device information), and the runtime's
 * memory for the device-list stream it writes and the shared blocks it releases (dmnzubmem.cpp). */
void *dmn_memory_calloc(size_t count, size_t size);
void dmn_memory_free(void *p);
void *dmn_runtime_alloc(size_t size, int memClass, int flags);
int dmn_runtime_free(void *p);

/* Whether record is a live shared block of dmn_block_new. */
bool dmn_block_is_live(const void *record);

/* ---- services of the daemon (locks, states, log, service processor, topology, multipath) ---- */

/* The reply of one service exchange; its segments go with it. */
struct DmnReply {
    QEM_IPC_MSG msg;
    DmnReply() { init_reply(&msg); }
    ~DmnReply() { qemIpcFreeMsgMemory(&msg); }
    DmnReply(const DmnReply &) = delete;
    DmnReply &operator=(const DmnReply &) = delete;
};
/* transact_daemon with the function's no-resend rule, then the reply code
 * and the header check (min_segs): 0, the transport's code, replyCode, or
 * -564. *delivered (may be null) as transact_daemon reports it. */
int dmn_exchange(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, QEM_IPC_MSG *req, DmnReply *reply, int min_segs,
                 int *delivered = nullptr);
/* The nick name of the record's daemon ("Base Daemon", "Emulator Daemon"). */
const char *dmn_nick(const T_DMNZUB_CONN_INFO *conn);
/* -584/-592 and -568/-590 for the record's daemon. */
int dmn_not_connected_status(const T_DMNZUB_CONN_INFO *conn);
int dmn_comm_failure_status(const T_DMNZUB_CONN_INFO *conn);
/* "<text>: <daemon text>" or "<text>: unknown status %d (0x%x)" as an error trace line. */
void dmn_trace_status(const char *text, int status);
/* A record in *slot, allocated and opened when the slot is empty. */
int establish_connection(T_DMNZUB_CONN_INFO **slot, uint64_t ctx);
int release_connection(T_DMNZUB_CONN_INFO *conn, uint64_t ctx);
/* XML of a record as an owned text. */
int dmn_xml_text(unsigned key, const void *record, char **owned, int *len);
/* An owned text of dmn_xml_text (len counts its NUL), freed with its holder. */
struct DmnXmlText {
    char *p = nullptr;
    int len = 0;
    DmnXmlText() = default;
    DmnXmlText(const DmnXmlText &) = delete;
    DmnXmlText &operator=(const DmnXmlText &) = delete;
    ~DmnXmlText() { delete[] p; }
};
/* A record parsed from a reply, freed with its holder. */
struct DmnParsed {
    void *rec = nullptr;
    DmnParsed() = default;
    DmnParsed(const DmnParsed &) = delete;
    DmnParsed &operator=(const DmnParsed &) = delete;
    ~DmnParsed()
    {
        if (rec != nullptr)
            DMNZUB_free(&rec);
    }
};
/* The daemon connection record of a device (null for none). */
inline T_DMNZUB_CONN_INFO *dmn_conn_of(const T_ZUB_DEVICE *dev)
{
    return dev != nullptr ? static_cast<T_DMNZUB_CONN_INFO *>(dev->dmn_conn) : nullptr;
}
/* The device's open-gatekeeper request as XML. */
int dmn_open_gk_xml(const T_ZUB_DEVICE *dev, DmnXmlText *out);
/* Parses a reply segment bounded by its received length; -105 for a missing one. */
int dmn_parse_seg(const QEM_IPC_MSG *reply, int seg, unsigned key, void **record);

/* Test seams. */
void dmnzub_test_recompute_exec_env();
void dmnzub_test_set_next_seq(T_DMNZUB_CONN_INFO *conn, int32_t seq);
void dmnzub_test_reset_process_state();

#endif
