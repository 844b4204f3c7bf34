// One shape for the task objects' setters over their run-time state.
#pragma once

#include <memory>
#include <utility>

// Calls the state's setter; false when the task has no state.
template <class TState, class TOwner, class TArg, class TValue>
bool SetInState(const std::shared_ptr<TState>& pState, void (TOwner::*pfnSet)(TArg), TValue&& value)
{
    if (!pState)
        return false;
    (pState.get()->*pfnSet)(std::forward<TValue>(value));
    return true;
}
