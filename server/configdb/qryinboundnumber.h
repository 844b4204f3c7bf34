// CQryInboundNumber: the binding of [InboundNumbers]: the numbers on which inbound calls arrive.
#pragma once

#include "server/configdb/configbinding.h"

// Row buffer for an inbound number. The skill settings and the timezone sets are held as the raw
// text of their columns; splitting them up is left to the user of the row.
class CQryInboundNumber : public CConfigBinding {
public:
    explicit CQryInboundNumber(CDatabase* pDatabase);
    ~CQryInboundNumber() override;

    void DoFieldExchange(CFieldExchange* pFX) override;

    LONG m_InboundNumberID = 0;
    CString m_DID;
    CString m_InternalNumber;
    CString m_Name;
    CString m_Description;
    LONG m_RouteID = 0;
    LONG m_CallPriority = 0;
    CString m_SkillWeights;
    CString m_SkillMinimums;
    LONG m_ScriptID = 0;
    LONG m_MaxOverflowDepth = 0;
    BOOL m_Deleted = FALSE;
    CString m_Alarms;
    BOOL m_Record = FALSE;
    BOOL m_RecordStereo = FALSE;
    COleDateTime m_CreationTime;
    COleDateTime m_LastModificationTime;
    CString m_ExtendedTimezoneMatchingSets;
    // Starts at -1 and not at 0 like the other numbers, so a fresh object does not name timezone
    // 0.
    LONG m_DefaultTimezone = -1;
};
