// Where the configuration-database thread hands an agent's stored messages: the agent's face-to-face
// client through its socket hub. The interviewer client and the supervisor console take theirs when their
// message senders arrive; until then nothing asks for them.
#pragma once

#include <memory>

class CAgentMessageDelivery;

std::shared_ptr<CAgentMessageDelivery> MakeAgentMessageDelivery();
