/*
 * Binds the predictive dialling figures of outbound groups, which are selected by group and by a
 * span of start times.
 */
#include "server/stats/qrystatpredictive.h"

CQryStatPredictive::CQryStatPredictive(BOOL bAccess, CDatabase* pDatabase)
    : CStatDualBinding(pDatabase, u"Statistic_Predictive"), m_bAccess(bAccess) {}

BOOL CQryStatPredictive::FilterByOutboundGroupIDAndStartTime(LONG outboundGroupId, const COleDateTime& from,
                                                             const COleDateTime& to)
{
    // The two markers are filled in list order, so from must come first; BETWEEN includes both
    // ends and matches nothing if from is later than to. EndTime is not tested, so a period that
    // starts at or before to but ends after it still matches.
    return SetFilter(FormatFilter(u"[OutboundGroupID] = %d AND [StartTime] BETWEEN ? AND ?", outboundGroupId),
                     {DateParam(from), DateParam(to)});
}

void CQryStatPredictive::BindColumns(CStatExchange& x)
{
    x.Column(u"OutboundGroupID", m_OutboundGroupID);
    x.Column(u"PredictiveIntensity", m_PredictiveIntensity);
    x.Column(u"MaxTotalDialingNumbers", m_MaxTotalDialingNumbers);
    x.Column(u"PercentageNuisance", m_PercentageNuisance);
    x.Column(u"PercentageAbandonned", m_PercentageAbandonned);
    x.Column(u"StartTime", m_StartTime);
    x.Column(u"EndTime", m_EndTime);
}
