// crash_harness.h - a forked worker that reports on a pipe, and a parent that
// kills it with SIGKILL by its pid: at a named hook inside the code under
// test, or at a random moment between its acknowledgements. The crash tests
// of the databases check afterwards that every acknowledged change survived.
//
// In the worker:
//   w.ack(n)          the change n is durable (written, logged, committed)
//   w.at_hook(point)  reports the hook and stops there until killed
// In the parent:
//   CrashWorker w([&](CrashWorker::Child &c) { ... });
//   w.kill_at_hook(point)   reads until that hook is reported, then kills
//   w.kill_after(n, us)     kills after the n-th acknowledgement (+ us delay)
//   w.last_ack()            highest acknowledged n (-1: none)
#ifndef INQ_TEST_SUPPORT_CRASH_HARNESS_H
#define INQ_TEST_SUPPORT_CRASH_HARNESS_H

#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace inqsupport {

class CrashWorker {
public:
    enum Kind : uint32_t { kAck = 1, kHook = 2, kDone = 3 };

    // The worker's side of the pipe.
    class Child {
    public:
        explicit Child(int fd) : fd_(fd) {}
        void ack(int64_t n) { send(kAck, n); }
        // Reports the hook point and waits to be killed; never returns.
        [[noreturn]] void at_hook(int point)
        {
            send(kHook, point);
            for (;;)
                ::pause();
        }
        void done() { send(kDone, 0); }

    private:
        void send(uint32_t kind, int64_t value)
        {
            unsigned char msg[12];
            for (int i = 0; i < 4; ++i)
                msg[i] = static_cast<unsigned char>(kind >> (8 * i));
            for (int i = 0; i < 8; ++i)
                msg[4 + i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
            size_t off = 0;
            while (off < sizeof msg) {
                ssize_t n = ::write(fd_, msg + off, sizeof msg - off);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    ::_exit(99);
                off += static_cast<size_t>(n);
            }
        }
        int fd_;
    };

    // Forks the worker; body runs in the child, which then reports done and
    // ends with _exit(0) (an exception ends it with 250).
    explicit CrashWorker(const std::function<void(Child &)> &body)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            Child c(fds[1]);
            int rc = 0;
            try {
                body(c);
                c.done();
            } catch (...) {
                rc = 250;
            }
            ::_exit(rc);
        }
        ::close(fds[1]);
        fd_ = fds[0];
        if (pid_ < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    CrashWorker(const CrashWorker &) = delete;
    CrashWorker &operator=(const CrashWorker &) = delete;
    ~CrashWorker()
    {
        kill();
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int64_t last_ack() const { return last_ack_; }
    bool finished() const { return done_; }
    bool hook_seen() const { return hook_seen_; }

    // Reads reports until the hook point is reported (then kills: true) or
    // the worker ends without reaching it (false).
    bool kill_at_hook(int point)
    {
        for (;;) {
            uint32_t kind;
            int64_t value;
            if (!next(kind, value))
                return false;
            if (kind == kHook && value == point) {
                hook_seen_ = true;
                kill();
                return true;
            }
        }
    }

    // Reads until the n-th acknowledgement (counting from 1), waits us
    // microseconds and kills. False when the worker ended before.
    bool kill_after(int64_t n, unsigned us)
    {
        int64_t seen = 0;
        while (seen < n) {
            uint32_t kind;
            int64_t value;
            if (!next(kind, value))
                return false;
            if (kind == kAck)
                ++seen;
        }
        if (us > 0)
            ::usleep(us);
        kill();
        drain();
        return true;
    }

    // Reads every report until the worker ends; answers its wait status
    // (exit code, or 1000 + signal).
    int wait_end()
    {
        drain();
        return reap();
    }

    // SIGKILL by pid and reap (nothing when already reaped).
    void kill()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }

private:
    bool next(uint32_t &kind, int64_t &value)
    {
        unsigned char msg[12];
        size_t off = 0;
        while (off < sizeof msg) {
            ssize_t n = fd_ >= 0 ? ::read(fd_, msg + off, sizeof msg - off) : 0;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            off += static_cast<size_t>(n);
        }
        kind = 0;
        uint64_t v = 0;
        for (int i = 0; i < 4; ++i)
            kind |= static_cast<uint32_t>(msg[i]) << (8 * i);
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(msg[4 + i]) << (8 * i);
        value = static_cast<int64_t>(v);
        if (kind == kAck && value > last_ack_)
            last_ack_ = value;
        if (kind == kDone)
            done_ = true;
        return true;
    }
    void drain()
    {
        uint32_t kind;
        int64_t value;
        while (next(kind, value)) {
        }
    }
    int reap()
    {
        if (pid_ <= 0 || reaped_)
            return status_;
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        status_ = WIFSIGNALED(st) ? 1000 + WTERMSIG(st) : WEXITSTATUS(st);
        return status_;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    bool done_ = false;
    bool hook_seen_ = false;
    int status_ = -1;
    int64_t last_ack_ = -1;
};

} // namespace inqsupport

#endif
