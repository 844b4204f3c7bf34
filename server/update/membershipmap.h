// An agent's memberships of one group kind, by group id.
#pragma once

#include <map>
#include <memory>

#include "platform/types.h"

class CGroupMembership;

using CMembershipMap = std::map<LONG, std::shared_ptr<CGroupMembership>>;
