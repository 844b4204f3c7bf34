// What the call flow keeps about the calls the telephony server places or reports: the TSP connections
// by the location they logged in for, the manual calls API clients asked for until each is answered,
// and the connected broadcast calls until their end arrives. The application holds one of each
// (CQelApp::GetTelephonyCalls); each guards itself, and none is held while a line is sent.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "model/core/smartptr.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CCallDetails;
class CContact;
class CKvCall;

// A telephony client on an agent's desk; the TSP socket implements it when it arrives.
class ITspConnection {
public:
    virtual ~ITspConnection() = default;
    virtual void SendText(const CString& strText) = 0;
};

class CTspConnectionMap {
public:
    // Connections that have not logged in for a location are kept under 0.
    void Add(LONG nLocationId, std::shared_ptr<ITspConnection> pConnection);
    void Remove(LONG nLocationId, const ITspConnection* pConnection);
    bool IsEmpty() const;
    // A copy, so that the lines go out without the map's lock.
    std::vector<std::shared_ptr<ITspConnection>> GetConnections(LONG nLocationId) const;
    // The text to every connection of the location, in the order they came; false without any.
    bool SendToLocation(LONG nLocationId, const CString& strText) const;

private:
    mutable std::mutex m_cs;
    // A location keeps its (possibly empty) list once its first connection came.
    std::map<LONG, std::vector<std::shared_ptr<ITspConnection>>> m_map;
};

struct CApiManualCall {
    int nSourceId = -1;
    LONG nRequestId = 0;
    LONG nAgentId = 0;
    CString strNumber;
};

// Keyed by the server call id, lowest first.
class CApiManualCalls {
public:
    void Store(LONG nCallId, const CApiManualCall& entry);
    bool Take(LONG nCallId, CApiManualCall& entry, bool bRemove);
    // The first entry of the agent whose number ends like the given one, as far as the shorter of the two
    // reaches.
    bool FindForAgent(LONG nAgentId, const CString& strNumber, LONG& nCallId) const;

private:
    mutable std::mutex m_cs;
    std::map<LONG, CApiManualCall> m_map;
};

// Connected broadcast calls by telephony call id.
class CActiveBroadcasts {
public:
    void Add(LONG nVocatraCallId, const CSmartPtr<CContact>& pContact);
    CSmartPtr<CContact> Take(LONG nVocatraCallId);
    void Clear();

private:
    std::mutex m_cs;
    std::map<LONG, CSmartPtr<CContact>> m_map;
};

// A call-details request on its way from the live call or the statistics writer to the main thread; the
// message that carries it owns it.
struct CCallDetailsRequest {
    std::unique_ptr<CCallDetails> pDetails;
    LONGLONG nTag = 0;  // the requester's value, given back with the answer
};

struct CTelephonyCalls {
    CTspConnectionMap tspConnections;
    CApiManualCalls apiManualCalls;
    CActiveBroadcasts activeBroadcasts;
};

namespace callflow {

// The compact event code of "CALINF" to API clients; 0 for every state or event without one.
LONG MapApiCallEvent(SHORT nEvent);
// The API result code of a manual dial's result.
LONG MapManualDialResult(SHORT nResult);
// A supervisor console's "CALINF" line of the call for the event code.
CString FormatSupervisorCallInfo(SHORT nEvent, const CKvCall& call);

}  // namespace callflow
