// The survey task's virtual operations that its run-time state serves. Until the state serves the
// survey's own forms, each answers as the task did before.
#include "model/tasks/surveytask.h"

void CSurveyTask::ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum, int nRequestId) const
{
    CTask::ReceiveUpdate(nSource, std::move(arrData), dwChecksum, nRequestId);
}

void CSurveyTask::ReceiveUpdate(int nSource, std::vector<BYTE>&& arrData, DWORD dwChecksum) const
{
    CTask::ReceiveUpdate(nSource, std::move(arrData), dwChecksum);
}

bool CSurveyTask::SendContactInterview(LONG nAgentId, const CContact* pContact) const
{
    return CTask::SendContactInterview(nAgentId, pContact);
}

bool CSurveyTask::DeleteInterviews(int nSource, const std::vector<int>& arrInterviewIds) const
{
    return CTask::DeleteInterviews(nSource, arrInterviewIds);
}

bool CSurveyTask::SaveToFile(const CString& strPath, CString* pError) const
{
    return CTask::SaveToFile(strPath, pError);
}

bool CSurveyTask::WriteToPackage(bool bWithData, bool bAnonymize, const CString& strPackageFolder, CMarkup* pContents,
                                 CString* pError) const
{
    return CTask::WriteToPackage(bWithData, bAnonymize, strPackageFolder, pContents, pError);
}

void CSurveyTask::ReceiveUpdate(int /*nSource*/, std::vector<BYTE>&& /*arrData*/, DWORD /*dwChecksum*/,
                                LONG /*nWebConnectionId*/, const CString& /*strWebText*/, int /*nRequestId*/) const
{
}

void CSurveyTask::NotifyUpdateResult(int /*nSource*/, int /*nResult*/, const CString* /*pText*/, LONG /*nWebConnectionId*/,
                                     const CString* /*pWebText*/, int /*nRequestId*/) const
{
}

void CSurveyTask::CommitUpdate(int /*nSource*/, LONG /*nWebConnectionId*/, const CString* /*pWebText*/,
                               int /*nRequestId*/) const
{
}

void CSurveyTask::CancelUpdate(int /*nSource*/, LONG /*nWebConnectionId*/, const CString* /*pWebText*/,
                               int /*nRequestId*/) const
{
}

void CSurveyTask::AddQuotaCategoryMapping(const CContactCategory& category, const std::vector<int>& arrTokens) const
{
    RegisterQuotaCategory(category, arrTokens);
}
