// The thread that serves a listener keeps track of the connections accepted on it, so that its end
// closes them; a connection that the listening thread hands over is registered with it this way.
#pragma once

#include <memory>

#include "platform/winthread.h"

class CAsyncSocketEx;

class IConnectionKeeper {
public:
    virtual void AddConnection(const std::shared_ptr<CAsyncSocketEx>& pConnection) = 0;

protected:
    ~IConnectionKeeper() = default;
};

// Registers the connection with the current thread when that thread keeps its connections.
inline void KeepOnCurrentThread(const std::shared_ptr<CAsyncSocketEx>& pConnection)
{
    if (auto* pKeeper = dynamic_cast<IConnectionKeeper*>(AfxGetThread())) pKeeper->AddConnection(pConnection);
}
