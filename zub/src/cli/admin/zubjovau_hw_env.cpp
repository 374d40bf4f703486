// zubjovau_hw_env.cpp - the environment pass of the hardware inventory
// ("environment -list -all"): input power and air-inlet temperature of the
// array, of each enclosure, of each SPS and of SPS batteries.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovau_hw_assets_internal.h"

namespace zub {
namespace cil {
namespace {

constexpr int kRcLineBuffer = -16350;
constexpr int kRcNoSps = -16352;
constexpr const char kParser[] = "EnvironmentListOutputParser";
constexpr int32_t kPowerNotAvailable = 0x7FFFFFFF;
constexpr int32_t kTemperatureNotAvailable = -1;

bool has(const char *line, const char *text) { return cilFindSubstring(line, text) != nullptr; }

void free_env(T_ZUB_CIL_ENV *env)
{
    if (env == nullptr)
        return;
    std::free(env->power);
    std::free(env->temperature);
    std::free(env);
}

struct Block {
    const char *present;
    const char *average;
    int32_t not_available;
};
constexpr Block kPower = {"Present(watts): ", "Average(watts): ", kPowerNotAvailable};
constexpr Block kTemperature = {"Present(degree C): ", "Average(degree C): ", kTemperatureNotAvailable};

// A value after its label: the "Not Available" mark or a number.
void value(T_ZUB_CCB *ccb, const char *line, const char *label, int32_t not_available, int32_t *out, int *conv)
{
    if (has(line, "Not Available")) {
        *out = not_available;
        return;
    }
    std::string text = cilFindSubstring(line, label) + std::strlen(label);
    char *cursor = &text[0];
    uint32_t v = 0;
    const int rc = cilStrInt(ccb, &cursor, &v);
    if (rc != 0)
        *conv = rc;
    else
        *out = static_cast<int32_t>(v);
}

// The lines of one reading block after its header: false at the end of the
// output or a reader failure, true with the line that ended the block.
bool reading(T_ZUB_CCB *ccb, Lines &in, const Block &b, T_ZUB_CIL_ENV_READING *r, int *conv)
{
    while (in.next()) {
        const char *line = in.line();
        if (const char *s = cilFindSubstring(line, "Status: "))
            r->status = cilStrEnum(ccb, s + 8, cilStrEnvStatus);
        else if (has(line, b.present))
            value(ccb, line, b.present, b.not_available, &r->present, conv);
        else if (has(line, b.average))
            value(ccb, line, b.average, b.not_available, &r->average, conv);
        else
            return true;
    }
    return false;
}

// One environment block after its header line into *slot (an earlier
// record there is replaced). The line that ends it is held for the caller.
int set_env(T_ZUB_CCB *ccb, Lines &in, T_ZUB_CIL_ENV **slot)
{
    T_ZUB_CIL_ENV *env = static_cast<T_ZUB_CIL_ENV *>(std::calloc(1, sizeof(T_ZUB_CIL_ENV)));
    if (env == nullptr)
        return ZUB_CALLOC_FAILURE;
    int conv = 0;
    bool have = false;
    // Lines before the first reading are passed over.
    while ((have = in.next()) && !has(in.line(), "Input Power") && !has(in.line(), "Air Inlet Temperature")) {
    }
    if (have && has(in.line(), "Input Power")) {
        env->power = static_cast<T_ZUB_CIL_ENV_READING *>(std::calloc(1, sizeof(T_ZUB_CIL_ENV_READING)));
        if (env->power == nullptr) {
            free_env(env);
            return ZUB_CALLOC_FAILURE;
        }
        have = reading(ccb, in, kPower, env->power, &conv);
    }
    if (have && has(in.line(), "Air Inlet Temperature")) {
        env->temperature = static_cast<T_ZUB_CIL_ENV_READING *>(std::calloc(1, sizeof(T_ZUB_CIL_ENV_READING)));
        if (env->temperature == nullptr) {
            free_env(env);
            return ZUB_CALLOC_FAILURE;
        }
        have = reading(ccb, in, kTemperature, env->temperature, &conv);
    }
    if (have)
        in.hold();
    if (in.status() != 0) {
        free_env(env);
        return in.status();
    }
    free_env(*slot);
    *slot = env;
    return conv;
}

T_ZUB_CIL_ENCLOSURE *by_position(T_ZUB_CIL_ENCLOSURE *list, int32_t count, int32_t bus, int32_t enclosure)
{
    for (int32_t i = 0; i < count; ++i)
        if (list[i].bus == bus && list[i].enclosure == enclosure)
            return &list[i];
    return nullptr;
}

T_ZUB_CIL_ENCLOSURE *processor_only(T_ZUB_CIL_ENCLOSURE *list, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        for (int32_t key : kEnclEnvNoBus)
            if (list[i].type == key)
                return &list[i];
    return nullptr;
}

// An SPS block of the enclosure: 0, -16352, or the reading's failure.
int sps_block(T_ZUB_CCB *ccb, Lines &in, T_ZUB_CIL_ENCLOSURE *e, const char *at)
{
    char letter = '\0';
    const bool battery = Scan(at).lit("SPS Battery ").ch(&letter).ok();
    if (!battery && !Scan(at).lit("SPS Module ").ch(&letter).ok())
        Scan(at).lit("SPS ").ch(&letter);
    T_ZUB_CIL_SPS *sps = nullptr;
    for (uint32_t i = 0; i < e->sps_count && sps == nullptr; ++i)
        if (e->spss[i].letter == letter)
            sps = &e->spss[i];
    if (sps == nullptr) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s() failed to find SPS of enclosure", kParser);
        return kRcNoSps;
    }
    if (!battery)
        return set_env(ccb, in, &sps->env);
    if (sps->battery_count > 0)
        return set_env(ccb, in, &sps->batteries[0].env);
    // No battery to hang it on: the block is read and dropped.
    T_ZUB_CIL_ENV *dropped = nullptr;
    const int rc = set_env(ccb, in, &dropped);
    free_env(dropped);
    return rc;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" int EnvironmentListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_ENCLOSURE *enclosures,
                                           int32_t count, T_ZUB_CIL_ENV **array_env, int mode)
{
    if (ccb == nullptr || array_env == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Lines in(ccb, text, stream, mode);
    if (!in.ready())
        return kRcLineBuffer;
    T_ZUB_CIL_ENV *array = nullptr;
    int status = 0;
    int result = 0;
    unsigned char no_data = 0;
    while (status == 0 && in.next()) {
        const char *line = in.line();
        if (has(line, "Array")) {
            status = set_env(ccb, in, &array);
        } else if (has(line, "Bus") || has(line, "Enclosure")) {
            const char *bus = cilFindSubstring(line, "Bus");
            T_ZUB_CIL_ENCLOSURE *e = nullptr;
            if (bus != nullptr) {
                int32_t b = 0;
                int32_t n = 0;
                if (Scan(bus).lit("Bus ").num(&b).lit(" Enclosure ").num(&n).ok())
                    e = by_position(enclosures, count, b, n);
            } else {
                e = processor_only(enclosures, count);
            }
            if (e == nullptr)
                continue; // no such enclosure listed
            if (const char *sps = cilFindSubstring(line, "SPS "))
                status = sps_block(ccb, in, e, sps);
            else if (bus != nullptr && has(line, "BBU"))
                continue;
            else
                status = set_env(ccb, in, &e->env);
        } else if (parseCommonErrors(ccb, line, &status, &result, &no_data) == 0) {
            zub::tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", kParser);
            zub::tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
        }
    }
    if (status == 0)
        status = in.status();
    if (status != 0)
        op_trace_failure(kParser, status, kTraceOpError);
    const int rc = result != 0 ? result : status;
    if (rc != 0) {
        free_env(array); // handed out only with a clean answer
        array = nullptr;
    }
    *array_env = array;
    return rc;
}
