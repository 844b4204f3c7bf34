// The survey state's per-thread survey-data engines: the hand-out, the idle sweep and the thread-end
// deletion.
#include "server/surveys/dbdata.h"
#include "server/surveys/surveytaskstate.h"

CDBData* CSurveyTaskState::GetDBData(bool bReader)
{
    (void)bReader;
    return nullptr;
}

int CSurveyTaskState::GetDBDataIdleTime()
{
    return 0;
}

void CSurveyTaskState::SetDBDataIdleTime(int nSeconds)
{
    (void)nSeconds;
}

void CSurveyTaskState::CloseIdleDBData() {}

void CSurveyTaskState::DeleteThreadDBData() {}

void CSurveyTaskState::DeleteAllDBData() {}
