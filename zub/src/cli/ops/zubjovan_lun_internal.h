/*
 * zubjovan_lun_internal.h - the creation builder and parser of the LUN
 * create family, shared with the tests.
 */
#ifndef ZUBJOVAN_LUN_INTERNAL_H
#define ZUBJOVAN_LUN_INTERNAL_H

#include <cstddef>
#include <cstdio>

#include "zub/zub_cil_records.h"

extern "C" {
/* Compose the creation command into command (size bytes, cleared first):
 * 0, -135, -16004 or -16070. Qualifier conversions are written back into
 * the request's size settings. */
int LunCreateConstructCmd(T_ZUB_CCB *ccb, T_ZUB_CIL_LUN_CREATE *request, char *command, size_t size);
/* Read a creation's output (text when output_mode is 1, else stream);
 * *created is set to NULL first and receives the numbers listed. */
int LunCreateOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int output_mode,
                          const T_ZUB_CIL_LUN_CREATE *request, T_ZUB_CIL_LUN_NUMBERS **created);
}

#endif
