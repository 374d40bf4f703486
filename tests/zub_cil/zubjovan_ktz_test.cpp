// Pool snapshots, snapshot consistency groups and mount points: commands as
// the CLI gets them, each message to its code, refusals, and caller texts
// (the member list among them) as single words.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjovan_snap_internal.h"

namespace {

#ifdef FAKECLI_PATH

using nlohmann::json;

// Fixture for the snapshot commands. The base supplies the control block c, the fake CLI and
// runs(), which gives the words of each logged run in order. Tests pick the CLI's output with
// answer() and compare whole word lists.
class KtzOps : public ciltest::FakeCliOps {
protected:
    KtzOps() : FakeCliOps(0x072100) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        // The default is a CLI that prints nothing, which these calls take as success. A test that
        // needs a message replaces it.
        answer({{"stdout", ""}});
    }
    // Splits an expected command at blanks, so it suits only commands whose values contain none.
    // CallerTextsArriveAsOneWord spells out its word lists for that reason.
    static std::vector<std::string> words(const std::string &text) { return inqsupport::blank_words(text); }
    // Replaces the whole rule set with this single rule; answers set earlier do not pile up.
    void answer(const json &rule) { fake.set_rules(json::array({rule})); }
};

// Keys for call(), one for each command under test. A new entry needs its own case there, since
// the default branch runs the mount point detach.
enum Op { kcreate, kattr, kdelete, kcopy, krestore, kattach, kdetach, gcreate, gattr, gcontrol, gdelete, mpattach,
          mpdetach };

// Records take their own count beside this array, and the count decides how many entries are used:
// 3 gives "5,6,7", 2 gives "5,6".
const char *const kMembers[] = {"5", "6", "7"};

// Runs one operation with a valid, well-filled request. Two tests rely on this: the command test
// compares the resulting words, and the message test needs requests that pass the argument checks,
// so that the code it sees comes from the CLI's text.
int call(T_ZUB_CCB *c, Op op)
{
    // Unit 2 is days, so {2, 7} is written as "-keepFor 7d". The records are static and may
    // therefore point to one another and be reused on each call.
    static const T_ZUB_CIL_KTZ_SNAP_RETENTION keep = {2, 7};
    // Resource type 1 is written as "LUN". In the last two fields 1 means yes and 2 means no,
    // which gives "-allowAutoDelete yes -allowReadWrite no".
    static const T_ZUB_CIL_KTZ_SNAP_CREATE create = {"lun5", 1, "s1", "d1", &keep, 1, 2};
    // The null description drops -descr from the command. The two choices are the reverse of those
    // in the create record, so a mix-up of the two fields would show.
    static const T_ZUB_CIL_KTZ_SNAP_ATTR attr = {"s2", nullptr, &keep, 2, 1};
    static const T_ZUB_CIL_KTZ_SNAP_RESTORE restore = {"bak", "mp1"};
    static const T_ZUB_CIL_KTZ_SNAP_CG_CREATE group = {"g1", 3, kMembers, "gd", 2};
    static const T_ZUB_CIL_KTZ_SNAP_CG_ATTR gattrs = {"g2", "gd2", 1};
    // Action 3 replaces the member list (-replmember). The count is 2 on purpose, to show that the
    // third entry of kMembers is not read.
    static const T_ZUB_CIL_KTZ_SNAP_CG_MEMBERS members = {3, 2, kMembers};
    // Held in variables because the calls take the address of a text pointer. That gives them two
    // ways to be empty: a null reference and a reference to a null text.
    static const char *const copy_name = "c1";
    static const char *const mp = "mp1";
    static const char *const snap = "s1";
    switch (op) {
    case kcreate:
        return ZUB_CilKTZSnapCreate_na(c, &create);
    case kattr:
        return ZUB_CilKTZSnapAttrSet_na(c, "id1", &attr);
    case kdelete:
        return ZUB_CilKTZSnapDelete_na(c, "id1");
    case kcopy:
        return ZUB_CilKTZOrbisk_na(c, "id1", &copy_name);
    case krestore:
        // The final 1 asks for -o, the word that goes without confirmation; OptionsLeftOut passes
        // 0 and the word disappears.
        return ZUB_CilKTZSnapRestore_na(c, "id1", &restore, 1);
    case kattach:
        return ZUB_CilKTZSnapAttach_na(c, "id1", &mp);
    case kdetach:
        return ZUB_CilKTZSnapDetach_na(c, "id1", &mp);
    case gcreate:
        return ZUB_CilKTZSnapCGCreate_na(c, &group);
    case gattr:
        return ZUB_CilKTZSnapCGAttrSet_na(c, "g1", &gattrs);
    case gcontrol:
        return ZUB_CilKTZSnapCGControl_na(c, "g1", &members);
    case gdelete:
        // The final 1 adds -destroySnapshots; with 0 the group is destroyed without that word.
        return ZUB_CilKTZSnapCGDelete_na(c, "g1", 1);
    case mpattach:
        return ZUB_CilKTZAttachSnapMP_na(c, "mp1", &snap);
    // Serves mpdetach. Being the default, it also makes every path return a value.
    default:
        return ZUB_CilKTZDetachSnapMP_na(c, "mp1");
    }
}

// The order of words is part of the check. Two commands differ from the others: the copy puts -o
// before -name, and the mount point attach has no -o at all.
TEST_F(KtzOps, CommandsAsTheCliGetsThem)
{
    struct Case {
        Op op;
        const char *command;
    } cases[] = {
        {kcreate, "snap -create -res lun5 -resType LUN -name s1 -descr d1 -keepFor 7d -allowAutoDelete yes "
                  "-allowReadWrite no -o"},
        {kattr, "snap -modify -id id1 -name s2 -keepFor 7d -allowAutoDelete no -allowReadWrite yes -o"},
        {kdelete, "snap -destroy -id id1 -o"},
        {kcopy, "snap -copy -id id1 -o -name c1"},
        {krestore, "snap -restore -id id1 -bakName bak -res mp1 -o"},
        {kattach, "snap -attach -id id1 -res mp1 -o"},
        {kdetach, "snap -detach -id id1 -res mp1 -o"},
        {gcreate, "snap -group -create -name g1 -res 5,6,7 -descr gd -allowSnapAutoDelete no -o"},
        {gattr, "snap -group -modify -id g1 -name g2 -descr gd2 -allowSnapAutoDelete yes -o"},
        {gcontrol, "snap -group -replmember -id g1 -res 5,6 -o"},
        {gdelete, "snap -group -destroy -id g1 -destroySnapshots -o"},
        {mpattach, "lun -attach -l mp1 -snapName s1"},
        {mpdetach, "lun -detach -l mp1 -o"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        fake.clear_log();
        c.poll_request[0] = c.poll_request[1] = 0;
        EXPECT_EQ(0, call(&c, k.op));
        auto r = runs();
        // Stops the test when the number of runs is wrong, because r[0] would not exist after zero
        // runs.
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(words(k.command), r[0]);
    }
}

// Shows which empty fields drop their words and which codes stand for no choice. A row may make
// two calls; its expected commands are then joined with '|'.
TEST_F(KtzOps, OptionsLeftOut)
{
    // The remaining units: 1 is written as h, 3 as m and 4 as y. The count is signed and not
    // checked for its sign, so {3, -1} comes out as "-1m".
    static const T_ZUB_CIL_KTZ_SNAP_RETENTION hours = {1, 12}, months = {3, -1}, years = {4, 2};
    struct Case {
        const char *what;
        // A plain function pointer accepts only lambdas without captures, which is why the records
        // they share are static or declared outside the test.
        int (*fn)(T_ZUB_CCB *);
        const char *command;
    } cases[] = {
        {"create: type 0, nothing else",
         [](T_ZUB_CCB *b) {
             // Type 0 leaves out -resType. The last two fields are 0 and 3, and neither yields a
             // word: just 1 and 2 count as a choice.
             T_ZUB_CIL_KTZ_SNAP_CREATE r = {"cg1", 0, nullptr, nullptr, nullptr, 0, 3};
             return ZUB_CilKTZSnapCreate_na(b, &r);
         },
         "snap -create -res cg1 -o"},
        {"create: group, hours",
         [](T_ZUB_CCB *b) {
             // Type 2 is written as "CG". The out-of-range 3 now sits in the auto-delete field, so
             // both fields are seen to ignore it.
             T_ZUB_CIL_KTZ_SNAP_CREATE r = {"cg1", 2, nullptr, nullptr, &hours, 3, 0};
             return ZUB_CilKTZSnapCreate_na(b, &r);
         },
         "snap -create -res cg1 -resType CG -keepFor 12h -o"},
        {"modify: months and years",
         [](T_ZUB_CCB *b) {
             T_ZUB_CIL_KTZ_SNAP_ATTR a = {nullptr, "d", &months, 0, 0};
             int rc = ZUB_CilKTZSnapAttrSet_na(b, "i", &a);
             a = {nullptr, nullptr, &years, 0, 0};
             // A failure of the first call is returned at once and the second is not made, so the
             // row fails on its code as well as on the missing command.
             return rc != 0 ? rc : ZUB_CilKTZSnapAttrSet_na(b, "j", &a);
         },
         "snap -modify -id i -descr d -keepFor -1m -o|snap -modify -id j -keepFor 2y -o"},
        {"restore: no options, no confirmation",
         [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapRestore_na(b, "i", nullptr, 0); }, "snap -restore -id i"},
        {"restore: target only",
         [](T_ZUB_CCB *b) {
             T_ZUB_CIL_KTZ_SNAP_RESTORE o = {nullptr, "lun9"};
             return ZUB_CilKTZSnapRestore_na(b, "i", &o, 0);
         },
         "snap -restore -id i -res lun9"},
        {"detach: no mount point", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapDetach_na(b, "i", nullptr); },
         "snap -detach -id i -o"},
        {"detach: reference to nothing",
         [](T_ZUB_CCB *b) {
             // For a detach, a reference to a null text means the same as no reference: -res is
             // left out. The attach refuses both.
             const char *none = nullptr;
             return ZUB_CilKTZSnapDetach_na(b, "i", &none);
         },
         "snap -detach -id i -o"},
        {"group: no members, no choice",
         [](T_ZUB_CCB *b) {
             // A count of 0 leaves out -res even though the array itself is given.
             T_ZUB_CIL_KTZ_SNAP_CG_CREATE g = {"g", 0, kMembers, nullptr, 0};
             return ZUB_CilKTZSnapCGCreate_na(b, &g);
         },
         "snap -group -create -name g -o"},
        {"members added and removed",
         [](T_ZUB_CCB *b) {
             // Action 1 is -addmember with one entry, and action 2 below is -rmmember with all
             // three.
             T_ZUB_CIL_KTZ_SNAP_CG_MEMBERS m = {1, 1, kMembers};
             int rc = ZUB_CilKTZSnapCGControl_na(b, "g", &m);
             m = {2, 3, kMembers};
             return rc != 0 ? rc : ZUB_CilKTZSnapCGControl_na(b, "g", &m);
         },
         "snap -group -addmember -id g -res 5 -o|snap -group -rmmember -id g -res 5,6,7 -o"},
        {"group destroy keeps snapshots", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapCGDelete_na(b, "g", 0); },
         "snap -group -destroy -id g -o"},
        {"group modify: nothing but the id",
         [](T_ZUB_CCB *b) {
             // An update without any change is still sent; judging it is left to the CLI.
             T_ZUB_CIL_KTZ_SNAP_CG_ATTR a = {nullptr, nullptr, 0};
             return ZUB_CilKTZSnapCGAttrSet_na(b, "g", &a);
         },
         "snap -group -modify -id g -o"},
        {"attach mount point without a snapshot name",
         [](T_ZUB_CCB *b) {
             // The reference must be given, but the text behind it may be null, and then -snapName
             // is left out. A null reference is refused, as RefusalsRunNothing shows.
             const char *none = nullptr;
             return ZUB_CilKTZAttachSnapMP_na(b, "mp", &none);
         },
         "lun -attach -l mp"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        EXPECT_EQ(0, k.fn(&c));
        std::vector<std::vector<std::string>> want;
        std::string all = k.command;
        // Cuts the expected text at each '|'. For "A|B" the first pass stores A and moves past the
        // bar, the second finds no bar, stores B and leaves. A text without a bar gives one
        // command.
        for (size_t at = 0;;) {
            size_t bar = all.find('|', at);
            want.push_back(words(all.substr(at, bar == std::string::npos ? std::string::npos : bar - at)));
            if (bar == std::string::npos)
                break;
            at = bar + 1;
        }
        // Comparing the full lists also catches a run too many or too few, and a wrong order.
        EXPECT_EQ(want, runs());
    }
}

// Two kinds of refusal are told apart. A null argument to the call itself gives -16015 and a
// failure line in the trace; a bad value inside a record or behind a reference gives its code
// without that line.
TEST_F(KtzOps, RefusalsRunNothing)
{
    // Units run from 1 to 4, so 5 and 0 are the nearest values outside the range on either side.
    static const T_ZUB_CIL_KTZ_SNAP_RETENTION bad_unit = {5, 1}, no_unit = {0, 1};
    struct Case {
        const char *what;
        int (*fn)(T_ZUB_CCB *);
        int rc;
        // Kept apart from rc because the code alone does not settle it: a copy without a reference
        // and one whose reference holds null both return -16015, yet just the first is traced as a
        // failure.
        bool failure_trace;
    } cases[] = {
        {"create: no record", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapCreate_na(b, nullptr); }, -16015, true},
        {"create: no resource",
         [](T_ZUB_CCB *b) {
             // A missing resource is -16027, unlike the -16015 for a missing record.
             T_ZUB_CIL_KTZ_SNAP_CREATE r = {nullptr, 1, nullptr, nullptr, nullptr, 0, 0};
             return ZUB_CilKTZSnapCreate_na(b, &r);
         },
         -16027, false},
        {"create: type 3",
         [](T_ZUB_CCB *b) {
             // Types 1 and 2 have words and 0 means none, so 3 is the first value refused. Compare
             // the yes/no fields, where a 3 is silently left out.
             T_ZUB_CIL_KTZ_SNAP_CREATE r = {"l", 3, nullptr, nullptr, nullptr, 0, 0};
             return ZUB_CilKTZSnapCreate_na(b, &r);
         },
         -16004, false},
        {"create: unit 5",
         [](T_ZUB_CCB *b) {
             T_ZUB_CIL_KTZ_SNAP_CREATE r = {"l", 1, nullptr, nullptr, &bad_unit, 0, 0};
             return ZUB_CilKTZSnapCreate_na(b, &r);
         },
         -16004, false},
        {"modify: unit 0",
         [](T_ZUB_CCB *b) {
             T_ZUB_CIL_KTZ_SNAP_ATTR a = {nullptr, nullptr, &no_unit, 0, 0};
             return ZUB_CilKTZSnapAttrSet_na(b, "i", &a);
         },
         -16004, false},
        {"modify: no record", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapAttrSet_na(b, "i", nullptr); }, -16015, true},
        {"delete: no id", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapDelete_na(b, nullptr); }, -16015, true},
        {"copy: no reference", [](T_ZUB_CCB *b) { return ZUB_CilKTZOrbisk_na(b, "i", nullptr); }, -16015, true},
        {"copy: reference to nothing",
         [](T_ZUB_CCB *b) {
             // The reference is valid but the text is null; a copy needs a name, so this is
             // refused.
             const char *none = nullptr;
             return ZUB_CilKTZOrbisk_na(b, "i", &none);
         },
         -16015, false},
        {"attach: reference to nothing",
         [](T_ZUB_CCB *b) {
             const char *none = nullptr;
             return ZUB_CilKTZSnapAttach_na(b, "i", &none);
         },
         -16015, false},
        {"attach: no mount point", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapAttach_na(b, "i", nullptr); }, -16015,
         true},
        {"restore: no id", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapRestore_na(b, nullptr, nullptr, 1); }, -16015,
         true},
        {"members: action 4",
         [](T_ZUB_CCB *b) {
             // Actions end at 3, so 4 is the first one without a command word.
             T_ZUB_CIL_KTZ_SNAP_CG_MEMBERS m = {4, 1, kMembers};
             return ZUB_CilKTZSnapCGControl_na(b, "g", &m);
         },
         -16004, false},
        {"members: no record", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapCGControl_na(b, "g", nullptr); }, -16015,
         true},
        {"group create: no name",
         [](T_ZUB_CCB *b) {
             // The group name is the one required field here: a group without members or
             // description is accepted in OptionsLeftOut.
             T_ZUB_CIL_KTZ_SNAP_CG_CREATE g = {nullptr, 0, nullptr, nullptr, 0};
             return ZUB_CilKTZSnapCGCreate_na(b, &g);
         },
         -16027, false},
        {"group destroy: no id", [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapCGDelete_na(b, nullptr, 0); }, -16015, true},
        {"mount point attach: no reference", [](T_ZUB_CCB *b) { return ZUB_CilKTZAttachSnapMP_na(b, "mp", nullptr); },
         -16015, true},
        {"mount point detach: none", [](T_ZUB_CCB *b) { return ZUB_CilKTZDetachSnapMP_na(b, nullptr); }, -16015,
         true},
        {"too long an id",
         [](T_ZUB_CCB *b) { return ZUB_CilKTZSnapDelete_na(b, std::string(510, 'i').c_str()); }, -17150, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // A new capture for each row, so that a failure line from an earlier row cannot satisfy
        // this one.
        inqsupport::Capture cap(ZUB_DBG1);
        EXPECT_EQ(k.rc, k.fn(&c));
        // Compared in both directions: a failure line that appears where none is expected fails
        // the row too. The search text includes the code, so a line with another status does not
        // count.
        EXPECT_EQ(k.failure_trace, cap.text().find("() failed with status " + std::to_string(k.rc)) !=
                                       std::string::npos);
    }
    // One check after the loop is enough, because no row may run anything and the log is not
    // cleared in between.
    EXPECT_TRUE(fake.log().empty());
}

// Each operation has its own table of messages, so every row names the operation with the text.
// "specified snapshot name is already in use" is -17152 from a create but -16114 from a modify,
// and "Invalid LUN type" is -16070 from a restore but -17170 from a mount point attach.
TEST_F(KtzOps, EachMessageToItsCode)
{
    struct Case {
        Op op;
        // This is all the CLI prints, so the fragment alone must be enough to find the code. Some
        // fragments start inside a word, such as "annot attach a snapshot", and must be matched
        // without the missing letter.
        const char *text;
        int rc;
    } cases[] = {
        {kcreate, "not supported", -16016},
        {kcreate, "specified LUN does not exist", -16048},
        {kcreate, "logical unit is in the blackout period", -17174},
        {kcreate, "source is a snapshot mount point to which a snapshot of a consistency group is attached", -17180},
        {kcreate, "snapshot of a consistency group which has no members is not allowed", -17155},
        {kcreate, "not a valid pool LUN", -17161},
        {kcreate, "snapshot mount point is not attached", -17167},
        {kcreate, "some members of the group are unattached snapshot mount points", -17167},
        {kcreate, "specified resource does not exist", -17161},
        {kcreate, "specified consistency group does not exist", -17153},
        {kcreate, "specified snapshot name is already in use", -17152},
        {kcreate, "Valid values are: (cg,lun)", -16070},
        {kcreate, "syntax error in the command", -16004},
        {kcreate, "source LUN belongs to a consistency group", -17156},
        {kcreate, "maximum number of snapshots associated with the primary LUN has already been created on this array", -17178},
        {kcreate, "specified retention time is invalid", -16070},
        {kcreate, "not a valid name", -16070},
        {kcreate, "LUN is being used by a feature of the storage system", -16122},
        {kcreate, "snapshot could not be created", -17179},
        {kcreate, "Cannot create the snapshot", -17179},
        {kattr, "not supported", -16016},
        {kattr, "specified LUN does not exist", -16048},
        {kattr, "Could not retrieve the specified (Snapshot)", -17151},
        {kattr, "specified snapshot name is already in use", -16114},
        {kattr, "least one out of the following options should be specified", -16004},
        {kattr, "syntax error in the command", -16004},
        {kattr, "specified retention time is invalid", -16070},
        {kattr, "not a valid name", -16070},
        {kattr, "Cannot create user snapshot because the limit for user snapshots per device has been exceeded.", -17043},
        {kattr, "snapshot is attached to a snapshot mount point", -17159},
        {kdelete, "not supported", -16016},
        {kdelete, "specified snapshot does not exist", -17151},
        {kdelete, "attached to a snapshot mount point", -17159},
        {kdelete, "syntax error in the command", -16004},
        {kdelete, "not a valid name", -16070},
        {kcopy, "not supported", -16016},
        {kcopy, "specified snapshot does not exist", -17151},
        {kcopy, "specified snapshot name is already in use", -17152},
        {kcopy, "attached snapshot cannot be used as the source of a copy operation", -17159},
        {kcopy, "LUN is being used by a feature of the storage system", -16122},
        {kcopy, "syntax error in the command", -16004},
        {kcopy, "not a valid name", -16070},
        {krestore, "not supported", -16016},
        {krestore, "LUN does not exist", -16048},
        {krestore, "specified snapshot does not exist", -17151},
        {krestore, "Could not retrieve the specified (Snapshot). The (Snapshot) may not exist", -17151},
        {krestore, "specified resource does not exist", -17161},
        {krestore, "pecified snapshot is attached", -17159},
        {krestore, "specified snapshot name is already in use", -17152},
        {krestore, "snapshot and snapshot mount point are associated with different primary LUNs", -17158},
        {krestore, "unattached snapshot mount point cannot be used as destination", -17167},
        {krestore, "operation is disallowed", -16004},
        {krestore, "Invalid LUN type", -16070},
        {krestore, "syntax error in the command", -16004},
        {krestore, "To restore a snap, the target must be specified", -16070},
        {krestore, "Cannot restore", -17182},
        {krestore, "not a valid name", -16070},
        {kattach, "not supported", -16016},
        {kattach, "specified snapshot does not exist", -17151},
        {kattach, "syntax error in the command", -16004},
        {kattach, "specified resource does not exist", -17161},
        {kattach, "not a valid name", -16070},
        {kattach, "annot attach a snapshot", -17157},
        {kattach, "specified snapshot cannot be attached to a snapshot mount point in a consistency group", -17157},
        {kattach, "properties of this snapshot do not allow it to be attached", -17157},
        {kattach, "snapshot cannot be attached", -17157},
        {kattach, "snapshot and snapshot mount point are associated with different primary LUNs", -17158},
        {kattach, "snapshot is attached to a snapshot mount point", -17159},
        {kattach, "operation is disallowed", -16004},
        {kattach, "LUN is being used by a feature of the storage system", -16122},
        {kattach, "Invalid LUN type", -16070},
        {kattach, "snapshot mount point cannot be attached because it is already attached", -17163},
        {kattach, "associated with different primary LUNs", -17158},
        {kdetach, "not supported", -16016},
        {kdetach, "specified snapshot does not exist", -17151},
        {kdetach, "specified resource does not exist", -17161},
        {kdetach, "snapshot is not attached", -17160},
        {kdetach, "syntax error in the command", -16004},
        {kdetach, "LUN is being used by a feature of the storage system", -16122},
        {kdetach, "not a valid name", -16070},
        {gcreate, "not supported", -16016},
        {gcreate, "LUN does not exist", -16048},
        {gcreate, "specified consistency group does not exist", -17153},
        {gcreate, "specified consistency group name is already in use", -17154},
        {gcreate, "specified resource does not exist", -17161},
        {gcreate, "snapshot mount point cannot be added to the consistency group", -17169},
        {gcreate, "LUN is being used by a feature of the storage system", -16122},
        {gcreate, "specified LUN is already a member of another consistency group", -17156},
        {gcreate, "syntax error in the command", -16004},
        {gcreate, "not a valid name", -16070},
        {gattr, "not supported", -16016},
        {gattr, "LUN does not exist", -16048},
        {gattr, "Could not retrieve the specified (Consistency Group)", -17153},
        {gattr, "specified consistency group does not exist", -17153},
        {gattr, "(Consistency Group) may not exist", -17153},
        {gattr, "specified consistency group name is already in use", -17154},
        {gattr, "least one out of the following options should be specified", -16004},
        {gattr, "syntax error in the command", -16004},
        {gattr, "not a valid name", -16070},
        {gcontrol, "not supported", -16016},
        {gcontrol, "Cannot find the consistency group", -17153},
        {gcontrol, "LUN does not exist", -17161},
        {gcontrol, "specified consistency group does not exist", -17153},
        {gcontrol, "specified consistency group name is already in use", -17154},
        {gcontrol, "specified resource does not exist", -17161},
        {gcontrol, "specified LUN is already a member of another consistency group", -17156},
        {gcontrol, "not all of them are members of that consistency group", -17177},
        {gcontrol, "Consistency groups may contain only primary LUNs or only snapshot mount points", -17168},
        {gcontrol, "snapshot mount point cannot be added to the consistency group", -17169},
        {gcontrol, "LUN is being used by a feature of the storage system", -16122},
        {gcontrol, "syntax error in the command", -16004},
        {gcontrol, "not a valid name", -16070},
        {gdelete, "not supported", -16016},
        {gdelete, "specified consistency group does not exist", -17153},
        {gdelete, "Cannot find the consistency group", -17153},
        {gdelete, "consistency group cannot be destroyed because snapshots of it exist", -17162},
        {gdelete, "attached to a snapshot mount point", -17159},
        {gdelete, "syntax error in the command", -16004},
        {gdelete, "not a valid name", -16070},
        {mpattach, "not supported", -16016},
        {mpattach, "command can be used only for Pool luns", -17161},
        {mpattach, "not a snapshot mount point", -17170},
        {mpattach, "LUN does not exist", -16048},
        {mpattach, "specified snapshot does not exist", -17151},
        {mpattach, "snapshot mount point cannot be attached because it is already attached", -17163},
        {mpattach, "specified snapshot cannot be attached to a snapshot mount point in a consistency group", -17157},
        {mpattach, "syntax error in the command", -16004},
        {mpattach, "not a valid name", -16070},
        {mpattach, "properties of this snapshot do not allow it to be attached", -17157},
        {mpattach, "snapshot and snapshot mount point are associated with different primary LUNs", -17158},
        {mpattach, "snapshot is attached to a snapshot mount point", -17159},
        {mpattach, "operation is disallowed", -16004},
        {mpattach, "Invalid LUN type", -17170},
        {mpdetach, "not supported", -16016},
        {mpdetach, "command can be used only for Pool luns", -17161},
        {mpdetach, "LUN does not exist", -16048},
        {mpdetach, "not a snapshot mount point", -17170},
        {mpdetach, "specified snapshot does not exist", -17151},
        {mpdetach, "Snapshot mount point is not currently attached", -17160},
        {mpdetach, "syntax error in the command", -16004},
        {mpdetach, "not a valid name", -16070},
        // Unknown lines are traced only; a common error line sets the flag.
        {kcreate, "something new", 0},
        {gcreate, "something new", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // Replaces the previous row's rule, so each call sees one message, ended by a newline as a
        // complete line.
        answer({{"stdout", std::string(k.text) + "\n"}});
        // The requests in call() are valid, so a non-zero code can only stem from the printed
        // text. The last two rows expect 0 for unknown text, where the host commands return
        // -16027.
        EXPECT_EQ(k.rc, call(&c, k.op));
    }
}

// Passes each text through every kind of place it can occupy: resource, name, description, id,
// group member and mount point.
TEST_F(KtzOps, CallerTextsArriveAsOneWord)
{
    // A file in the fake's own directory. The touch commands inside the texts name it, so it would
    // come into being if a shell ever interpreted one of them.
    const std::string planted = fake.path("P");
    // After C++ escaping, the first two are a"b and a\"b: a bare quote, and a quote already
    // preceded by a backslash, which naive quoting would get wrong. The others use command
    // substitution, a semicolon after a blank, and backticks.
    const std::string texts[] = {"a\"b", "a\\\"b", "x$(touch " + planted + ")", "a b;touch " + planted,
                                 "`touch " + planted + "`"};
    for (const std::string &t : texts) {
        SCOPED_TRACE(t);
        fake.clear_log();
        const char *tp = t.c_str();
        // Type, retention and both choices are empty, so the command consists of the fixed words
        // and the three caller texts.
        T_ZUB_CIL_KTZ_SNAP_CREATE r = {tp, 0, tp, tp, nullptr, 0, 0};
        EXPECT_EQ(0, ZUB_CilKTZSnapCreate_na(&c, &r));
        EXPECT_EQ(0, ZUB_CilKTZOrbisk_na(&c, tp, &tp));
        // The members are joined with a comma into a single word, so the text must survive inside
        // a longer one: the expected value is t followed by ",m2".
        const char *const members[] = {tp, "m2"};
        T_ZUB_CIL_KTZ_SNAP_CG_CREATE g = {tp, 2, members, nullptr, 0};
        EXPECT_EQ(0, ZUB_CilKTZSnapCGCreate_na(&c, &g));
        EXPECT_EQ(0, ZUB_CilKTZAttachSnapMP_na(&c, tp, &tp));
        auto r2 = runs();
        // The four calls above are checked by position, so their order must match the indexes
        // below; a different count ends the test before r2 is indexed.
        ASSERT_EQ(4u, r2.size());
        EXPECT_EQ((std::vector<std::string>{"snap", "-create", "-res", t, "-name", t, "-descr", t, "-o"}), r2[0]);
        EXPECT_EQ((std::vector<std::string>{"snap", "-copy", "-id", t, "-o", "-name", t}), r2[1]);
        EXPECT_EQ((std::vector<std::string>{"snap", "-group", "-create", "-name", t, "-res", t + ",m2", "-o"}), r2[2]);
        EXPECT_EQ((std::vector<std::string>{"lun", "-attach", "-l", t, "-snapName", t}), r2[3]);
    }
    // Checked once after all texts, since a file created by any of them would still be there.
    EXPECT_NE(0, ::access(planted.c_str(), F_OK));
}

#endif // FAKECLI_PATH

} // namespace
