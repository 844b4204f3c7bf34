/*
 * Builds, copies and compares the settings of a survey task and answers two questions about live
 * objects: which web connection carries the survey and whether its active lists are idle. Copy
 * construction and assignment first let CTask copy its part and then share CopySurveyFields. Both
 * equality entry points lead to IsEqualTo, so a new field has to be entered by hand in the copy
 * list, and in the comparison if it is to count. The two queries look their objects up at each
 * call and keep nothing.
 */
#include "model/tasks/surveytaskbase.h"

#include <algorithm>

#include "model/core/sametime.h"
#include "model/core/stringtable.h"
#include "model/groups/webconnection.h"
#include "model/lists/contactlist.h"

CSurveyTaskBase::CSurveyTaskBase() : CTask(EObjectType::SurveyTask)
{
    // HasInterviewFilter takes a valid status for a filter, so the null status is what lets a new
    // survey start without one.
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

// m_guid and m_ownSurveyLock stay out of the list, so the target of an assignment keeps the Guid
// it had.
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
    // The cast yields null for a null pointer as well as for another kind of object, so both
    // compare as unequal.
    auto pSurvey = dynamic_cast<const CSurveyTaskBase*>(pOther);
    return pSurvey && IsEqualTo(*pSurvey);
}

bool CSurveyTaskBase::Equals(const CQelObject& other) const
{
    return IsEqual(&other);
}

bool CSurveyTaskBase::IsEqualTo(const CSurveyTaskBase& other) const
{
    if (this == &other)
        return true;
    // The class name is needed: an unqualified IsEqual would dispatch to the override above, which
    // calls IsEqualTo again, without end.
    if (!CTaskBase::IsEqual(&other))
        return false;
    if (m_nQuotaMinimumTargetCount != other.m_nQuotaMinimumTargetCount ||
        m_nQuotaMaximumTargetCount != other.m_nQuotaMaximumTargetCount ||
        m_nInterviewStorage != other.m_nInterviewStorage || m_nDataEncryption != other.m_nDataEncryption ||
        m_nDatabaseConnectionConfiguration != other.m_nDatabaseConnectionConfiguration ||
        m_bKeepIncompletes != other.m_bKeepIncompletes || m_bIsAllowBlock != other.m_bIsAllowBlock ||
        m_nProgressionType != other.m_nProgressionType || m_nFeedbackType != other.m_nFeedbackType)
        return false;
    if (!IsSameTime(m_odtInterviewFilterBefore, other.m_odtInterviewFilterBefore) ||
        m_nInterviewFilterCallbackBehavior != other.m_nInterviewFilterCallbackBehavior)
        return false;
    // The sizes must be settled first, because the loop below looks only from this survey to the
    // other: {A} against {A, B} would pass it.
    if (m_arrSkills.size() != other.m_arrSkills.size() || m_strQuestionEmail != other.m_strQuestionEmail ||
        m_strQuestionTelephone != other.m_strQuestionTelephone ||
        !IsSameTime(m_odtWebLiveEndDate, other.m_odtWebLiveEndDate))
        return false;
    // As a set: the order does not count, and with equal counts one requirement may match two equal ones.
    for (auto it = m_arrSkills.rbegin(); it != m_arrSkills.rend(); ++it) {
        const CSurveySkillMinimum& mine = *it;
        if (std::none_of(other.m_arrSkills.rbegin(), other.m_arrSkills.rend(),
                         [&mine](const CSurveySkillMinimum& theirs) { return mine.IsEqual(theirs); }))
            return false;
    }
    return true;
}

CString CSurveyTaskBase::GetSkillsText(bool bShort) const
{
    return SkillMinimumsToText(m_arrSkills, bShort);
}

LONG CSurveyTaskBase::GetWebConnectionId() const
{
    CLFObjectLoop<CWebConnection> loop(CWebConnection::GetRegistry(), true);
    while (loop.HasNext()) {
        const std::shared_ptr<const CWebConnection> pConnection = loop.GetNext();
        // The first connection that reports the survey ends the search, in whatever order the loop
        // delivers them.
        if (pConnection && pConnection->HasWebSurvey(m_nId))
            return pConnection->GetId();
    }
    return -1;
}

bool CSurveyTaskBase::AreActiveListsIdle() const
{
    // A stored survey without its state is a fault the accessor reports.
    if (!AccessSurveyState())
        return false;
    std::vector<ActiveList> vecLists;
    GetActiveLists(vecLists);
    for (const ActiveList& entry : vecLists) {
        // An Id that does not resolve to a list does not count as busy, and a survey with no
        // active lists is idle.
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(entry.Id, false);
        if (pList && pList->IsBusy())
            return false;
    }
    return true;
}
