#include "model/tasks/surveytaskbase.h"

#include "model/core/stringtable.h"

CSurveyTaskBase::CSurveyTaskBase() : CTask(EObjectType::SurveyTask)
{
    m_odtInterviewFilterBefore.SetStatus(COleDateTime::null);
    m_odtWebLiveEndDate.SetStatus(COleDateTime::null);
}

CSurveyTaskBase::CSurveyTaskBase(const CSurveyTaskBase& other) : CTask(other)
{
    CopySurveyFields(other);
}

CSurveyTaskBase& CSurveyTaskBase::operator=(const CSurveyTaskBase& other)
{
    if (this == &other)
        return *this;
    CTask::operator=(other);
    CopySurveyFields(other);
    return *this;
}

CSurveyTaskBase::~CSurveyTaskBase() = default;

void CSurveyTaskBase::CopySurveyFields(const CSurveyTaskBase& other)
{
    m_nQuotaMinimumTargetCount = other.m_nQuotaMinimumTargetCount;
    m_nQuotaMaximumTargetCount = other.m_nQuotaMaximumTargetCount;
    m_nInterviewStorage = other.m_nInterviewStorage;
    m_nDataEncryption = other.m_nDataEncryption;
    m_nDatabaseConnectionConfiguration = other.m_nDatabaseConnectionConfiguration;
    m_bKeepIncompletes = other.m_bKeepIncompletes;
    m_bIsAllowBlock = other.m_bIsAllowBlock;
    m_arrSkills = other.m_arrSkills;
    m_nProgressionType = other.m_nProgressionType;
    m_odtInterviewFilterBefore = other.m_odtInterviewFilterBefore;
    m_nInterviewFilterCallbackBehavior = other.m_nInterviewFilterCallbackBehavior;
    m_nFeedbackType = other.m_nFeedbackType;
    m_strQuestionTelephone = other.m_strQuestionTelephone;
    m_strQuestionEmail = other.m_strQuestionEmail;
    m_odtWebLiveEndDate = other.m_odtWebLiveEndDate;
    m_extendedProperties = other.m_extendedProperties;
}

CString CSurveyTaskBase::GetFileExtension() const
{
    return u".qex";
}

CString CSurveyTaskBase::GetKindDisplayName() const
{
    return LoadStringText(63013);
}

bool CSurveyTaskBase::IsEqual(const CXmlSerializable* pOther) const
{
    auto pSurvey = dynamic_cast<const CSurveyTaskBase*>(pOther);
    return pSurvey && IsEqualTo(*pSurvey);
}

bool CSurveyTaskBase::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

bool CSurveyTaskBase::IsEqualTo(const CSurveyTaskBase& other) const
{
    return CTaskBase::IsEqual(&other);
}

CString CSurveyTaskBase::GetSkillsText(bool bShort) const
{
    return SkillMinimumsToText(m_arrSkills, bShort);
}

LONG CSurveyTaskBase::GetWebConnectionId() const
{
    return -1;
}

bool CSurveyTaskBase::AreActiveListsIdle() const
{
    return false;
}
