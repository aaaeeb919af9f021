// Extension exports: the step's thread count.
#include "tumbrel/tumbrel_ext.h"

#include "step/threaded_pairs.h"

TB_API void TB_CALL TBX_SetThreadCount(int n) { tb::SetStepThreads(n); }

TB_API int TB_CALL TBX_GetThreadCount(void) { return tb::StepThreads(); }
