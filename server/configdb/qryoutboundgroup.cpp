/*
 * Maps a row of 41 columns to the members of an outbound group. The constructor sets the column
 * count and marks the two dates as null, and DoFieldExchange pairs each column name with its
 * member. The class adds no filter method of its own.
 */
#include "server/configdb/qryoutboundgroup.h"

CQryOutboundGroup::CQryOutboundGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"OutboundGroups")
{
    // The number of Bind calls below, from Deleted to Script. Adding or dropping a column means
    // changing this number in the same step.
    m_nFields = 41;
    // Without the null status, an object that has not read a row would show 30 December 1899, the
    // default COleDateTime value, as a real creation time.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryOutboundGroup::~CQryOutboundGroup() = default;

void CQryOutboundGroup::DoFieldExchange(CFieldExchange* pFX)
{
    // Has to come before the Bind calls: it marks the fields that follow as result columns rather
    // than parameters.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"NumSecBetweenChecks", m_NumSecBetweenChecks);
    // The group's Id is the fifth column bound, index 4 counted from zero, so the first column is
    // not the key.
    Bind(pFX, u"OutboundGroupID", m_OutboundGroupID);
    Bind(pFX, u"ScriptID", m_ScriptID);
    Bind(pFX, u"Alarms", m_Alarms);
    Bind(pFX, u"CLI", m_CLI);
    Bind(pFX, u"IsKeyInGroup", m_IsKeyInGroup);
    Bind(pFX, u"ManDiaTriggersOutboundTask", m_ManDiaTriggersOutboundTask);
    Bind(pFX, u"OverrideDiallingProperties", m_OverrideDiallingProperties);
    Bind(pFX, u"BriefMode", m_BriefMode);
    Bind(pFX, u"IsPredictiveDialling", m_IsPredictiveDialling);
    Bind(pFX, u"IsUseTelephony", m_IsUseTelephony);
    Bind(pFX, u"IsManualSelection", m_IsManualSelection);
    Bind(pFX, u"MaxVisibleCalls", m_MaxVisibleCalls);
    Bind(pFX, u"IsAllowFindNumber", m_IsAllowFindNumber);
    Bind(pFX, u"IsAllowRefuseNumber", m_IsAllowRefuseNumber);
    Bind(pFX, u"IsAllowChangeNumber", m_IsAllowChangeNumber);
    Bind(pFX, u"NuisanceCeiling", m_NuisanceCeiling);
    // This and the next column are the only ones bound to doubles.
    Bind(pFX, u"MaxPercentageNuisanceCalls", m_MaxPercentageNuisanceCalls);
    Bind(pFX, u"MaxPercentageAbandonnedCalls", m_MaxPercentageAbandonnedCalls);
    Bind(pFX, u"OptimalWrapUpTime", m_OptimalWrapUpTime);
    Bind(pFX, u"MaxSimultaneousCalls", m_MaxSimultaneousCalls);
    Bind(pFX, u"AnswerMachineDetection", m_AnswerMachineDetection);
    Bind(pFX, u"FaxDetection", m_FaxDetection);
    Bind(pFX, u"IsTriggerEnabled", m_IsTriggerEnabled);
    Bind(pFX, u"IsGroupBased", m_IsGroupBased);
    Bind(pFX, u"NoAnswerTime", m_NoAnswerTime);
    Bind(pFX, u"IsRecordInterview", m_IsRecordInterview);
    Bind(pFX, u"OverrideListsSettings", m_OverrideListsSettings);
    Bind(pFX, u"FinishListFirst", m_FinishListFirst);
    Bind(pFX, u"ListOrder", m_ListOrder);
    Bind(pFX, u"NuisanceMessage", m_NuisanceMessage);
    Bind(pFX, u"IsNuisanceMessageInterruptAble", m_IsNuisanceMessageInterruptAble);
    Bind(pFX, u"IsStereoRecordInterview", m_IsStereoRecordInterview);
    Bind(pFX, u"IsAllowInterruptRecord", m_IsAllowInterruptRecord);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"AnswerMachineMessage", m_AnswerMachineMessage);
    Bind(pFX, u"Script", m_Script);
}
