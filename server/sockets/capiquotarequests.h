// A face-to-face client's quota-list request: one answer per survey, counted down, and "LSTQTA" after
// the last.
#pragma once

#include <atomic>
#include <memory>

#include "platform/types.h"

class ICapiQuotaRequests {
public:
    // The survey's quota to the agent's client; the call that counts the request down to zero ends it.
    virtual void SendCapiSurveyQuota(LONG nSurveyId, LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter) = 0;
    // A survey that sends nothing counts down all the same.
    virtual void CountDownCapiQuotaRequest(LONG nAgentId, const std::shared_ptr<std::atomic<LONG>>& pCounter) = 0;

protected:
    ~ICapiQuotaRequests() = default;
};
