// sim_array_inline.cpp - the directors' side of inline commands.
#include "simcore/sim_array_inline.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>

#include "plat/plat_clock.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

// Plays scripted answers to inline commands over two routes: write and read buffer pairs, and the
// handlers for 0x8145 and 0x9254. write checks the 80-byte request, builds an 88-byte head plus
// text and parks it by chain until read fetches it. An answer with a run time starts a task, and
// later polls compare the clock with its start instead of waiting on a timer. Both routes share
// the answers and the task table under mu_, and install connects them to the array.
constexpr size_t kRequest = 80;
constexpr size_t kHead = 88;
constexpr uint8_t kRunning = 4;
constexpr uint8_t kBadTag = 10;
constexpr uint8_t kInvalidParms = 1;
constexpr uint8_t kNotSupported = 7;
constexpr uint8_t ST_CHECK = 0x02;
constexpr uint8_t kLoopIdCode = 0x8F;

// The director a sync request addresses: its one mask bit, else 0.
uint32_t masked_director(uint32_t mask)
{
    // mask & (mask - 1) clears the lowest set bit, so a nonzero result means that more than one
    // director is addressed.
    if (mask == 0 || (mask & (mask - 1)) != 0)
        return 0;
    uint32_t d = 1;
    // Bit 0 is director 1: a mask of 0x8 shifts three times and gives 4. The mask is nonzero here,
    // so the loop ends.
    while ((mask & 1u) == 0) {
        mask >>= 1;
        ++d;
    }
    return d;
}

int64_t now_ns() { return plat_clock_monotonic_ns(); }

} // namespace

// A second answer for the same code replaces the first. An answer added for the loop id code also
// takes the place of the built-in one.
void SimInline::add(const InlineAnswer &a)
{
    std::lock_guard<std::mutex> g(mu_);
    answers_[a.code] = a;
}

void SimInline::fail_writes(int n)
{
    std::lock_guard<std::mutex> g(mu_);
    fail_writes_ = n;
}

void SimInline::fail_reads(int n)
{
    std::lock_guard<std::mutex> g(mu_);
    fail_reads_ = n;
}

// Counts valid requests alone. With n = 2 and after = 1 the first is answered well, the next two
// get a bad header and the fourth is good again.
void SimInline::bad_headers(int n, int after)
{
    std::lock_guard<std::mutex> g(mu_);
    bad_headers_ = n;
    good_first_ = after;
}

void SimInline::on_write(std::function<void()> f)
{
    std::lock_guard<std::mutex> g(mu_);
    on_write_ = std::move(f);
}

void SimInline::set_loop_id(uint32_t director, uint32_t port, int loop_id)
{
    std::lock_guard<std::mutex> g(mu_);
    loop_ids_[{director, port}] = loop_id;
}

// Reads loop_ids_ without locking, so the caller must hold mu_. A port with no entry or a negative
// id reports NONE.
bool SimInline::built_in(uint8_t code, uint32_t director, uint32_t port, InlineAnswer *out) const
{
    if (code != kLoopIdCode)
        return false;
    auto it = loop_ids_.find({director, port});
    const std::string id = it == loop_ids_.end() || it->second < 0 ? "NONE" : std::to_string(it->second);
    char text[96];
    snprintf(text, sizeof text, "LOOP ID %X %u : %s\n", director, port, id.c_str());
    *out = InlineAnswer{};
    out->code = code;
    out->text = text;
    return true;
}

// Applies to tasks started from now on; running ones keep the values copied at their start.
void SimInline::set_list_task(uint32_t run_seconds, uint8_t status)
{
    std::lock_guard<std::mutex> g(mu_);
    list_run_ = run_seconds;
    list_status_ = status;
}

std::vector<SimInline::Seen> SimInline::log() const
{
    std::lock_guard<std::mutex> g(mu_);
    return log_;
}

// The caller holds mu_. The run time and status are copied, so a later change to the answer does
// not move the end of this task.
uint16_t SimInline::start_task(const InlineAnswer &a)
{
    const uint16_t tag = next_tag_++;
    Task t;
    t.start_ns = now_ns();
    t.run_seconds = a.run_seconds;
    t.status = a.status;
    t.code = a.code;
    tasks_[tag] = t;
    return tag;
}

// The caller holds mu_. A task of 3 seconds runs until 3000000000 ns have passed, and one of 0
// seconds is finished at once. An unknown tag returns false and leaves *s untouched.
bool SimInline::task_state_locked(uint16_t tag, TaskState *s) const
{
    auto it = tasks_.find(tag);
    if (it == tasks_.end())
        return false;
    const int64_t ran = now_ns() - it->second.start_ns;
    s->running = ran < static_cast<int64_t>(it->second.run_seconds) * 1000000000LL;
    s->status = s->running ? 0 : it->second.status;
    return true;
}

ArrayReply SimInline::write(const uint8_t *cdb, size_t cdblen, const uint8_t *d, size_t len)
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> g(mu_);
        // The hook is copied and then called without the lock, so it may itself call methods that
        // take mu_.
        hook = on_write_;
    }
    if (hook)
        hook();
    std::lock_guard<std::mutex> g(mu_);
    ArrayReply a;
    // An injected failure returns before the log entry and leaves a reply already parked for the
    // chain in place.
    if (fail_writes_ > 0) {
        --fail_writes_;
        a.status = ST_CHECK;
        a.sense = {0x0B, 0x47, 0x00};
        return a;
    }
    const uint16_t chain = cdblen >= 6 ? get_be16(cdb + 4) : 0;
    // The length test comes first so that the later ones stay inside the buffer. The chain must
    // agree in the CDB and the request, and the length field leaves out the first 8 bytes: 80 - 8
    // = 72.
    const bool valid = len >= kRequest && memcmp(d, "QRV", 3) == 0 && d[3] == 0x04 && get_be16(d + 4) == chain &&
                       get_be16(d + 6) == kRequest - 8 && d[8] == 0x17 && d[9] == 0xCE && d[10] == 0x07;
    Seen s;
    s.chain = chain;
    // Requests that fail the check are logged as well, with their fields if they are long enough.
    // The 13 words fill offsets 28 to 79, the end of the request.
    if (len >= kRequest) {
        s.mode = d[11];
        s.mask = get_be32(d + 12);
        s.tag = get_be32(d + 16);
        s.selector = d[20];
        s.code = get_be32(d + 24);
        for (int i = 0; i < 13; ++i)
            s.words[i] = get_be32(d + 28 + 4 * i);
    }
    log_.push_back(s);

    std::vector<uint8_t> r(kHead, 0);
    r[3] = 0x04;
    put_be16(&r[4], chain);
    r[8] = 0x17;
    const bool bad = valid && bad_headers_ > 0 && good_first_ == 0;
    if (valid && good_first_ > 0)
        --good_first_;
    // The write itself still succeeds; the host finds the error in byte 0 of the head when it
    // reads.
    if (!valid || bad) {
        if (bad)
            --bad_headers_;
        r[0] = 0x01;
        pending_[chain] = std::move(r);
        return a;
    }
    // Fills r through a reference, so it has to run before r is moved into pending_. The text goes
    // behind the 88-byte head and its size at offset 22.
    auto done = [&r](const InlineAnswer &ans) {
        r[9] = ans.status;
        for (int i = 0; i < 10; ++i)
            put_be32(&r[28 + 4 * i], ans.results[i]);
        put_be16(&r[22], static_cast<uint16_t>(ans.text.size()));
        r.insert(r.end(), ans.text.begin(), ans.text.end());
    };
    auto it = answers_.find(static_cast<uint8_t>(s.code));
    InlineAnswer fixed;
    // The built-in answer is tried only when no scripted one exists for the low byte of the code.
    if (it == answers_.end() && built_in(static_cast<uint8_t>(s.code), masked_director(s.mask), s.words[2], &fixed)) {
        done(fixed);
    } else if (it == answers_.end()) {
        r[9] = kNotSupported;
    } else if (s.mode == 3 && it->second.refuse_long) {
        r[9] = kInvalidParms;
    } else if (s.mode == 2) {
        // A poll must repeat the command's code as well as its tag, since the answer is looked up
        // by code first.
        auto t = sync_tag_task_.find(s.tag);
        TaskState st;
        if (t == sync_tag_task_.end() || !task_state_locked(t->second, &st)) {
            r[9] = kBadTag;
        } else if (st.running) {
            r[9] = kRunning;
            put_be32(&r[16], s.tag);
        } else {
            done(it->second);
            // The result is handed out once: both entries go, and another poll with this tag gets
            // kBadTag. The task is erased first because its key is read through t.
            tasks_.erase(t->second);
            sync_tag_task_.erase(t);
        }
    } else if (it->second.run_seconds > 0) {
        const uint16_t task = start_task(it->second);
        // Task 0x0012 gives the host tag 0x54410012.
        const uint32_t tag = 0x54410000u | task; /* "TA" and the task */
        sync_tag_task_[tag] = task;
        r[9] = kRunning;
        put_be32(&r[16], tag);
    } else {
        done(it->second);
    }
    pending_[chain] = std::move(r);
    return a;
}

ArrayReply SimInline::read(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len, bool *answered)
{
    std::lock_guard<std::mutex> g(mu_);
    ArrayReply a;
    *answered = false;
    if (cdblen < 10)
        return a;
    // With no reply parked for the chain, *answered stays false, which tells the caller that this
    // request was not handled here. An injected failure does count as answered.
    auto it = pending_.find(get_be16(cdb + 4));
    if (it == pending_.end())
        return a;
    *answered = true;
    if (fail_reads_ > 0) {
        // The reply stays: the host may ask for it once more.
        --fail_reads_;
        a.status = ST_CHECK;
        a.sense = {0x0B, 0x47, 0x00};
        return a;
    }
    const size_t n = std::min({static_cast<size_t>(get_be24(cdb + 6)), len, it->second.size()});
    if (n > 0 && data != nullptr)
        memcpy(data, it->second.data(), n);
    a.count = n;
    // One successful read uses up the reply, even if the buffer took just part of it.
    pending_.erase(it);
    return a;
}

F6Reply SimInline::on_8145(const F6Request &rq)
{
    std::lock_guard<std::mutex> g(mu_);
    F6Reply rp;
    // The body size alone tells a poll from a new command, so 16 bytes are always read as a tag.
    if (rq.body.size() == 16) {
        // A poll of a running 0x8145 task: its 16-byte tag as the body.
        const uint16_t tag = get_be16(rq.body.data());
        TaskState st;
        if (!task_state_locked(tag, &st)) {
            rp.status = 0x81;
            return rp;
        }
        // While the task runs, the tag body goes back unchanged with bad_echo set, so the host can
        // poll with it again.
        if (st.running) {
            rp.bad_echo = true;
            rp.payload = rq.body;
            return rp;
        }
        rp.payload.assign(4, 0);
        put_be16(rp.payload.data(), tag);
        rp.payload[2] = 0x56;
        return rp;
    }
    if (rq.body.size() < 12) {
        rp.status = 0x81;
        return rp;
    }
    const uint8_t code = static_cast<uint8_t>(get_be32(rq.body.data() + 8));
    auto it = answers_.find(code);
    InlineAnswer fixed;
    // The port lies at offset 20; a body too short to hold it counts as port 0.
    const uint32_t item3 = rq.body.size() >= 24 ? get_be32(rq.body.data() + 20) : 0;
    if (it == answers_.end() && built_in(code, rq.start_entry, item3, &fixed)) {
        rp.payload.assign(fixed.text.begin(), fixed.text.end());
        rp.payload.push_back(0);
        rp.payload.push_back(0);
        return rp;
    }
    if (it == answers_.end()) {
        rp.status = 0x81;
        return rp;
    }
    const InlineAnswer &ans = it->second;
    // This case returns its text at once, behind a 96-byte block that begins with the tag,
    // although it also starts a task.
    if (code == 0xD0 && rq.sub_command == 2) {
        const uint16_t tag = start_task(ans);
        rp.payload.assign(96, 0);
        put_be16(rp.payload.data(), tag);
        rp.payload[2] = 0x56;
        rp.payload.insert(rp.payload.end(), ans.text.begin(), ans.text.end());
        rp.payload.push_back(0);
        return rp;
    }
    // Returns a 16-byte tag body in place of the text; sent back as the next body, it takes the
    // poll branch above.
    if (ans.task_8145) {
        const uint16_t tag = start_task(ans);
        rp.bad_echo = true;
        rp.payload.assign(16, 0);
        put_be16(rp.payload.data(), tag);
        rp.payload[8] = static_cast<uint8_t>(rq.start_entry);
        return rp;
    }
    rp.payload.assign(ans.text.begin(), ans.text.end());
    rp.payload.push_back(0);
    rp.payload.push_back(0);
    return rp;
}

// The request is ignored: each call starts a new task with the set_list_task values and returns
// its tag in one 8-byte record.
F6Reply SimInline::on_9254(const F6Request &)
{
    std::lock_guard<std::mutex> g(mu_);
    InlineAnswer a;
    a.run_seconds = list_run_;
    a.status = list_status_;
    const uint16_t tag = start_task(a);
    F6Reply rp;
    rp.flags = 0x1;
    rp.nrec = 1;
    rp.bpr = 8;
    rp.first = 1;
    rp.max = 1;
    rp.payload.assign(8, 0);
    put_be16(rp.payload.data(), tag);
    rp.payload[4] = 0x56;
    return rp;
}

void SimInline::install(SimArray &array)
{
    // Needs an object already owned by a shared_ptr. The handlers keep a copy and so keep the
    // object alive.
    std::shared_ptr<SimInline> self = shared_from_this();
    array.set_inline_responder(self);
    array.on(0x8145, -1, [self](const F6Request &rq) { return self->on_8145(rq); });
    array.on(0x9254, -1, [self](const F6Request &rq) { return self->on_9254(rq); });
    array.set_task_lookup([self](uint16_t tag, TaskState *s) {
        // task_state_locked does not lock, so the lookup has to.
        std::lock_guard<std::mutex> g(self->mu_);
        return self->task_state_locked(tag, s);
    });
}

} // namespace simcore
