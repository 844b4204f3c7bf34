// The group memberships that travel with an agent update: an outbound group and, per group kind, the
// memberships the agent is to have, by group Id. The agent's XML reader fills it; the step before the save
// checks it, the step after the save applies it. A kind that is absent carries no change.
#pragma once

#include <optional>

#include "model/groups/groupmembership.h"
#include "platform/types.h"
#include "server/update/membershipmap.h"

struct CMembershipContext {
    std::optional<LONG> nOutboundGroupId;
    std::optional<CMembershipMap> mapInbound;
    std::optional<CMembershipMap> mapCapi;
    std::optional<CMembershipMap> mapCoding;
};
