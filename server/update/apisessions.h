// What change notifications need of the API connections. The API sockets belong to their own subsystem;
// the application reaches them through this interface, and without it no API client is connected.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "server/base/statepushbook.h"

class IApiConnection {
public:
    virtual ~IApiConnection() = default;
    // "UPDOBJ %ld %s\r" with the text escaped as every socket argument.
    virtual void SendObjectUpdate(LONG nOriginatorId, const CString& strText) = 0;
    // "UPSOBJ %ld %ld %s\r": an object's run-time state, the text escaped likewise.
    virtual void SendObjectStateUpdate(LONG /*nOriginatorId*/, LONG /*nObjectId*/, const CString& /*strText*/) {}
    // "SETAUT %s %s\r": a token's text and its XML (empty for a deleted token), both escaped likewise.
    virtual void SendTokenChange(const CString& /*strToken*/, const CString& /*strXml*/) {}
    // The client asked for the events of live calls.
    virtual bool IsCallInfoSubscribed() const { return false; }
    // "CALINF %ld %ld %ld %s %s\r": call id, agent id, event code, the event's time and the live call's XML.
    virtual void SendCallInfo(LONG /*nCallId*/, LONG /*nAgentId*/, LONG /*nCode*/, const COleDateTime& /*odtTime*/,
                              const CString& /*strXml*/)
    {
    }

    // What this connection was last sent of each object's run-time state ("UPSOBJ").
    CStatePushBook& GetStatePushes() { return m_statePushes; }

private:
    CStatePushBook m_statePushes;
};

class IApiSessions {
public:
    virtual ~IApiSessions() = default;
    // A copy of the connected API clients, taken under the connections' lock so that the sends can run
    // without it.
    virtual std::vector<std::shared_ptr<IApiConnection>> GetApiSockets() = 0;
    // Ends every API session that acts for the agent; each client is sent "ENDSES %ld %s %d\r".
    virtual void EndApiSessionsOfAgent(LONG /*nAgentId*/) {}
};
