// The survey state's operations that are not built yet: each answers what the survey answered before
// them (nothing loaded, nothing sent, the neutral value), so that callers can be written against them now.
#include <utility>

#include "platform/carray.h"
#include "platform/memfile.h"
#include "tevcmn/guid.h"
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

// ---- Interview updates on the survey thread ----

void CSurveyTaskState::RemoveInterviewFromThread(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

void CSurveyTaskState::AddContactInInterviewFromThread(std::shared_ptr<CContact> /*pContact*/) {}

void CSurveyTaskState::ResetInterviewStateFromThread(LONG /*nCallId*/, LONG /*nInterviewId*/) {}

void CSurveyTaskState::DoSurveyDataEndKeyInFromThread(LONG /*nInterviewId*/, LONG /*nAgentId*/,
                                                      const CDodeveSaisie* /*pMask*/)
{
}

void CSurveyTaskState::DoSurveyDataEndInterviewFromThread(LONG /*nCallId*/, LONG /*nInterviewId*/,
                                                          std::unique_ptr<CEndedInterview> /*pEnded*/)
{
}

// ---- Interviews from interviewer clients ----

bool CSurveyTaskState::DoReadInterviewFromCati(LONG /*nClientAgentId*/, LONG /*nInterviewerId*/, LONG /*nLocationId*/,
                                               LONG /*nOutboundGroupId*/, const CContact& /*contact*/,
                                               bool /*bAppointment*/, bool /*bCompletedCall*/, bool /*bHandOver*/,
                                               bool /*bKeyIn*/)
{
    return false;
}

bool CSurveyTaskState::FindInterview(const CDodeveSaisie& /*mask*/, LONG& /*nInterviewId*/, bool& /*bCompleted*/,
                                     COleDateTime& /*odtEndUTC*/)
{
    return false;
}

bool CSurveyTaskState::GetInterviewIdFromGuid(const CGuid& /*guid*/, LONG& nInterviewId)
{
    nInterviewId = -1;
    return false;
}

bool CSurveyTaskState::FindKeyInInterviews(LONG /*nAgentId*/, const CPropertyList& /*keys*/,
                                           const std::vector<CString>& /*arrUnused*/)
{
    return false;
}

bool CSurveyTaskState::IsExistingInterview(const CGuid& /*guid*/, bool* /*pbCompleted*/)
{
    return false;
}

bool CSurveyTaskState::GetInterviewCategory(std::shared_ptr<CDodeveSaisie> /*pMask*/, int /*nKind*/,
                                            CContactCategory& /*category*/)
{
    return false;
}

bool CSurveyTaskState::SaveInterviewToFile(const CString& /*strError*/, LONG /*nCallId*/,
                                           std::shared_ptr<CDodeveSaisie> /*pMask*/)
{
    return false;
}

// ---- Writing interviews into the survey data ----

bool CSurveyTaskState::WriteInterviewFromMemory(LONG /*nAgentId*/, std::vector<BYTE>& /*arrData*/, LONG /*nInterviewId*/,
                                                int /*nCompletionMode*/, int /*nSourceId*/, bool /*bExisting*/,
                                                std::shared_ptr<CWebInterviewRequest> /*pWebRequest*/)
{
    return false;
}

bool CSurveyTaskState::WriteInterviewResult(int /*nInterviewId*/, int /*nResult*/, int /*nSubResult*/, int /*nValue4*/)
{
    return false;
}

int CSurveyTaskState::GetInterviewsForAgent(LONG /*nAgentId*/)
{
    return 0;
}

void CSurveyTaskState::GetRevision(LONG& nRevisionId, COleDateTime& odtRevision)
{
    nRevisionId = 0;
    odtRevision = COleDateTime(0.0);
}

int CSurveyTaskState::GetAvailableSeedForCapi(LONG /*nAgentId*/)
{
    return -1;
}

// ---- Interview data for clients ----

int CSurveyTaskState::GetInterviewData(int /*nSourceId*/, LONG /*nInterviewId*/, LONG* /*pSeed*/, CFile* /*pFile*/,
                                       LONG* /*pAgentId*/)
{
    return 104;
}

int CSurveyTaskState::GetInterviewDataAsXML(int /*nSourceId*/, LONG /*nInterviewId*/, CString* /*pXml*/,
                                            bool /*bRestricted*/)
{
    return 104;
}

bool CSurveyTaskState::SendContactInterview(LONG /*nAgentId*/, const CContact& /*contact*/)
{
    return false;
}

void CSurveyTaskState::SendInterviewToAgent(LONG /*nAgentId*/, LONG /*nInterviewId*/, LONG /*nCallId*/) {}

void CSurveyTaskState::SendInterviewToSupervisor(int /*nSourceId*/, LONG /*nInterviewId*/) {}

void CSurveyTaskState::AnswerInterviewDataRequest(int /*nSourceId*/, LONG /*nReference*/, LONG /*nInterviewId*/,
                                                  int /*nFormat*/, bool /*bRestricted*/)
{
}

void CSurveyTaskState::RequestInterviewForWeb(LONG /*nInterviewId*/, LONG /*nListId*/, LONG /*nContactId*/,
                                              const std::set<int>& /*setWebConnectionIds*/)
{
}

void CSurveyTaskState::AnswerInterviewsDataRequest(int /*nSourceId*/, LONG /*nReference*/,
                                                   const std::set<long>& /*setInterviewIds*/,
                                                   const std::set<long>& /*setQuestionIds*/,
                                                   const COleDateTime& /*odtFrom*/, const COleDateTime& /*odtTo*/,
                                                   int /*nOption1*/, int /*nOption2*/)
{
}

// ---- Interviews received outside the end-of-call flow ----

bool CSurveyTaskState::AddInterviewFromXml(int /*nAgentId*/, const CString& /*strXml*/, int /*nOrigin*/)
{
    return false;
}

bool CSurveyTaskState::HasInterviewFromCati(LONG /*nCallId*/)
{
    return false;
}

std::shared_ptr<CDodeveSaisie> CSurveyTaskState::GetInterviewFromCati(LONG /*nCallId*/)
{
    return nullptr;
}

bool CSurveyTaskState::RemoveInterviewFromCati(LONG /*nCallId*/)
{
    return false;
}

bool CSurveyTaskState::SaveInterviewResponses(const CGuid& /*guid*/, const CStringArray& /*arrQuestions*/,
                                              const CStringArray& /*arrValues*/, CContact* /*pContact*/)
{
    return false;
}

bool CSurveyTaskState::GetInterviewResponses(const CGuid& /*guid*/, CStringArray& /*arrQuestions*/,
                                             CStringArray& /*arrValues*/)
{
    return false;
}

bool CSurveyTaskState::SetInterviewCompleted(const CGuid& /*guid*/)
{
    return false;
}

// ---- Operations of later issues ----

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
