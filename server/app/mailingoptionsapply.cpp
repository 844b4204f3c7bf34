// The global mailing options that a supervisor or the administration window changes: only the holder of
// their edit lock may change them; anyone else is sent the stored options, so that the console falls back
// to them.

#include <memory>
#include <mutex>

#include "model/agents/agent.h"
#include "model/lists/mailingoptions.h"
#include "platform/debug.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/configdb/qeldb.h"

void CQelApp::SetMailingOptionsLockHolder(int nHolder)
{
    std::lock_guard<std::mutex> lock(m_csLockHolders);
    m_nMailingOptionsLockHolder = nHolder;
}

void CQelApp::SetMailingOptions(const CString& strOptions, LONG nSupervisorId)
{
    int nHolder = -1;
    {
        std::lock_guard<std::mutex> lock(m_csLockHolders);
        nHolder = m_nMailingOptionsLockHolder;
    }
    IMailingServices* pMailing = m_pRequesterLinks->pMailing;
    // -1 is "nobody holds the lock", never a holder: a connection without a logged-on agent must not match.
    if (nHolder == -1 || nSupervisorId != nHolder) {
        if (CAgent::GetObject(nSupervisorId) && m_pRequesterLinks->pAgentConnections)
            m_pRequesterLinks->pAgentConnections->SendMailingOptions(nSupervisorId, CMailingOptions::GetCurrentOptions());
        return;
    }
    CMailingOptions options;
    options.SetFromPropertyListString(strOptions);
    CMailingOptions::SetCurrentOptions(options);
    if (pMailing) {
        pMailing->StoreMailingOptionsInSettings(options);
        pMailing->ApplyMailingOptionsToMailSender(options);
    }
    const std::shared_ptr<IQelDb> pDb = CreateConfigDb(false, true);
    VERIFY(pDb && pDb->SaveGeneralSettingList());
    ApplyMailingOptions(options);
}

void CQelApp::ApplyMailingOptions(const CMailingOptions& options)
{
    if (m_pRequesterLinks->pMailing) m_pRequesterLinks->pMailing->ReloadDaemonOptions();
    IAgentConnections* pConnections = m_pRequesterLinks->pAgentConnections;
    if (!pConnections) return;
    std::vector<LONG> vecSupervisors;
    {
        CSupervisors::Loop loop(false);
        while (loop.HasNext())
            if (std::shared_ptr<const CAgent> pSupervisor = loop.GetNext()) vecSupervisors.push_back(pSupervisor->GetId());
    }
    for (LONG nId : vecSupervisors) pConnections->SendMailingOptions(nId, options);
}
