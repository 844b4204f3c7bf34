// CQryStatPredictive: the binding of [Statistic_Predictive], one row per sample of an outbound group's predictive
// dialler, read back by group and time range.
#pragma once

#include "server/stats/statbinding.h"

class CQryStatPredictive : public CStatDualBinding {
public:
    CQryStatPredictive(BOOL bAccess, CDatabase* pDatabase);

    // The samples of one group that start between from and to, both included; the times are bound values.
    BOOL FilterByOutboundGroupIDAndStartTime(LONG outboundGroupId, const COleDateTime& from, const COleDateTime& to);

    LONG m_OutboundGroupID = 0;
    double m_PredictiveIntensity = 0;
    LONG m_MaxTotalDialingNumbers = 0;
    double m_PercentageNuisance = 0;
    double m_PercentageAbandonned = 0;
    COleDateTime m_StartTime = StatNullDate();
    COleDateTime m_EndTime = StatNullDate();

    // Whether the data source is a file database; the bound times need no date syntax of its own.
    BOOL m_bAccess;

protected:
    void BindColumns(CStatExchange& x) override;
};
