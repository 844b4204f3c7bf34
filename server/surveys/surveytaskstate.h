// CSurveyTaskState: the server's run-time state of a survey task. Of the survey's loading, interviews and
// data store it holds so far only the web-interviewing servers the survey is published on.
#pragma once

#include <memory>
#include <set>

#include "infra/threads/readerwriterlock.h"
#include "model/tasks/surveytaskstate.h"

class CSurveyTaskState : public CSurveyTaskSharedState {
public:
    explicit CSurveyTaskState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}

    // The publication follows the web servers' own reports, not this flag.
    void SetWebSurvey(bool bWebSurvey) override { (void)bWebSurvey; }
    // Published on at least one web-interviewing server.
    bool IsWebSurvey() const override;

    // The survey is (no longer) published on the web connection.
    void SetWebPublication(LONG nWebConnectionId, bool bPublished);

private:
    mutable CReaderWriterLock m_webLock;
    std::set<LONG> m_setWebPublications;
};

namespace surveystate {

// Survey tasks locked from now on get the server's state.
void InstallStateFactory();

}  // namespace surveystate
