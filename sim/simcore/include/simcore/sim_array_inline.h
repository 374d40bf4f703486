/*
 * sim_array_inline.h - the array's directors answering inline commands:
 * the synchronous inline exchange of the older code families on the
 * gatekeeper buffers (request byte 10 = 0x07), the inline array command
 * 0x8145 and the inline list 0x9254 of the newer ones, and the background
 * tasks that 0xD0 and 0x9254 start, timed on the platform clock.
 *
 * Synchronous exchange. Request (80 bytes): "QRV" 04 chain 0048 | 17 CE 07
 * mode | mask | tag | selector 00 0038 | command | 13 words. Reply (88 +
 * text): header status (0 valid) at 0, 04 at 3, the chain at 4, 17 at 8,
 * completion status at 9, tag at 16, text length at 22, ten result words
 * at 28, the text at 88. A request whose transport or command header is
 * wrong is answered with header status 1.
 *
 * A running command (run_seconds > 0) answers status 4 with its tag until
 * run_seconds have passed since it started, then its own status and text;
 * a poll with another tag is status 10 (BAD TAG). A long-running request
 * (mode 3) of an answer that refuses it is status 1. Unknown codes are
 * status 7 (NOT SUPPORTED).
 *
 * 0x8145: body words 0, 1 zero, word 2 the command, then items 1 on. The
 * reply payload is the answer's text and two zero bytes. 0xD0 with
 * sub-command 2 starts a background task: payload BE16 tag, 0x56 at 2,
 * the text from 96. A running 0x8145 task (answer task_8145) is shown
 * with a wrong request-CRC echo, which the host reads as -7, its 16-byte
 * tag at the start of the payload; a 0x8145 with poll_f and that tag as
 * body asks after it. 0x9254 starts a task as well: first record BE16 tag,
 * 0x56 at 4.
 */
#ifndef SIMCORE_SIM_ARRAY_INLINE_H
#define SIMCORE_SIM_ARRAY_INLINE_H

#include <stdint.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "simcore/sim_array.h"

namespace simcore {

struct InlineAnswer {
    uint8_t code = 0;               /* command code, item 0 */
    std::string text;               /* reply text */
    uint8_t status = 0;             /* completion status once done (sync), task status (0xD0) */
    uint32_t run_seconds = 0;       /* how long it runs */
    bool refuse_long = false;       /* mode 3 answered with status 1 */
    std::array<uint32_t, 10> results{}; /* result words */
    bool task_8145 = false;         /* 0x8145: runs as a task shown with a bad echo */
};

class SimInline : public BufferResponder, public std::enable_shared_from_this<SimInline> {
public:
    /* What one synchronous request carried. */
    struct Seen {
        uint16_t chain = 0;
        uint8_t mode = 0;
        uint32_t mask = 0;
        uint32_t tag = 0;
        uint8_t selector = 0;
        uint32_t code = 0;
        std::array<uint32_t, 13> words{};
    };

    void add(const InlineAnswer &a);
    /* Responder of array's sync exchange and the 0x8145/0x9254 handlers and task lookup. */
    void install(SimArray &array);

    /* The next n WRITE (or READ) BUFFERs of the sync exchange fail with ABORTED COMMAND. */
    void fail_writes(int n);
    void fail_reads(int n);
    /* After `after` more valid replies, the next n carry header status 1. */
    void bad_headers(int n, int after = 0);
    /* Called at every WRITE BUFFER of the sync exchange, before it is answered. */
    void on_write(std::function<void()> f);

    /* The loop id the 0x8F answer gives for a port of a director (as the
     * command numbers it, from 1); negative: none. */
    void set_loop_id(uint32_t director, uint32_t port, int loop_id);

    /* Tasks that 0x9254 starts run this long and end with this status. */
    void set_list_task(uint32_t run_seconds, uint8_t status);

    std::vector<Seen> log() const;

    ArrayReply write(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) override;
    ArrayReply read(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len, bool *answered) override;

private:
    struct Task {
        int64_t start_ns = 0;
        uint32_t run_seconds = 0;
        uint8_t status = 0;
        uint8_t code = 0;
    };
    bool task_state_locked(uint16_t tag, TaskState *s) const;
    F6Reply on_8145(const F6Request &rq);
    F6Reply on_9254(const F6Request &rq);
    uint16_t start_task(const InlineAnswer &a);
    bool built_in(uint8_t code, uint32_t director, uint32_t port, InlineAnswer *out) const;

    mutable std::mutex mu_;
    std::map<uint8_t, InlineAnswer> answers_;
    std::map<std::pair<uint32_t, uint32_t>, int> loop_ids_;
    std::map<uint16_t, std::vector<uint8_t>> pending_;
    std::map<uint16_t, Task> tasks_;
    std::map<uint32_t, uint16_t> sync_tag_task_; /* sync tag -> task */
    std::vector<Seen> log_;
    uint16_t next_tag_ = 0x7A00;
    int fail_writes_ = 0, fail_reads_ = 0, bad_headers_ = 0, good_first_ = 0;
    std::function<void()> on_write_;
    uint32_t list_run_ = 0;
    uint8_t list_status_ = 0;
};

} // namespace simcore
#endif
