// The survey task on the call path: the operations that hand a call's interview to the survey's worker
// threads. Not built yet: nothing is posted.
#include "model/contacts/contact.h"
#include "model/tasks/surveytask.h"

void CSurveyTask::PrepareContact(std::shared_ptr<CContact> /*pContact*/) const {}

bool CSurveyTask::HandInterview(LONG /*nAgentIdA*/, const CContact& /*contact*/, LONG /*nAgentIdB*/,
                                bool /*bAppointment*/, bool /*bCompletedCall*/, bool /*bHandOver*/, bool /*bKeyIn*/,
                                bool /*bToSurveyThread*/) const
{
    return false;
}

void CSurveyTask::EndInterview(LONG /*nAgentIdA*/, const CContact& /*contact*/, LONG /*nAgentIdB*/,
                               bool /*bAppointment*/, bool /*bCompletedCall*/, bool /*bHandOver*/,
                               bool /*bToSurveyThread*/) const
{
}

void CSurveyTask::RemoveInterview(const CContact& /*contact*/) const {}

int CSurveyTask::StartCompletionTimer(UINT /*nMilliseconds*/) const
{
    return 0;
}

int CSurveyTask::PostSetCompleted(bool /*bCompleted*/) const
{
    return 0;
}

void CSurveyTask::PostQuotaCountUpdate(const CGuid& /*guid*/, const CContactCategory& /*category*/,
                                       const CString& /*strText*/) const
{
}

bool CSurveyTask::PostInterviewResult(int /*nInterviewId*/, int /*nResult*/, int /*nSubResult*/, int /*nValue4*/) const
{
    return true;
}

int CSurveyTask::PostCapiRequest(LONG /*nSurveyId*/, LONG /*nAgentId*/,
                                 std::shared_ptr<std::atomic<LONG>> /*pCounter*/) const
{
    return 0;
}

bool CSurveyTask::ImportInterviewData(int /*nSessionId*/, LONG /*nInterviewId*/, const BYTE* /*pData*/,
                                      UINT /*nSize*/) const
{
    return false;
}
