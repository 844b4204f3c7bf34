// Why a contact list gives no calls: the first reason a fixed order of checks finds over the list, its task
// or project, its outbound groups, their agents and the list's run-time counts; code 0 when it can call.
#pragma once

#include "server/agents/serveragent.h"

class CContactList;
class IListReasonSource;

namespace listreasons {
// nAgentId 0 or less: no particular agent; nOutboundGroupId 0 or less: none. Changes nothing.
CReasonNoCall GetReasonNoCall(const CContactList& list, LONG nAgentId, LONG nOutboundGroupId);
// The same for the outbound groups, which start-up links to it.
IListReasonSource& GetSource();
}  // namespace listreasons
