// ISurveyReloads: the application's reloads of a survey, as the survey task and the survey run-time ask
// for them. The server installs its one server at start-up (CSurveyTask::SetReloads); without one nothing
// is reloaded.
#pragma once

#include <vector>

#include "platform/types.h"

class ISurveyReloads {
public:
    // Unloads the survey with the options and loads it again on a thread of its own: 0 when started,
    // else the code of the reason (111 unknown source, 103 unknown survey, 201 reloaded a moment ago,
    // 105 the unload failed).
    virtual int ReloadSurvey(int nSourceId, LONG nSurveyId, LONG nOptions) = 0;
    // The second stage, once the reload thread loaded the survey again.
    virtual void ContinueSurveyReload(int nSourceId, LONG nSurveyId, const std::vector<LONG>& arrListIds,
                                      LONG nOptions) = 0;
    // The supervisor-action source of the server itself.
    virtual int GetServerActionSourceId() const = 0;

protected:
    ~ISurveyReloads() = default;
};
