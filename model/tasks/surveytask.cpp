#include "model/tasks/surveytask.h"

#include <utility>

#include "infra/log/applog.h"
#include "model/contacts/contact.h"

namespace {

struct CExtendedDefault {
    int nNumber;
    const char16_t* pszText;
};
// In the order of the known numbers.
constexpr CExtendedDefault kExtendedDefaults[] = {
    {1, u"0"},  {2, u"1"}, {3, u"3"},  {6, u"20"},  {4, u"1"},  {5, u"40"},  {7, u"0"},  {8, u"3"},
    {9, u"5"}, {10, u".3"}, {11, u"5"}, {12, u"1"}, {13, u"1"}, {14, u"2"}, {15, u"20,50,100"}, {16, u"0"},
};

}  // namespace

const std::vector<int>& CSurveyTask::CExtendedProperties::GetKnownNumbers()
{
    static const std::vector<int> s_vecNumbers = [] {
        std::vector<int> vec;
        for (const CExtendedDefault& entry : kExtendedDefaults) vec.push_back(entry.nNumber);
        return vec;
    }();
    return s_vecNumbers;
}

bool CSurveyTask::CExtendedProperties::IsKnownNumber(int nNumber)
{
    for (const CExtendedDefault& entry : kExtendedDefaults)
        if (entry.nNumber == nNumber) return true;
    return false;
}

CString CSurveyTask::CExtendedProperties::GetText(int nNumber) const
{
    auto it = m_mapValues.find(nNumber);
    if (it != m_mapValues.end()) return it->second;
    for (const CExtendedDefault& entry : kExtendedDefaults)
        if (entry.nNumber == nNumber) return CString(entry.pszText);
    return CString();
}

CSurveyTask::CSurveyTask() : CTask(EObjectType::SurveyTask)
{
    m_odtInterviewFilterBefore.SetStatus(COleDateTime::null);
    m_odtWebLiveEndDate.SetStatus(COleDateTime::null);
}

std::shared_ptr<CTaskSharedState> CSurveyTask::CreateState() const
{
    return std::make_shared<CSurveyTaskSharedState>(m_nId);
}

std::shared_ptr<CQuota> CSurveyTask::GetQuota() const
{
    auto pState = GetSurveyState();
    return pState ? pState->GetQuota() : nullptr;
}

void CSurveyTask::SetQuota(std::shared_ptr<CQuota> pQuota) const
{
    if (auto pState = GetSurveyState()) pState->SetQuota(std::move(pQuota));
}

CReaderWriterLock* CSurveyTask::GetQuotaLock() const
{
    auto pState = GetSurveyState();
    return pState ? &pState->GetQuotaLock() : nullptr;
}

LONG CSurveyTask::GetQuotaActualCount() const
{
    auto pState = GetSurveyState();
    return pState ? pState->GetQuotaActualCount() : 0;
}

void CSurveyTask::SetQuotaActualCount(LONG n) const
{
    if (auto pState = GetSurveyState()) pState->SetQuotaActualCount(n);
}

void CSurveyTask::SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds) const
{
    if (auto pState = GetSurveyState()) pState->SetEncryptedQuotaQuestions(bEncrypted, std::move(setQuestionIds));
}

LONG CSurveyTask::GetSeedForContact(CContact& contact) const
{
    if (contact.GetSurveyInterviewId() <= 0)
        return contact.GetCallId();
    if (contact.GetInterviewSeed() != 0)
        return contact.GetInterviewSeed();
    if (CAppLog* pLog = GetAppLog())
        pLog->LogWarning(u"Could not GetSeedForContact because there is no SurveyData for Task %s", GetName());
    return 0;
}

bool CSurveyTask::StartDataImport(int /*nActorId*/, bool /*bFlag1*/, bool /*bFlag2*/)
{
    return false;
}
