// zubjova_na_todo.cpp - provisional CLI variants: every registry row marked
// TODO answers -16016 (not offered) here and runs nothing, until its
// command family brings the real variant and the row is marked DONE.

#include "zubjova_internal.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

extern "C" {
#define CIL_TODO_TODO(stem, params) \
    int ZUB_Cil##stem##_na params { return ZUB_CIL_RC_NOT_AVAILABLE; }
#define CIL_TODO_DONE(stem, params)
#define CIL_TODO_RUNNER(stem, params)
#define CIL_TODO_OWN(stem, params)
#define CIL_TODO_NONE(stem, params)
#define CIL_OP(name, stem, kind, from, below, frame, na, outs, slot, params, args) CIL_TODO_##na(stem, params)
#define CIL_NA(stem, na, outs, params, args) CIL_TODO_##na(stem, params)
#include "zub/zubjova_ops.def"
} // extern "C"
