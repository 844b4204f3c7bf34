// Where a message written to the configuration database gets its id: the server's counter, which moves
// on by one with each id handed out.
#pragma once

#include "platform/types.h"

class IMessageIdSource {
public:
    virtual LONG GetNextMessageId() = 0;

protected:
    ~IMessageIdSource() = default;
};
