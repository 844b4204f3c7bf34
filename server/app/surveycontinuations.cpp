// Survey operations that found their survey not loaded asked the task to load it and to post their message
// once it is ready (wParam 1) or could not be loaded (wParam 0). The handlers run the operation again on a
// survey that still exists, or drop the request: its requester gets no answer from this path. The record
// is freed on every path, with whatever the operation did not take.

#include <memory>

#include "model/tasks/surveytask.h"
#include "platform/debug.h"
#include "server/app/mainthreadfeeds.h"
#include "server/app/qelapp.h"

// The survey-task runtime when the survey became ready and still exists; null otherwise.
static ISurveyRuntime* ReadySurvey(ISurveyRuntime* pSurveys, WPARAM wParam, LONG nSurveyId)
{
    if (wParam == 0 || !pSurveys) return nullptr;
    return CSurveyTask::GetObject(nSurveyId) ? pSurveys : nullptr;
}

void CQelApp::OnWriteInterview(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CWriteInterviewRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_requesterLinks.pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->WriteInterviewFromMemory(pRecord->nSurveyId, pRecord->nSourceValue, pRecord->arrData, pRecord->nValue2,
                                           pRecord->nValue3, pRecord->nValue4, pRecord->nValue5, pRecord->nFlag,
                                           pRecord->nValue6);
}

void CQelApp::OnAddInterview(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CAddInterviewRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_requesterLinks.pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->AddInterview(pRecord->nSurveyId, pRecord->nValue1, pRecord->strXml, pRecord->nValue2);
}

void CQelApp::OnDeleteInterviews(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CDeleteInterviewsRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_requesterLinks.pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->DeleteInterviews(pRecord->nSurveyId, pRecord->nSourceId, pRecord->arrInterviewIds);
}

void CQelApp::OnSendInterviewToSupervisor(WPARAM wParam, LPARAM lParam)
{
    const auto pRecord = TakeRecord<CInterviewToSupervisorRecord>(lParam);
    if (!pRecord) return;
    if (ISurveyRuntime* pSurveys = ReadySurvey(m_requesterLinks.pSurveys, wParam, pRecord->nSurveyId))
        pSurveys->SendInterviewToSupervisor(pRecord->nSurveyId, pRecord->nSourceId, pRecord->nInterviewId);
}

void CQelApp::OnUpdateSurveyEncryption(WPARAM wParam, LPARAM lParam)
{
    const LONG nSurveyId = static_cast<LONG>(lParam);
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    if (!pSurvey) {
        ASSERT(FALSE);
        return;
    }
    if (wParam == 0) {
        LogDebug(2, u"Update encryption data for survey %s (ID %ld) FAILED because loading survey failed.",
                 pSurvey->GetName(), nSurveyId);
        return;
    }
    if (m_requesterLinks.pSurveys) m_requesterLinks.pSurveys->UpdateEncryptionData(nSurveyId);
}
