// zubparse_err.cpp - the failure answers every CLI command can print, the
// reader of the emulator configuration file, and the parsers' list of
// tracked allocations.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_file.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub_internal.h"
#include "zubjova_internal.h"

namespace {

#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

constexpr int kNotSet = 1; // the row leaves the line status alone
constexpr int kKeep = 2;   // the row leaves the result alone

struct CommonRow {
    const char *text;
    const char *alt; // a second spelling, or NULL
    int status;      // the line status, or kNotSet
    int result;      // the result, or kKeep
    int nodata;
};

const char kCertChain[] = "Invalid certificate encountered - End-of-chain encountered without finding a trusted "
                          "certificate.";
const char *const kCertWhy[3] = {
    "we can not find a trust chain for the server's certificate:, please certify and store for both SPs",
    "need to install CLI in low security mode, prior to R26 arrays do not support this security level"
    "             Or replace the certificate on the Array manually, MD5 certificate signature algorithm and "
    "certificate key size < 1024 bits is not supported by KSV ",
    "Certificate Verification Error: cannot find a certificate trust chain",
};
const char *const kCertRows[3] = {kCertChain, "Bad certificate signature algorithm",
                                  "Certificate Verification Error"};

// Rows after the certificate rows and the empty line, in the order tried.
const CommonRow kRows[] = {
    {"Command not Supported", nullptr, -16016, -16016, 0},
    {"Command is not supported", nullptr, -16016, -16016, 0},
    {"denied access to this operation because of security role privilege violation", nullptr, -16017, -16017, 0},
    {"The specified server not found", nullptr, -16073, -16073, 0},
    {"A network error occured while trying to connect", "A network error occurred while trying to connect", kNotSet,
     -17116, 0},
    {"Could not connect to the specified host", nullptr, -17116, -17116, 0},
    {"Please specify valid IP address of the storage system and try again", nullptr, -17116, -17116, 0},
    {"time out", nullptr, -17116, -17116, 0},
    {"timed out", nullptr, -17117, -17117, 0},
    {"Error occurred during HTTP request/response from the target", nullptr, -17117, -17117, 0},
    {"Agent not running", nullptr, -16073, -16073, 0},
    {"Error returned from Agent", nullptr, kNotSet, -16074, 0},
    {"nvalid command line parameters", nullptr, -16070, -16070, 0},
    {"Caller not privileged", nullptr, -16017, -16017, 0},
    {"Security file not found", nullptr, -16017, -16017, 0},
    {"Error:", nullptr, kNotSet, kKeep, 1},
    // Not tried when the result is already non-zero at entry.
    {"usage:", nullptr, kNotSet, kKeep, 1},
    {"Usage:", nullptr, kNotSet, kKeep, 1},
    {"Internal error in Management Server", nullptr, kNotSet, -16000, 1},
    {"Invalid Command", nullptr, kNotSet, -16137, 0},
};
constexpr size_t kFirstLateRow = 16;

constexpr size_t kRecordSize = 246;
constexpr size_t kFieldOffset[5] = {0, 201, 217, 233, 242};
constexpr size_t kFieldSize[5] = {201, 16, 16, 9, 4};
const char kConfigName[] = "jova_emul_config";

// The tracked-allocation list: one thread at a time (parse jobs running
// in threads do not use it).
struct PNode {
    void *block;
    PNode *next;
};
static_assert(sizeof(PNode) == 16, "list node");
PNode *pmem_head = nullptr;
constexpr int kMemClass = 55;

bool is_sep(char c) { return c == '\t' || c == ':' || c == ' '; }

} // namespace

extern "C" {

unsigned char parseCommonErrors(T_ZUB_CCB *ccb, const char *line, int *status, int *result, unsigned char *nodata)
{
    int res = result != nullptr ? *result : 0;
    if (line == nullptr)
        return 0;
    if (ccb == nullptr || ccb->provider_mode == 0) {
        for (int i = 0; i < 3; ++i) {
            if (std::strstr(line, kCertRows[i]) == nullptr)
                continue;
            if (status != nullptr)
                *status = -17127;
            if (result != nullptr)
                *result = -17127;
            if (nodata != nullptr)
                *nodata = 0;
            TRACE_ERROR("%s", kCertWhy[i]);
            TRACE_ERROR("%s", line);
            return 1;
        }
    }
    const bool late_ok = res == 0;
    int flag = -1;
    if (line[0] == '\0') {
        flag = 0;
    } else {
        size_t n = sizeof kRows / sizeof kRows[0];
        for (size_t i = 0; i < n; ++i) {
            const CommonRow &row = kRows[i];
            if (i >= kFirstLateRow && !late_ok)
                break;
            if (std::strstr(line, row.text) == nullptr && (row.alt == nullptr || std::strstr(line, row.alt) == nullptr))
                continue;
            if (row.status != kNotSet && status != nullptr)
                *status = row.status;
            if (row.result != kKeep)
                res = row.result;
            flag = row.nodata;
            break;
        }
    }
    if (flag < 0) {
        if (result != nullptr)
            *result = res;
        return 0;
    }
    if (nodata != nullptr)
        *nodata = static_cast<unsigned char>(flag);
    else if (flag == 1)
        res = ZUB_CIL_RC_NO_DATA;
    if (result != nullptr)
        *result = res;
    return 1;
}

int jova_parse_emul_config(void **records, int *count)
{
    if (records != nullptr)
        *records = nullptr;
    if (count != nullptr)
        *count = 0;
    QEM_STRING dir, text;
    qemStrInit(&dir);
    qemStrInit(&text);
    int rc = qemFileGetInstallDir(&dir, QEM_INSTALL_CONFIG);
    if (rc == 0) {
        std::string path = std::string(qemStrText(&dir)) + "/" + kConfigName;
        rc = qemFileReadData(path.c_str(), 0, &text);
    }
    qemStrFree(&dir);
    if (rc != 0) {
        qemStrFree(&text);
        return rc;
    }
    std::string all(qemStrText(&text), static_cast<size_t>(qemStrlen(&text)));
    qemStrFree(&text);

    std::vector<std::vector<char>> list;
    int result = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find('\n', pos);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(pos, end - pos);
        pos = end + 1;
        size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos)
            continue; // nothing but blanks: no record
        size_t b = line.find_last_not_of(" \t\r");
        line = line.substr(a, b - a + 1);
        std::vector<char> rec(kRecordSize, 0);
        std::vector<std::string> fields;
        for (size_t i = 0; i < line.size();) {
            while (i < line.size() && is_sep(line[i]))
                ++i;
            size_t j = i;
            while (j < line.size() && !is_sep(line[j]))
                ++j;
            if (j > i)
                fields.push_back(line.substr(i, j - i));
            i = j;
        }
        if (fields.size() != 5)
            result = -2;
        if (result == 0)
            for (int f = 0; f < 5; ++f)
                std::memcpy(&rec[kFieldOffset[f]], fields[f].data(), std::min(fields[f].size(), kFieldSize[f] - 1));
        list.push_back(std::move(rec));
    }
    if (count != nullptr)
        *count = static_cast<int>(list.size());
    if (result != 0)
        return result;
    if (records != nullptr && !list.empty()) {
        char *array = static_cast<char *>(std::calloc(list.size(), kRecordSize));
        if (array == nullptr)
            return -101;
        for (size_t i = 0; i < list.size(); ++i)
            std::memcpy(array + i * kRecordSize, list[i].data(), kRecordSize);
        *records = array;
    }
    return 0;
}

int jova_get_emul_config(const char *key, void **record)
{
    if (record != nullptr)
        *record = nullptr;
    if (key == nullptr || record == nullptr)
        return -1;
    void *array = nullptr;
    int count = 0;
    if (jova_parse_emul_config(&array, &count) != 0 || array == nullptr) {
        std::free(array);
        return -1;
    }
    const char *recs = static_cast<const char *>(array);
    int rc = -1;
    for (int i = 0; i < count; ++i) {
        const char *r = recs + i * kRecordSize;
        if (std::strncmp(r, key, 200) == 0 || std::strncmp(r + kFieldOffset[1], key, 15) == 0) {
            void *copy = std::malloc(kRecordSize);
            if (copy != nullptr) {
                std::memcpy(copy, r, kRecordSize);
                *record = copy;
                rc = 0;
            }
            break;
        }
    }
    std::free(array);
    return rc;
}

void *pcalloc(size_t count, size_t size)
{
    if (size != 0 && count > QEM_MEM_MAX_SIZE / size)
        return nullptr;
    PNode *node = static_cast<PNode *>(qemMallocF(sizeof(PNode), kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (node == nullptr)
        return nullptr;
    node->block = qemMallocF(count * size, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__);
    if (node->block == nullptr) {
        qemFreeF(node, __FILE__, __LINE__);
        return nullptr;
    }
    PNode **tail = &pmem_head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return node->block;
}

void pfree(void *block)
{
    if (block == nullptr)
        return;
    PNode *found = nullptr;
    for (PNode **p = &pmem_head; *p != nullptr; p = &(*p)->next)
        if ((*p)->block == block) {
            found = *p;
            *p = found->next;
            break;
        }
    qemFreeF(block, __FILE__, __LINE__);
    if (found != nullptr)
        qemFreeF(found, __FILE__, __LINE__);
}

static void clean_list(bool blocks)
{
    PNode *list = pmem_head;
    pmem_head = nullptr;
    while (list != nullptr) {
        PNode *next = list->next;
        if (blocks)
            qemFreeF(list->block, __FILE__, __LINE__);
        qemFreeF(list, __FILE__, __LINE__);
        list = next;
    }
}

void pclean(void) { clean_list(false); }
void pcleanfree(void) { clean_list(true); }

} // extern "C"
