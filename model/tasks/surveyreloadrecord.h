// The record of a survey reload that runs on a thread of its own; the main thread's handler of the
// reload's end owns it (lParam; wParam the success flag).
#pragma once

#include <vector>

#include "platform/types.h"

struct CSurveyReloadRecord {
    int nSourceId = -1;
    LONG nSurveyId = 0;
    std::vector<LONG> arrListIds;
    LONG nOptions = 0;
};
