/*
 * Keeps the set's constructor and destructor in a place where CWebInterview is a complete type,
 * which unique_ptr needs in order to delete the interview it owns.
 */
#include "server/stats/webinterviewstat.h"

#include "model/groups/webinterview.h"

CWebInterviewStatSet::CWebInterviewStatSet(std::unique_ptr<CWebInterviewStat> pStat,
                                           std::unique_ptr<CWebInterview> pInterview,
                                           std::unique_ptr<CWebInterviewEventStat> pEvent)
    : m_pStat(std::move(pStat)), m_pInterview(std::move(pInterview)), m_pEvent(std::move(pEvent))
{
}

CWebInterviewStatSet::~CWebInterviewStatSet() = default;
