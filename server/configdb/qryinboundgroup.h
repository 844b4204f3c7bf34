// CQryInboundGroup: the binding of [InboundGroups]: the inbound groups: the queues in which inbound calls wait for an agent.
#pragma once

#include "server/configdb/configbinding.h"

// Holds the current row of an inbound group. A new object has 0 in its numbers, FALSE in its flags
// and empty texts, so code that adds a row sets what should differ. Values are kept as given:
// m_QueueMin and m_QueueMax, for instance, are not compared here.
class CQryInboundGroup : public CConfigBinding {
public:
    explicit CQryInboundGroup(CDatabase* pDatabase);
    ~CQryInboundGroup() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_InboundGroupID = 0;
    CString m_Name;
    CString m_Description;
    LONG m_QueueType = 0;
    LONG m_QueueMin = 0;
    LONG m_QueueMax = 0;
    LONG m_QueueConstant = 0;
    CString m_EntranceMessage;
    CString m_QueueMessage;
    LONG m_QueueProjectID = 0;
    LONG m_MinAgentsInbound = 0;
    LONG m_OutFreeQueueOccupation = 0;
    LONG m_RecoverQueueOccupation = 0;
    LONG m_NumSecBetweenRecovers = 0;
    BOOL m_Deleted = FALSE;
    BOOL m_HarmonicMean = FALSE;
    LONG m_MaxRecoverValue = 0;
    LONG m_MaxReleaseValue = 0;
    CString m_Alarms;
    BOOL m_AutoAllocation = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    CString m_Script;
};
