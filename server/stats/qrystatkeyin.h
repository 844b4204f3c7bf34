// CQryStatKeyIn: the binding of [Statistic_KeyIn], one row per key-in session.
#pragma once

#include "server/stats/statbinding.h"

// One key-in session in memory; its members are public and start at neutral values, so callers
// fill in just what they know.
class CQryStatKeyIn : public CStatDualBinding {
public:
    explicit CQryStatKeyIn(CDatabase* pDatabase);

    // "[KeyInID] = %d"; -1 matches no row.
    BOOL FilterByKeyInID(LONG keyInId);

    LONG m_KeyInID = 0;
    LONG m_SeedID = 0;
    LONG m_TaskID = 0;
    LONG m_KeyInAgentID = 0;
    LONG m_VerifyAgentID = 0;
    LONG m_LocationID = 0;
    LONG m_OutboundGroupID = 0;
    COleDateTime m_StartTime = StatNullDate();
    LONG m_TotalTime = 0;
    LONG m_Questions = 0;
    LONG m_EntryPositions = 0;
    LONG m_KeyStrokeCount = 0;
    // Starts at -1, unlike the other numbers here, so a reason that was not set stays distinct
    // from a stored 0.
    LONG m_KeyInReason = -1;
    LONG m_ErrorsOnVerifyCount = 0;
    LONG m_QesErrorsOnVerifyCount = 0;
    BOOL m_IsForVerification = FALSE;

protected:
    void BindColumns(CStatExchange& x) override;
};
