// The supervisors' consoles as inbound groups reach them with their queue figures: through each
// supervisor's agent and its connection hub. Installed at start-up, before the groups are loaded.
#pragma once

namespace servergroups {

void InstallInboundQueueConsoles();

}  // namespace servergroups
