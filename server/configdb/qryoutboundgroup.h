// CQryOutboundGroup: the binding of [OutboundGroups]: the outbound groups, their dialling properties and list settings included.
#pragma once

#include "server/configdb/configbinding.h"

// The members stand in the same order as the Bind calls in DoFieldExchange, one for each of the 41
// columns, so the two lists can be checked side by side. The initialisers are what an object holds
// before a row is read.
class CQryOutboundGroup : public CConfigBinding {
public:
    explicit CQryOutboundGroup(CDatabase* pDatabase);
    ~CQryOutboundGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    BOOL m_Deleted = FALSE;
    CString m_Description;
    CString m_Name;
    LONG m_NumSecBetweenChecks = 0;
    LONG m_OutboundGroupID = 0;
    LONG m_ScriptID = 0;
    CString m_Alarms;
    CString m_CLI;
    BOOL m_IsKeyInGroup = FALSE;
    // One of two flags that start as TRUE, with m_IsNuisanceMessageInterruptAble; the other BOOL
    // members start as FALSE.
    BOOL m_ManDiaTriggersOutboundTask = TRUE;
    BOOL m_OverrideDiallingProperties = FALSE;
    BOOL m_BriefMode = FALSE;
    BOOL m_IsPredictiveDialling = FALSE;
    BOOL m_IsUseTelephony = FALSE;
    BOOL m_IsManualSelection = FALSE;
    LONG m_MaxVisibleCalls = 0;
    BOOL m_IsAllowFindNumber = FALSE;
    BOOL m_IsAllowRefuseNumber = FALSE;
    BOOL m_IsAllowChangeNumber = FALSE;
    LONG m_NuisanceCeiling = 0;
    // A double keeps a fraction such as 2.5, which a LONG would cut to 2.
    double m_MaxPercentageNuisanceCalls = 0.0;
    double m_MaxPercentageAbandonnedCalls = 0.0;
    LONG m_OptimalWrapUpTime = 0;
    LONG m_MaxSimultaneousCalls = 0;
    BOOL m_AnswerMachineDetection = FALSE;
    BOOL m_FaxDetection = FALSE;
    BOOL m_IsTriggerEnabled = FALSE;
    BOOL m_IsGroupBased = FALSE;
    LONG m_NoAnswerTime = 0;
    BOOL m_IsRecordInterview = FALSE;
    BOOL m_OverrideListsSettings = FALSE;
    BOOL m_FinishListFirst = FALSE;
    CString m_ListOrder;
    CString m_NuisanceMessage;
    BOOL m_IsNuisanceMessageInterruptAble = TRUE;
    BOOL m_IsStereoRecordInterview = FALSE;
    BOOL m_IsAllowInterruptRecord = FALSE;
    // The constructor gives this date and the next one the null status.
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    CString m_AnswerMachineMessage;
    CString m_Script;
};
