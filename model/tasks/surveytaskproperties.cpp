// The property-list form of a survey task and of its survey state.
#include "model/tasks/surveytaskbase.h"
#include "platform/debug.h"
#include "tevcmn/propertylist.h"

using propertyfields::Custom;
using propertyfields::Field;
using propertyfields::Self;

// In the writer's order; the reader takes "Target" before the table and the extended properties after it.
const propertyfields::SField CSurveyTaskBase::s_arrPropertyFields[] = {
    // Marks the kind; not read back.
    Custom(
        u"Survey", [](CPropertyList& list, LPCTSTR pszKey, const void*) { list.SetProperty(pszKey, true); }, nullptr),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nQuotaMinimumTargetCount>(u"TargetMinimum"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nQuotaMaximumTargetCount>(u"TargetMaximum"),
    Custom(
        u"IntvwStorage",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, static_cast<int32_t>(Self<CSurveyTaskBase>(p).m_nInterviewStorage));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            int32_t nStorage = 0;
            if (!list.GetProperty(pszKey, nStorage))
                return;
            // Only the two layouts exist; anything else is taken as the wide table.
            ASSERT(nStorage == 1 || nStorage == 2);
            Self<CSurveyTaskBase>(p).m_nInterviewStorage = nStorage == 1 ? 1 : 2;
        }),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nDataEncryption>(u"Encryption"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nDatabaseConnectionConfiguration>(u"DbConfig"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_bKeepIncompletes>(u"KeepInc"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_bIsAllowBlock>(u"IsAllowBlock"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nProgressionType>(u"Progression"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nFeedbackType>(u"FeedbackType"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_odtInterviewFilterBefore>(u"Filter"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_nInterviewFilterCallbackBehavior>(u"FilterCB"),
    // The survey state's flag.
    Custom(
        u"WebSurvey",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CSurveyTaskBase>(p).IsWebSurvey());
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            bool bWebSurvey = false;
            if (list.GetProperty(pszKey, bWebSurvey))
                Self<CSurveyTaskBase>(p).SetWebSurvey(bWebSurvey);
        }),
    // An absent key leaves the survey without requirements.
    Custom(
        u"Skills",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CSurveyTaskBase>(p).GetSkillsText(false));
        },
        [](const CPropertyList& list, LPCTSTR pszKey, void* p) {
            SkillMinimumsFromText(Self<CSurveyTaskBase>(p).m_arrSkills, propertyfields::GetString(list, pszKey));
        }),
    // The survey state's latest revision; not read back.
    Custom(
        u"Revision",
        [](CPropertyList& list, LPCTSTR pszKey, const void* p) {
            list.SetProperty(pszKey, Self<CSurveyTaskBase>(p).GetRevisionDate(), false);
        },
        nullptr),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_strQuestionEmail>(u"QuestionEmail"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_strQuestionTelephone>(u"QuestionTelephone"),
    Field<CSurveyTaskBase, &CSurveyTaskBase::m_odtWebLiveEndDate>(u"WebLiveEndDate"),
};

void CSurveyTaskBase::WriteProperties(CPropertyList& list) const
{
    CTaskBase::WriteProperties(list);
    propertyfields::Write(list, *this, s_arrPropertyFields);
    m_extendedProperties.WriteProperties(list);
}

void CSurveyTaskBase::ReadProperties(const CPropertyList& list)
{
    CTaskBase::ReadProperties(list);
    // The older single target sets both; the two newer keys then win where present.
    LONG nTarget = 0;
    if (list.GetProperty(u"Target", nTarget))
        m_nQuotaMinimumTargetCount = nTarget;
    m_nQuotaMaximumTargetCount = m_nQuotaMinimumTargetCount;
    propertyfields::Read(list, *this, s_arrPropertyFields);
    m_extendedProperties.ReadProperties(list);
}

void CSurveyTaskBase::WriteStateProperties(CPropertyList& list) const
{
    CTaskBase::WriteStateProperties(list);
    list.SetProperty(u"Sample", static_cast<int32_t>(GetInterviewsCompletedCount()));
}

void CSurveyTaskBase::ReadStateProperties(const CPropertyList& list)
{
    CTaskBase::ReadStateProperties(list);
    LONG nCompleted = 0;
    if (list.GetProperty(u"Sample", nCompleted))
        SetInterviewsCompletedCount(nCompleted);
}
