// The survey state's operations that are not built yet: each answers what the survey answered before
// them (nothing loaded, nothing sent, the neutral value), so that callers can be written against them now.
#include <utility>

#include "platform/memfile.h"
#include "server/surveys/surveytaskstate.h"
#include "server/surveys/surveythreadmessages.h"

namespace {

COleDateTime SurveyTimeOrZero(const std::shared_ptr<const COleDateTime>& p)
{
    return p ? *p : COleDateTime(0.0);
}

}  // namespace

void CSurveyTaskState::GetEncryptionSettings(bool& bEncryptAll, std::set<LONG>& setNonEncrypted) const
{
    std::lock_guard<std::mutex> lock(m_csEncryption);
    bEncryptAll = m_bEncryptAllQuestions;
    setNonEncrypted = m_setNonEncryptedQuestions;
}

void CSurveyTaskState::SetEncryptionSettings(bool bEncryptAll, const std::set<LONG>& setNonEncrypted)
{
    std::lock_guard<std::mutex> lock(m_csEncryption);
    m_bEncryptAllQuestions = bEncryptAll;
    m_setNonEncryptedQuestions = setNonEncrypted;
}

COleDateTime CSurveyTaskState::GetTimeLastReload() const
{
    return SurveyTimeOrZero(m_timeLastReload.load());
}

void CSurveyTaskState::SetTimeLastReload(const COleDateTime& odt)
{
    m_timeLastReload.store(std::make_shared<const COleDateTime>(odt));
}

COleDateTime CSurveyTaskState::GetTimeAuxiliary() const
{
    return SurveyTimeOrZero(m_timeAuxiliary.load());
}

void CSurveyTaskState::SetTimeAuxiliary(const COleDateTime& odt)
{
    m_timeAuxiliary.store(std::make_shared<const COleDateTime>(odt));
}

COleDateTime CSurveyTaskState::GetTimeLastQuotaRecalculation() const
{
    return SurveyTimeOrZero(m_timeLastQuotaRecalculation.load());
}

bool CSurveyTaskState::ExchangeTimeLastQuotaRecalculation(const COleDateTime& /*odtExpected*/,
                                                           const COleDateTime& /*odtNew*/)
{
    return false;
}

bool CSurveyTaskState::IsQuotaUsable() const
{
    return m_evtQuotaUsable.Lock(0) != FALSE;
}

bool CSurveyTaskState::WaitQuotaUsable(DWORD dwMilliseconds) const
{
    return m_evtQuotaUsable.Lock(dwMilliseconds) != FALSE;
}

void CSurveyTaskState::SetQuotaUsable(bool bUsable)
{
    if (bUsable)
        m_evtQuotaUsable.SetEvent();
    else
        m_evtQuotaUsable.ResetEvent();
}

// ---- Operations the survey threads run ----

void CSurveyTaskState::RemoveInterviewFromThread(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

void CSurveyTaskState::AddContactInInterviewFromThread(const std::shared_ptr<CContact>& /*pContact*/) {}

void CSurveyTaskState::ResetInterviewStateFromThread(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

void CSurveyTaskState::DoSurveyDataEndKeyInFromThread(LONG /*nInterviewId*/, LONG /*nAgentId*/,
                                                      const std::shared_ptr<CDodeveSaisie>& /*pMask*/)
{
}

void CSurveyTaskState::DoSurveyDataEndInterviewFromThread(LONG /*nCallId*/, LONG /*nInterviewId*/,
                                                          const std::shared_ptr<CDodeveSaisie>& /*pMask*/)
{
}

bool CSurveyTaskState::DoReadInterviewFromCati(CInterviewHandOff& /*handOff*/)
{
    return false;
}

bool CSurveyTaskState::WriteInterviewFromMemory(LONG /*nAgentId*/, std::vector<BYTE>& /*arrData*/, LONG /*nInterviewId*/,
                                                int /*nCompletionMode*/, int /*nSourceId*/, bool /*bExisting*/,
                                                std::shared_ptr<CWebInterviewRequest> /*pWebRequest*/)
{
    return false;
}

bool CSurveyTaskState::WriteInterviewResult(int /*nValue1*/, int /*nValue2*/, int /*nValue3*/, int /*nValue4*/)
{
    return false;
}

bool CSurveyTaskState::SendInterviewToAgent(LONG /*nAgentId*/, LONG /*nInterviewId*/, LONG /*nCallId*/)
{
    return false;
}

bool CSurveyTaskState::SendInterviewToSupervisor(int /*nSourceId*/, LONG /*nInterviewId*/)
{
    return false;
}

bool CSurveyTaskState::AnswerInterviewDataRequest(int /*nSourceId*/, LONG /*nReference*/, LONG /*nInterviewId*/,
                                                  int /*nFormat*/, bool /*bRestricted*/)
{
    return false;
}

bool CSurveyTaskState::RequestInterviewForWeb(LONG /*nInterviewId*/, LONG /*nListId*/, LONG /*nContactId*/,
                                              const std::set<int>& /*setWebConnectionIds*/)
{
    return false;
}

bool CSurveyTaskState::DeleteInterviews(int /*nSourceId*/, const std::vector<int>& /*arrInterviewIds*/)
{
    return false;
}

bool CSurveyTaskState::SendFoundInterviews(int /*nSourceId*/, int /*nValue*/, const std::vector<DWORD>& /*arrInterviewIds*/,
                                           SHORT /*nFlags*/, const CString& /*strText*/)
{
    return false;
}

bool CSurveyTaskState::SendFoundInterviewIDs(int /*nSourceId*/, int /*nValue*/,
                                             const CFindSurveyInterviewsFilter* /*pFilter*/)
{
    return false;
}

bool CSurveyTaskState::WriteContactInterview(const std::shared_ptr<CContact>& /*pContact*/)
{
    return false;
}

bool CSurveyTaskState::RecalculateQuotaCategories(bool /*bValue1*/, bool /*bValue2*/,
                                                  const std::vector<LONG>* /*pListIds*/, bool /*bValue3*/)
{
    return false;
}

bool CSurveyTaskState::RefreshContactListCategories(bool /*bValue1*/, bool /*bValue2*/)
{
    return false;
}

void CSurveyTaskState::UpdateEncryption() {}

void CSurveyTaskState::RecalculateSkillCategories(bool /*bLists*/, bool /*bValue*/) {}

bool CSurveyTaskState::VerifyQuotaCategoryDefinition(bool /*bForce*/, bool /*bManageQuotaUsable*/)
{
    return false;
}

bool CSurveyTaskState::DeleteQuotaCategoryMapping(LONG /*nSurveyId*/)
{
    return false;
}
