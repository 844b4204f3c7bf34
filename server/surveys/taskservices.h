// The server's answer to what the task layers ask of its other areas: update results to their senders,
// task changes to agents and consoles, and outbound groups told to look at their work again.
#pragma once

namespace taskservices {

// Installed at start-up, before the configuration is loaded.
void Install();

}  // namespace taskservices
