// The run-time parts of other areas that start-up links together (the telephony link, the survey and
// contact-list runtimes, the agents' runtime, the administration window's SLA view); each is null while
// nothing serves it, and may change while the server runs (the telephony link comes and goes with its
// connection).
#pragma once

class IAgentRuntime;
class IContactListRuntime;
class ISLAView;
class ISurveyRuntime;
class ITelephonyLink;

class IRuntimeLinks {
public:
    virtual ITelephonyLink* GetTelephonyLink() const = 0;
    virtual ISurveyRuntime* GetSurveyRuntime() const = 0;
    virtual IContactListRuntime* GetContactListRuntime() const = 0;
    virtual IAgentRuntime* GetAgentRuntime() const = 0;
    virtual ISLAView* GetSLAView() const = 0;

protected:
    ~IRuntimeLinks() = default;
};
