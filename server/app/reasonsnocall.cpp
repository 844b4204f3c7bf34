// The application's question why no outbound call is made, by the kind of the object asked about.
#include <memory>

#include "model/agents/agent.h"
#include "model/core/objecttype.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "server/agents/serveragent.h"
#include "server/app/qelapp.h"
#include "server/groups/outboundgroupserver.h"
#include "server/lists/listreasons.h"

// Looks the object up by id within its kind. Null stands for an unknown id, a kind not handled
// here, or a contact list with no reason, so callers must check before reading.
CList<CReasonNoCall>* CQelApp::GetReasonsNoCall(SHORT nObjectType, LONG nId)
{
    switch (static_cast<EObjectType>(nObjectType)) {
    case EObjectType::OutboundGroup:
        if (const auto pGroup = COutboundGroup::GetObject(nId)) return outboundgroup::GetReasonsNoCall(*pGroup, 0);
        return nullptr;
    case EObjectType::Agent:
        if (const auto pAgent = CAgent::GetObject(nId)) return serveragent::GetReasonsNoCall(*pAgent);
        return nullptr;
    case EObjectType::ContactList: {
        const auto pList = CContactList::GetObject(nId);
        if (!pList) return nullptr;
        const CReasonNoCall reason = listreasons::GetReasonNoCall(*pList, 0, 0);
        // Reason number 0 means that nothing holds the list back, and no list is allocated for it.
        if (reason.m_nReason == 0) return nullptr;
        // A contact list yields a single reason, which is wrapped to fit the return type the
        // groups and agents share. The caller takes ownership of this allocation.
        auto* pReasons = new CList<CReasonNoCall>();
        pReasons->AddTail(reason);
        return pReasons;
    }
    default:
        return nullptr;
    }
}
