// The API connections by identity, for the answers of list requests that arrive after their request.
#pragma once

#include <memory>

#include "platform/types.h"

class CSurveyFeedback;
class IApiSocket;

class IApiSocketDirectory {
public:
    // Null when the connection closed or no API connections exist.
    virtual std::shared_ptr<IApiSocket> FindApiSocket(LONGLONG nIdentity) = 0;
    // "NEWSFB %ld %s\r" to every API connection.
    virtual void AnnounceSurveyFeedback(const CSurveyFeedback& feedback) = 0;

protected:
    ~IApiSocketDirectory() = default;
};
