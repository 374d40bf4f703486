// zubjovan_admin_users.cpp - who and what surrounds the array's
// management: the management-server users ("security -list"), the nodes of
// its management domain ("domain -list") and the host agent's remote
// configuration ("remoteconfig -getconfig ...").

#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_admin_read_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcBadSwitch = -16070;
constexpr int kRcNoSuchHost = -16038;
constexpr int kRcNoConfiguration = -16453;
constexpr int kRcInaccessible = -16078;
constexpr int kRcNoRemoteConfig = -16089;
// Returned by the agent parser when no line buffer could be had; the domain parser answers the
// same condition with ZUB_CALLOC_FAILURE.
constexpr int kRcLineBuffer = -16350;
/* From this revision the domain list names every node ("-all"). */
constexpr uint32_t kLastListWithoutAll = 0x71EFFu;
/* Both CLIs may run the agent query. */
constexpr uint32_t kAgentInterfaceWord = ZUB_CIL_MASK_CLASSIC | ZUB_CIL_MASK_SECURE;

// Sets the interface word for one scope and puts the earlier one back on every way out, early
// returns included. It must be created before the calls that depend on the word.
class InterfaceWord {
public:
    InterfaceWord(T_ZUB_CCB *ccb, uint32_t word) : ccb_(ccb), saved_(ccb->interface_mask)
    {
        ccb_->interface_mask = word;
    }
    InterfaceWord(const InterfaceWord &) = delete;
    InterfaceWord &operator=(const InterfaceWord &) = delete;
    ~InterfaceWord() { ccb_->interface_mask = saved_; }

private:
    T_ZUB_CCB *ccb_;
    uint32_t saved_;
};

/* The text at a fixed offset from the label's first character when a
 * character stands at check (inside the line), else NULL. */
const char *value_after(const char *at, size_t check, size_t offset)
{
    // Callers pass the label's length as check and one more as offset. With 15 and 16, "Contact
    // Person: Ann" gives "Ann", "Contact Person: " gives the empty text, and the bare label gives
    // NULL, which they read as no value.
    if (std::strlen(at) <= check)
        return nullptr;
    // The second branch matters only when offset lies more than one past check; it then points at
    // the terminating zero and not beyond the line.
    return std::strlen(at) >= offset ? at + offset : at + std::strlen(at);
}

/* ---- management-server users ---- */

const MsgRow kUserRows[] = {
    {"Unable to obtain storage system information", ZUB_CIL_RC_PIPE, msg_code},
    {"Unsupported subsystem", ZUB_CIL_RC_PIPE, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
};

struct Users {
    T_ZUB_CCB *ccb;
    // Stays null until the first "Username: " line, so an answer that names nobody gives the
    // caller no list instead of an empty one.
    T_ZUB_CIL_USER_LIST *list = nullptr;
};

// Sets both result and status: the result is the code to report, and the status stops further
// lines from being read into a list that could not grow.
void stop_with(LineState *st, int code)
{
    st->result = code;
    st->unexplained = 0;
    st->status = code; // ends the loop
}

// Each "Username: " line opens an entry, and the role and scope lines after it fill that entry.
// Role and scope lines before the first user are taken and dropped, and false hands the line on.
bool user_line(void *context, char *line, LineState *st)
{
    auto *u = static_cast<Users *>(context);
    char *v = nullptr;
    if ((v = after_label(line, "Username: ")) != nullptr) {
        if (u->list == nullptr) {
            u->list = static_cast<T_ZUB_CIL_USER_LIST *>(std::calloc(1, sizeof(T_ZUB_CIL_USER_LIST)));
            if (u->list == nullptr) {
                stop_with(st, ZUB_CIL_RC_NULL_ARG);
                return true;
            }
        }
        T_ZUB_CIL_USER_LIST *l = u->list;
        // The count goes up only after the array has grown, so it never covers an entry that was
        // not allocated. On failure the users read before stay in the list, which
        // MgmtSrvrUsersOutputParser releases.
        if (cilRealloc(reinterpret_cast<void **>(&l->users), l->user_count, l->user_count + 1,
                       sizeof(T_ZUB_CIL_USER_INFO)) != 0) {
            stop_with(st, ZUB_CIL_RC_NULL_ARG);
            return true;
        }
        ++l->user_count;
        // A failed copy leaves this entry without a name.
        l->users[l->user_count - 1].user_name = strdup(v);
        return true;
    }
    // Looked up for every line because the growth above may have moved the array.
    T_ZUB_CIL_USER_INFO *cur =
        u->list != nullptr && u->list->user_count > 0 ? &u->list->users[u->list->user_count - 1] : nullptr;
    if ((v = after_label(line, "Role: ")) != nullptr) {
        if (cur != nullptr)
            cur->role = static_cast<uint32_t>(cilStrEnum(u->ccb, v, cilStrMgmtSrvrRole));
        return true;
    }
    if ((v = after_label(line, "Scope: ")) != nullptr) {
        if (cur != nullptr)
            cur->scope = static_cast<uint32_t>(cilStrEnum(u->ccb, v, cilStrMgmtSrvrScope));
        return true;
    }
    return false;
}

// Serves both the run in ZUB_CilMgmtSrvrUsersList_na and the reading in MgmtSrvrUsersOutputParser;
// only the latter adds the hook_context that user_line writes to.
OpDesc users_desc(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::untouched;
    op.rows = kUserRows;
    op.row_count = sizeof kUserRows / sizeof kUserRows[0];
    op.hook = user_line;
    op.hook_first = true;
    op.read_error_result = true;
    op.close = Close::zero;
    op.trace_result = false;
    op.unknown = Unknown::debug;
    return op;
}

/* ---- domain nodes ---- */

const MsgRow kDomainRows[] = {
    {"Too many parameters", kRcBadSwitch, msg_code},
    {"No such host", kRcNoSuchHost, msg_code},
    {"No configuration information could be loaded", kRcNoConfiguration, msg_code},
};

// The leading blank belongs to the marker, so cutting it leaves no trailing space on the address.
const char kMaster[] = " (Master)";

struct Domain {
    T_ZUB_CCB *ccb;
    // The list belongs to the caller of DomainLiteOutputParser; this is only the pointer the lines
    // are stored through.
    T_ZUB_CIL_DOMAIN_LITE *list;
    // Counts the addresses of the current node, not of the whole domain, and decides which of the
    // two slots the next one takes.
    int addresses = 0;
    LineState st;
};

/* A domain line: false ends the loop. */
bool domain_line(Domain *d, char *line)
{
    LineState &st = d->st;
    T_ZUB_CIL_DOMAIN_LITE *l = d->list;
    char *v = nullptr;
    if ((v = after_label(line, "Node: ")) != nullptr) {
        if (cilRealloc(reinterpret_cast<void **>(&l->nodes), l->node_count, l->node_count + 1,
                       sizeof(T_ZUB_CIL_DOMAIN_NODE)) != 0) {
            // Only the status is set here, not the result. The parser tells such a status from a
            // reader failure by its by_line flag and returns it as it is.
            st.status = ZUB_CIL_RC_NULL_ARG;
            return false;
        }
        ++l->node_count;
        // Without this reset the first address of the second node would be counted after those of
        // the first and land in the wrong slot or in none.
        d->addresses = 0;
        l->nodes[l->node_count - 1].name = strdup(v);
        if (l->nodes[l->node_count - 1].name == nullptr) {
            st.status = ZUB_CIL_RC_NULL_ARG;
            return false;
        }
        return true;
    }
    // Address and type lines before the first node have no node to fill.
    T_ZUB_CIL_DOMAIN_NODE *cur = l->node_count > 0 ? &l->nodes[l->node_count - 1] : nullptr;
    if ((v = after_label(line, "IP Address: ")) != nullptr) {
        if (cur == nullptr)
            return true;
        // The master's marker is cut only from a value that holds more.
        size_t n = std::strlen(v);
        // The marker has nine characters and is taken to end the value. "spa1 (Master)" has 13, so
        // 4 remain and "spa1" is stored; a bare "(Master)" has 8 and is kept whole.
        const size_t cut = sizeof kMaster - 1;
        if (std::strstr(v, "(Master)") != nullptr && n > cut)
            n -= cut;
        ++d->addresses;
        // A third or later address is counted but not stored. The count must still rise, because a
        // following "nodeType: file" line takes back the address read last.
        char **slot = d->addresses == 1 ? &cur->address1 : d->addresses == 2 ? &cur->address2 : nullptr;
        if (slot != nullptr) {
            *slot = strndup(v, n);
            if (*slot == nullptr) {
                st.status = ZUB_CIL_RC_NULL_ARG;
                return false;
            }
        }
        return true;
    }
    if ((v = after_label(line, "nodeType: ")) != nullptr) {
        // Types other than "file" keep the address just read, so there is nothing to do for them.
        if (cur == nullptr || std::strcmp(v, "file") != 0)
            return true;
        // The type line follows the address it describes, so "file" removes the latest one. After
        // two addresses, address2 is freed and the count falls to 1, and the next address goes
        // into address2 again. Clearing the pointer keeps the slot from being freed a second time.
        if (d->addresses == 1) {
            std::free(cur->address1);
            cur->address1 = nullptr;
        } else if (d->addresses == 2) {
            std::free(cur->address2);
            cur->address2 = nullptr;
        }
        if (d->addresses > 0)
            --d->addresses;
        return true;
    }
    const int row = op_match(kDomainRows, sizeof kDomainRows / sizeof kDomainRows[0], line);
    if (row >= 0) {
        // Reading goes on after a message row, so a later row replaces this code. Clearing
        // unexplained keeps the parser from turning the code into ZUB_CIL_RC_NO_DATA.
        st.result = kDomainRows[row].code;
        st.unexplained = 0;
        return true;
    }
    (void)parseCommonErrors(d->ccb, line, &st.status, &st.result, &st.unexplained);
    return true;
}

/* ---- agent configuration ---- */

const MsgRow kAgentRows[] = {
    {"Too few parameters", kRcBadSwitch, msg_code},
    {"Too many parameters", kRcBadSwitch, msg_code},
    {"Inaccessible command", kRcInaccessible, msg_code},
    {"This version of the Agent does not support Remote Agent Configuration", kRcNoRemoteConfig, msg_code},
};

struct Agent {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_AGENT_CONFIG *cur = nullptr;
    // True while lines without a label are further user names: set by a "Users:" line with a
    // value, ended by the polling interval, the privilege message or a new configuration.
    bool continuation = false;
    LineState st;
};

// Also fits a configuration marked with user_count -1: the loop does not run, and both fields
// return to their empty state for the next list.
void free_users(T_ZUB_CIL_AGENT_CONFIG *c)
{
    for (int32_t i = 0; c->users != nullptr && i < c->user_count; ++i)
        std::free(c->users[i]);
    std::free(c->users);
    c->users = nullptr;
    c->user_count = 0;
}

void release_config(T_ZUB_CIL_AGENT_CONFIG *c)
{
    if (c != nullptr) {
        // The names are freed here and the array pointer cleared, so the call below finds no users
        // left to release.
        free_users(c);
        c->user_count = 0;
        (void)ZUB_CilAgentFreeConfigList(nullptr, c);
    }
}

/* One more user name (a copy of text): false when memory ran out. */
bool add_user(T_ZUB_CIL_AGENT_CONFIG *c, const char *text)
{
    // The marker -1 for an unprivileged user counts as no names.
    const int32_t n = c->user_count > 0 ? c->user_count : 0;
    // The array keeps one slot more than it has names, hence the uneven sizes: the first name asks
    // for 0 to 2 slots, the second for 2 to 3, the third for 3 to 4.
    if (cilRealloc(reinterpret_cast<void **>(&c->users), n > 0 ? n + 1 : 0, n + 2, sizeof(char *)) != 0)
        return false;
    c->users[n] = strdup(text);
    if (c->users[n] == nullptr)
        return false;
    // Raised last, so a name whose copy failed is not counted.
    c->user_count = n + 1;
    return true;
}

// Leaves the status alone, so the remaining lines are still read and a later failure can replace
// this code. The non-zero result makes the parser release the configuration at the end.
void agent_fail(Agent *a, int code)
{
    a->st.result = code;
    a->st.unexplained = 0;
}

// The order of the tests matters: labels first, then continuation names, then messages. While a
// user list is open, a line without a label becomes a user name before the message rows are looked
// at. Fields found before "Contact Person:" have no configuration and are dropped.
void agent_line(Agent *a, char *line)
{
    char *at = nullptr;
    if ((at = cilFindSubstring(line, "Contact Person:")) != nullptr) {
        // Allocated before the old configuration is released, so a failure here leaves a->cur
        // valid for the parser to release.
        auto *c = static_cast<T_ZUB_CIL_AGENT_CONFIG *>(std::calloc(1, sizeof(T_ZUB_CIL_AGENT_CONFIG)));
        if (c == nullptr) {
            agent_fail(a, ZUB_CIL_RC_NULL_ARG);
            return;
        }
        // A second configuration replaces the first, which is released.
        release_config(a->cur);
        a->cur = c;
        a->continuation = false;
        if (const char *v = value_after(at, 15, 16)) {
            c->contact_person = strdup(v);
            if (c->contact_person == nullptr)
                agent_fail(a, ZUB_CIL_RC_NULL_ARG);
        }
        return;
    }
    T_ZUB_CIL_AGENT_CONFIG *c = a->cur;
    if ((at = cilFindSubstring(line, "Description:")) != nullptr) {
        if (c != nullptr) {
            if (const char *v = value_after(at, 12, 13)) {
                // A repeated description replaces the earlier one, which would otherwise leak.
                std::free(c->description);
                c->description = strdup(v);
                if (c->description == nullptr)
                    agent_fail(a, ZUB_CIL_RC_NULL_ARG);
            }
        }
        return;
    }
    if (cilFindSubstring(line, "Not a privileged user") != nullptr) {
        if (c != nullptr) {
            free_users(c);
            // The value -1 tells a list that may not be seen from one that is empty; free_users
            // has just set the count to 0, so the marker must come after it.
            c->user_count = -1;
            c->users_listed = 0;
            a->continuation = false;
        }
        return;
    }
    if ((at = cilFindSubstring(line, "Users:")) != nullptr) {
        if (c != nullptr) {
            c->users_listed = 1;
            if (const char *v = value_after(at, 6, 7)) {
                // A second "Users:" line starts the list anew, and a marker of -1 goes back to 0
                // before the first name is added.
                free_users(c);
                if (!add_user(c, v))
                    agent_fail(a, ZUB_CIL_RC_NULL_ARG);
                else
                    a->continuation = true;
            }
        }
        return;
    }
    if ((at = cilFindSubstring(line, "Polling Interval(seconds):")) != nullptr) {
        if (c != nullptr) {
            // The interval ends the user list even when its value is missing. If no number can be
            // read, the field keeps what it had, 0 in a new configuration.
            a->continuation = false;
            if (const char *v = value_after(at, 26, 27))
                (void)std::sscanf(v, "%u", &c->polling_interval);
        }
        return;
    }
    if (a->continuation && c != nullptr) {
        if (!add_user(c, line))
            agent_fail(a, ZUB_CIL_RC_NULL_ARG);
        return;
    }
    const int row = op_match(kAgentRows, sizeof kAgentRows / sizeof kAgentRows[0], line);
    if (row >= 0) {
        agent_fail(a, kAgentRows[row].code);
        return;
    }
    // A non-zero return means the common check has dealt with the line; the others are only traced
    // and do not fail the call.
    if (parseCommonErrors(a->ccb, line, &a->st.status, &a->st.result, &a->st.unexplained) != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "AgentConfigListOutputParser read the following unknown line:");
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
}

// Frees a text answer only. A stream has to go through ZUB_CilPclose, which also yields the exit
// status.
void free_answer(RunOut *run)
{
    if (run->kind == ZUB_CIL_SOURCE_TEXT) {
        std::free(run->text);
        run->text = nullptr;
    }
}

} // namespace

int MgmtSrvrUsersOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int mode, T_ZUB_CIL_USER_LIST **list)
{
    *list = nullptr;
    OpDesc op = users_desc("ZUB_CilMgmtSrvrUsersList_na");
    Users u{ccb};
    op.hook_context = &u;
    RunOut run;
    run.text = text;
    run.stream = stream;
    run.kind = mode;
    const int rc = op_read(ccb, op, &run);
    // A partly filled list is given back here, so the caller sees either the complete list or
    // none.
    if (rc != 0) {
        (void)ZUB_CilMgmtSrvrUserListFree(ccb, u.list);
        return rc;
    }
    *list = u.list;
    return 0;
}

int DomainLiteOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_DOMAIN_LITE **list, int mode)
{
    return zub::framed("DomainLiteOutputParser", __FILE__, __LINE__, [&]() -> int {
        if (list == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *list = static_cast<T_ZUB_CIL_DOMAIN_LITE *>(std::calloc(1, sizeof(T_ZUB_CIL_DOMAIN_LITE)));
        if (*list == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // The list exists before the first line, so an answer without nodes and without errors
        // gives an empty list, not a null one.
        Domain d{ccb, *list, 0, LineState()};
        bool go = true;
        bool by_line = false; // a status set by a line, not by the reader
        const bool have_buffer = for_each_answer_line(
            ccb, text, stream, mode, &d.st.status,
            [&](char *line) {
                go = domain_line(&d, line);
                by_line = d.st.status != 0;
            },
            [&] { return !go; });
        if (!have_buffer) {
            (void)ZUB_CilFreeDomainLite(ccb, *list);
            *list = nullptr;
            return ZUB_CALLOC_FAILURE;
        }
        // A reader failure is the result as well.
        if (!by_line && d.st.status != 0)
            d.st.result = d.st.status;
        // Checked after the reader failure, so an unexplained answer wins over every code found
        // before it.
        if (d.st.unexplained == 1)
            d.st.result = ZUB_CIL_RC_NO_DATA;
        if (d.st.result != 0) {
            (void)ZUB_CilFreeDomainLite(ccb, *list);
            *list = nullptr;
        }
        // With result 0 this can still be a status set by domain_line when memory ran out.
        return d.st.result != 0 ? d.st.result : d.st.status;
    });
}

int AgentConfigListOutputParser(T_ZUB_CCB *ccb, T_ZUB_CIL_AGENT_CONFIG **config, char *text, FILE *stream, int mode)
{
    *config = nullptr;
    Agent a{ccb, nullptr, false, LineState()};
    const bool have_buffer = for_each_answer_line(
        ccb, text, stream, mode, &a.st.status, [&](char *line) { agent_line(&a, line); }, [] { return false; });
    // No line was read in this case, so there is no configuration to release.
    if (!have_buffer)
        return kRcLineBuffer;
    if (a.st.unexplained == 1)
        a.st.result = ZUB_CIL_RC_NO_DATA;
    const int rc = a.st.result != 0 ? a.st.result : a.st.status;
    // An answer that raised no error but had no "Contact Person:" line passes this test with a.cur
    // null: success then comes with a null configuration.
    if (rc != 0) {
        release_config(a.cur);
        return rc;
    }
    *config = a.cur;
    return 0;
}

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilMgmtSrvrUsersList_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilMgmtSrvrUsersList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        Line cmd;
        cmd.lit("security -list");
        RunOut run;
        int rc = op_execute(ccb, users_desc(name), cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_USER_LIST *list = nullptr;
        // Text and stream pass to the parser, which releases them, unlike the domain and agent
        // calls below, which free or close the answer themselves.
        rc = MgmtSrvrUsersOutputParser(ccb, run.text, run.stream, run.kind, &list);
        if (rc == 0)
            *record = list;
        return rc;
    });
}

int ZUB_CilGetDomainLite_na(T_ZUB_CCB *ccb, void **record)
{
    static const char name[] = "ZUB_CilGetDomainLite_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || record == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *record = nullptr;
        Line cmd;
        // Up to revision 0x71EFF the command stays "domain -list"; from 0x71F00 on it becomes
        // "domain -list -all".
        cmd.lit("domain -list");
        if (ccb->array_revision > kLastListWithoutAll)
            cmd.lit(" -all");
        // Carries neither rows nor a hook, because DomainLiteOutputParser matches the lines
        // itself.
        OpDesc op;
        op.name = name;
        op.poll = Poll::untouched;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_DOMAIN_LITE *list = nullptr;
        rc = DomainLiteOutputParser(ccb, run.text, run.stream, &list, run.kind);
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            free_answer(&run);
        } else {
            int exit_status = 0;
            // The stream is closed whatever the parser returned, but the exit status is examined
            // only when rc is 0, so a signal does not hide an earlier code.
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0)
                rc = check_and_set_for_signals(exit_status, 0);
        }
        if (rc != 0) {
            // The parser drops the list only for a non-zero result. When a line ran out of memory,
            // list still holds the nodes read so far and is released here.
            op_trace_failure(name, rc, kTraceOpError);
            (void)ZUB_CilFreeDomainLite(ccb, list);
            return rc;
        }
        *record = list;
        return 0;
    });
}

int ZUB_CilAgentConfigList_na(T_ZUB_CCB *ccb, const char *host, void **record)
{
    static const char name[] = "ZUB_CilAgentConfigList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Must come before the version check and the run, so that both work with this word; every
        // return below restores the caller's.
        InterfaceWord word(ccb, kAgentInterfaceWord);
        // The version is checked before record is tested for null, so an old CLI gives kRcOldCli
        // even with a null record, and the pointer is cleared only if there is one.
        if (isValidVersion(ccb, 0) != 1) {
            if (record != nullptr)
                *record = nullptr;
            op_trace_failure(name, kRcOldCli, kTraceOpError);
            return kRcOldCli;
        }
        if (record == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        // The host stays the block's address for the commands that follow.
        if (host != nullptr && host[0] != '\0')
            ccb->address_override = host;
        Line cmd;
        cmd.lit("remoteconfig -getconfig -contact -description -users -interval");
        OpDesc op;
        op.name = name;
        op.poll = Poll::none;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_AGENT_CONFIG *config = nullptr;
        rc = AgentConfigListOutputParser(ccb, &config, run.text, run.stream, run.kind);
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            free_answer(&run);
        } else {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0) {
                const int sig = check_and_set_for_signals(exit_status, 0);
                // The parser succeeded, so config is still owned here and must be released before
                // leaving. A failed close without a signal does not spoil the answer already read.
                if (sig != 0) {
                    op_trace_failure(name, sig, kTraceOpError);
                    release_config(config);
                    return sig;
                }
            }
        }
        // The parser has released its configuration for any non-zero code, so nothing is left to
        // free.
        if (rc != 0)
            return rc;
        *record = config;
        return 0;
    });
}

} // extern "C"
