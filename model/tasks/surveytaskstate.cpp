#include "model/tasks/surveytaskstate.h"

#include "platform/debug.h"
#include "tevcmn/quota.h"

CSurveyTaskSharedState::CSurveyTaskSharedState(LONG nTaskId)
    : CTaskState(nTaskId), m_surveyDataLock(&m_surveyLock), m_quotaLock(&m_surveyLock)
{
}

CSurveyTaskSharedState::~CSurveyTaskSharedState() = default;

std::shared_ptr<const CQuestionnaire> CSurveyTaskSharedState::GetQuestionnaire() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pQuestionnaire;
}

void CSurveyTaskSharedState::SetQuestionnaire(std::shared_ptr<const CQuestionnaire> pQuestionnaire)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pQuestionnaire.swap(pQuestionnaire);
}

std::shared_ptr<CQuota> CSurveyTaskSharedState::GetQuota() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pQuota;
}

void CSurveyTaskSharedState::SetQuota(std::shared_ptr<CQuota> pQuota)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pQuota.swap(pQuota);
}

bool CSurveyTaskSharedState::HasQuota() const
{
    return false;
}

bool CSurveyTaskSharedState::HasQuotaQuestions() const
{
    return false;
}

COleDateTime CSurveyTaskSharedState::GetLatestRevisionDate() const
{
    COleDateTime odt;
    odt.SetStatus(COleDateTime::null);
    return odt;
}

bool CSurveyTaskSharedState::FindResponseIndex(LONG /*nQuestionId*/, LONG /*nResponseId*/, LONG& /*nPosition*/) const
{
    return false;
}

bool CSurveyTaskSharedState::GetResponseCodeAt(LONG /*nQuestionId*/, LONG /*nPosition*/, LONG& /*nCode*/) const
{
    return false;
}

CFraudDetectionState CSurveyTaskSharedState::GetFraudDetectionState() const
{
    return m_fraudDetectionState;
}

void CSurveyTaskSharedState::SetFraudDetectionState(const CFraudDetectionState& state)
{
    m_fraudDetectionState = state;
}

std::shared_ptr<void> CSurveyTaskSharedState::GetVisualiseDataHandle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pVisualiseDataHandle;
}

void CSurveyTaskSharedState::SetVisualiseDataHandle(std::shared_ptr<void> p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pVisualiseDataHandle.swap(p);
}

std::shared_ptr<CSurveySemiOpenDlg> CSurveyTaskSharedState::GetSemiOpenWindow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pSemiOpenWindow;
}

void CSurveyTaskSharedState::SetSemiOpenWindow(std::shared_ptr<CSurveySemiOpenDlg> p)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pSemiOpenWindow.swap(p);
}

void CSurveyTaskSharedState::SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bQuotaEncrypted = bEncrypted;
    m_setEncryptedQuotaQuestions = std::move(setQuestionIds);
}

bool CSurveyTaskSharedState::GetEncryptedQuotaQuestions(std::set<LONG>& setQuestionIds) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    setQuestionIds = m_setEncryptedQuotaQuestions;
    return m_bQuotaEncrypted;
}

bool CSurveyTaskSharedState::IsEqual(const CXmlSerializable* /*pOther*/) const
{
    ASSERT(!"CSurveyTaskSharedState::IsEqual: survey states are not compared");
    return false;
}

bool CSurveyTaskSharedState::IsEqual(const CSurveyTaskSharedState& other) const
{
    return IsEqual(static_cast<const CXmlSerializable*>(&other));
}

void CSurveyTaskSharedState::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CTaskState::DefineXmlEntries(pAttributes, pChildren);
}
