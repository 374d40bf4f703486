// inq_options.h - the option table of the command line: one row per
// option (its spellings, its argument, what it sets and its help rows).
// The parser (inq_options.cpp) and the help screens (inq_help.cpp) both
// read it; tests walk it.
#ifndef INQ_OPTIONS_H
#define INQ_OPTIONS_H

#include <cstddef>
#include <cstdint>

#include "inquiry.h"

namespace inq {

// Where an option is recognised.
enum class Scope : uint8_t {
    Top,      // an argument of its own
    HbaSub,   // only the argument right after "-hba"
    FibreSub, // only the argument right after "-fibre"
    FileSub,  // only the argument right after the file name of "-hba_file"
    SniaSub,  // only the argument right after "-snia_test"
    IdentSub, // the argument of "-identifier"
};

// The argument an option takes from the next element of argv.
enum class Arg : uint8_t {
    None,
    Hex,     // strtol base 16 into a uint32 member
    Dec,     // strtol base 10 into a uint32 member
    Text,    // copied into a char member; missing or too long: invalid use
    OptText, // like Text, but only taken when one more argument follows
    Choice,  // must be one of the rows of `choice`; else invalid use
};

// Behaviour that is not a member store.
enum class Action : uint8_t { None, Help, Dbg, DbgLog, SortRaw };

// A member store: into the options record or the device-list options.
enum class Rec : uint8_t { None, Opt, Dlo };
enum class Op : uint8_t { Assign, Or };
struct Set {
    Rec rec;
    Op op;
    uint16_t off;
    uint8_t size; // 1, 2 or 4
    uint32_t value;
};

// Sections of the help screens, in the order they are printed.
enum class Section : uint8_t { None, Display, Filter, Query, Device, Other, ZelWwn, Hba, Renamed, Vql };

// One row of a help screen that belongs to an option. Rows of a section
// are printed in the order of `seq`.
enum : uint8_t { HELP_TEXT_BELOW = 0x1 }; // label alone, the text on the next row
struct Help {
    Section section;
    uint8_t seq;
    const char *label; // the option column ("-dev  <device>"); renamed: the old spelling
    const char *text;  // after ": "; renamed: the new spelling
    uint8_t width;     // row width when not the section's own (0)
    uint8_t flags;
    const char *more;  // a continuation row, or null
};

constexpr size_t kMaxSets = 5;

struct Option {
    const char *names[3]; // spellings, the first is the option's own
    Scope scope;
    Arg arg;
    const char *use_name; // name of the "invalid use" message; null: names[0] without "-"
    int8_t mode;          // display_mode it selects, -1 none
    Set sets[kMaxSets];   // stores made when the option is recognised
    Set dest;             // member the argument goes to (off/size; Text: limit = size - 1)
    uint8_t limit;        // Text/OptText: longest argument accepted
    Set arg_set;          // store made when an OptText argument is taken
    Scope choice;         // Choice: where the argument is looked up
    bool follows;         // after the option, the next argument may be a row of `then`
    Scope then;
    Action action;
    Help help[2];
    uint8_t levels;       // library levels that know the option: kAtCurrent, kAtEarlier or both
};

// The level column: options the earlier library level lacks are unknown there.
constexpr uint8_t kAtCurrent = 0x1;
constexpr uint8_t kAtEarlier = 0x2;
constexpr uint8_t kAtThisLevel = ZUB_EARLIER_LEVEL ? kAtEarlier : kAtCurrent;
inline bool at_this_level(const Option &o) { return (o.levels & kAtThisLevel) != 0; }

extern const Option kOptions[];
extern const size_t kOptionCount;

// The row of scope whose spelling equals arg exactly, or null.
const Option *find_option(Scope scope, const char *arg);

} // namespace inq

#endif
