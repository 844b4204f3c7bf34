// A call annotation to store, handed to the statistics writer as its thread message
// WM_STAT_SAVE_ANNOTATION; the writer stores it and, for a request of kind 2, answers the agent's client.
#pragma once

#include <memory>

#include "model/agents/annotation.h"
#include "platform/types.h"
#include "server/stats/statmessages.h"

struct CStatAnnotationSave {

    LONG nRequestId = -1;
    std::shared_ptr<CAnnotation> pAnnotation;
    bool bFlag = false;
    int nRequestKind = 0;  // 2: an interviewer client's request, answered on its connection
    int nSourceId = -1;
};
