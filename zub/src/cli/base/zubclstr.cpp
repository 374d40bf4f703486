// zubclstr.cpp - the CLI's vocabulary: value-to-text tables, listing label
// tables and the error maps, as constant data. The rows live in the
// generated lists; this file only lays them out and checks their sizes.

#include <climits>
#include <cstddef>

#include "zub/zub_cil.h"

static_assert(ZUB_CIL_ENUM_END == INT_MAX, "end-row key");

extern "C" {

#define ZUB_ENUM_TABLE(name, rows) extern const T_ZUB_ENUM_TEXT name[] = {
#define ZUB_ENUM_ROW(key, text) {key, text},
#define ZUB_ENUM_END(name) {ZUB_CIL_ENUM_END, #name}, {ZUB_CIL_ENUM_END, nullptr}};
#define ZUB_LABEL_TABLE(name, labels) extern const T_ZUB_ENUM_LABEL name[] = {
#define ZUB_LABEL_ROW(key, text) {key, text},
#define ZUB_LABEL_END(name, labels) {labels, ""}};
#include "zubclstr_tables.inc"
#undef ZUB_ENUM_TABLE
#undef ZUB_ENUM_ROW
#undef ZUB_ENUM_END
#undef ZUB_LABEL_TABLE
#undef ZUB_LABEL_ROW
#undef ZUB_LABEL_END

#define ZUB_CODE_MAP(name, rows) extern const T_ZUB_CODE_MAP name[] = {
#define ZUB_CODE_ROW(cli, lib) {static_cast<int32_t>(cli), lib},
#define ZUB_CODE_END(name) {-1, -16027}};
#define ZUB_TEXT_MAP(name, rows) extern const T_ZUB_ENUM_TEXT name[] = {
#define ZUB_TEXT_ROW(code, text) {code, text},
#define ZUB_TEXT_END(name) {-16000, nullptr}};
#include "zubclstr_maps.inc"
#undef ZUB_CODE_MAP
#undef ZUB_CODE_ROW
#undef ZUB_CODE_END
#undef ZUB_TEXT_MAP
#undef ZUB_TEXT_ROW
#undef ZUB_TEXT_END

} // extern "C"

// Every table holds the rows its list gives plus its end rows.
#define ZUB_ENUM_TABLE(name, rows) static_assert(sizeof(name) / sizeof(name[0]) == (rows) + 2, #name);
#define ZUB_ENUM_ROW(key, text)
#define ZUB_ENUM_END(name)
#define ZUB_LABEL_TABLE(name, labels) static_assert(sizeof(name) / sizeof(name[0]) == (labels) + 1, #name);
#define ZUB_LABEL_ROW(key, text)
#define ZUB_LABEL_END(name, labels)
#include "zubclstr_tables.inc"
#define ZUB_CODE_MAP(name, rows) static_assert(sizeof(name) / sizeof(name[0]) == (rows) + 1, #name);
#define ZUB_CODE_ROW(cli, lib)
#define ZUB_CODE_END(name)
#define ZUB_TEXT_MAP(name, rows) static_assert(sizeof(name) / sizeof(name[0]) == (rows) + 1, #name);
#define ZUB_TEXT_ROW(code, text)
#define ZUB_TEXT_END(name)
#include "zubclstr_maps.inc"

// The sizes the CLI's vocabulary is known by, rows before the end rows.
#define ZUB_ROWS(name, n) static_assert(sizeof(name) / sizeof(name[0]) == (n), #name)
ZUB_ROWS(cilErrorCodeTranslationTable, 573 + 1);
ZUB_ROWS(cilErrorCodeAutoTierTable, 34 + 1);
ZUB_ROWS(cilErrorCodeLunCmpTable, 31 + 1);
ZUB_ROWS(cilErrorCodeEFDCacheTable, 14 + 1);
ZUB_ROWS(cilErrorCodeSecurityTable, 27 + 1);
ZUB_ROWS(cilErrorCodeDomainTable, 10 + 1);
ZUB_ROWS(cilLunMigrationErrorTable, 38 + 1);
ZUB_ROWS(cilConnectionErrorTable, 34 + 1);
ZUB_ROWS(cilStrFerlinErr, 578 + 2);
ZUB_ROWS(cilStrFerlinStatus, 321 + 2);
ZUB_ROWS(cilStrSoftwareStatus, 105 + 2);
ZUB_ROWS(cilStrModelNum, 124 + 2);
ZUB_ROWS(cilStrEnclosureType, 28 + 2);
ZUB_ROWS(cilStrSpType, 14 + 2);
