// The general settings the agents' state reads from the server's copies.
#pragma once

#include "platform/types.h"

class IAgentStateSettings {
public:
    // General setting 350: seconds between unforced saves of a login session.
    virtual SHORT GetSessionSaveInterval() const = 0;

protected:
    ~IAgentStateSettings() = default;
};
