// Ids that key rows of the statistics and configuration databases and must stay unique across restarts:
// handed out from counters in memory, with the end of the reserved block kept in a general setting before
// any id of the block is handed out, so that a restart, however abrupt, continues above it.
#include <algorithm>
#include <memory>

#include "model/core/saveerror.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/configdb/objectgroupids.h"
#include "server/configdb/qeldbodbc.h"
#include "server/telephony/vocatrasocketthread.h"

namespace {

constexpr LONG SESSION_BLOCK = 100;

}  // namespace

LONG CQelApp::NextReservedId(CReservedIds& ids, LONG nSettingId, LONG nBlockSize, LONG (CQelApp::*pfnMaxStored)())
{
    // Held across the save: a caller that crosses a block end waits for it, and so do the others.
    std::lock_guard<std::mutex> lock(ids.m_cs);
    if (ids.m_nCurrent == -1) {
        const LONG nStart = std::max((this->*pfnMaxStored)(), CSettings::GetInt(nSettingId));
        ids.m_nCurrent = ids.m_nReserved = nStart;
    }
    const LONG nId = ++ids.m_nCurrent;
    if (nId <= ids.m_nReserved)
        return nId;
    const LONG nReserved = nId + nBlockSize;
    bool bSaved = false;
    CLFObjectEdit<CGeneralSetting> edit(CSettings::GetGeneralSetting(nSettingId));
    if (edit.HasObject()) {
        edit->SetLongValue(nReserved);
        int nResult = SAVEERROR_101;
        bSaved = UpdateGeneralSetting(GetLocalSupervisorSessionId(), edit.GetWorking(), nResult);
    }
    // Without the saved block end a restart would hand out these ids again: the next id tries once more.
    if (bSaved)
        ids.m_nReserved = nReserved;
    else
        LogError(u"Reserving ids up to %ld in general setting %ld failed", nReserved, nSettingId);
    return nId;
}

LONG CQelApp::GetNextCallId()
{
    return NextReservedId(m_callIds, GS_NEXT_CALL_ID, SESSION_BLOCK, &CQelApp::GetStatisticsMaxCallId);
}

LONG CQelApp::GetNextSessionId(LONG nAgentId)
{
    if (CSettings::IsVocatraUsed()) {
        // The telephony server numbers the sessions ("NEWSES"); the link logs a request that failed.
        if (CVocatraSocketThread* pLink = GetVocatraSocketThread()) return pLink->GetNewSessionId(nAgentId);
        LogError(u"Error while getting new sessionId for AgentId %ld", nAgentId);
        return 0;
    }
    return NextReservedId(m_sessionIds, GS_NEXT_SESSION_ID, SESSION_BLOCK, &CQelApp::GetStatisticsMaxSessionId);
}

LONG CQelApp::GetNextSupervisorSessionId()
{
    if (CSettings::IsVocatraUsed())
        return 0;
    return NextReservedId(m_supervisorSessionIds, GS_NEXT_SUPERVISOR_SESSION_ID, SESSION_BLOCK,
                          &CQelApp::GetStatisticsMaxSupervisorSessionId);
}

LONG CQelApp::GetNextApiSessionId()
{
    return NextReservedId(m_apiSessionIds, GS_NEXT_API_SESSION_ID, SESSION_BLOCK,
                          &CQelApp::GetStatisticsMaxApiSessionId);
}

LONG CQelApp::GetNextObjectGroupId()
{
    // One counter with the configuration database's own, which numbers groups inside its transactions.
    std::shared_ptr<CQelDbODBC> pDb = std::dynamic_pointer_cast<CQelDbODBC>(OpenConfigDb());
    if (!pDb)
        return -1;
    return CObjectGroupIds::GetNext(*pDb);
}
