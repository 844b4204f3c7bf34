// What an agent's socket hub needs of the connections it holds. The interviewer, CAPI and supervisor
// sockets implement these when they arrive; until then tests hold stand-ins. Each interface is the least
// the hub calls: it never reaches a connection for more than one call under its group's lock.
#pragma once

#include <memory>
#include <vector>

#include "model/core/smartptr.h"
#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/types.h"

class CAgent;
class CAnnotation;
class CCall;
class CContact;
class CMessage;
class CQelObject;
struct CPredictiveStat;

// What "CALINF" tells of a live call of the telephony server.
struct CCallInfo {
    LONG nCallId = -1;
    LONG nInboundGroupId = -1;
    LONG nOutboundGroupId = -1;
    LONG nInboundNumberId = -1;
    LONG nAgentId = -1;
    CString strCli;
    CString strDid;
    SHORT nCallType = 0;
    bool bInbound = false;
    // The telephony server reported state change 12 for the call.
    bool bStateChange12 = false;
    double dTotalSeconds = 0;
    double dQueueSeconds = 0;
};

// Shared by every kind of connection.
class IAgentConnection {
public:
    virtual ~IAgentConnection() = default;
    // Also sets the prefix of the connection's log lines.
    virtual void SetAgentId(LONG nAgentId) = 0;
    // Asks the owner thread to close the connection.
    virtual void CloseConnection() = 0;
    virtual void SendFormattedV(LPCTSTR pszFormat, CFormatArgs args) = 0;
    // The line and then the bytes, under the connection's send lock so that no other line comes between.
    virtual void SendLineAndBytes(const CString& strLine, const void* pData, int nLength) = 0;
    // "TTSYNC".
    virtual void SendTimeSync() = 0;
    // The peer's address text, as the peer-name query returns it.
    virtual CString GetPeerAddress() = 0;
    // The host name the client announced when it connected; empty when it announced none.
    virtual CString GetPeerHostName() = 0;
    virtual void SetInputLogFile(const CString& strPath) = 0;
    virtual void SetOutputLogFile(const CString& strPath) = 0;
};

// The interviewer client's connection.
class ICatiConnection : public IAgentConnection {
public:
    virtual LONG GetAgentId() const = 0;
    // The supervisor-action source registered for the log-on; -1 when none.
    virtual int GetActionSourceId() const = 0;
    virtual void SetActionSourceId(int nId) = 0;
    virtual bool IsLoggedOn() const = 0;
    virtual bool HasTaskDefinition(LONG nTaskId) = 0;
    virtual bool HasQuotaTree(LONG nTaskId) = 0;
    virtual void SendHeartbeat(const CString& strTimeText, bool bRequestReply) = 0;
    virtual void SendTaskUpdate(LONG nTaskId) = 0;
    virtual void SendTaskInfo(LONG nTaskId) = 0;
    virtual void SendSmoUpdate(LONG nTaskId, const CString& strText) = 0;
    virtual void SendTransferCall(int nValue) = 0;
    virtual void SendManualDial(int nValue) = 0;
    virtual void SendLogonResult(int nResult, int nValue) = 0;
    virtual void SendVoiceIp(int nValue, const CString& strText) = 0;
    virtual void SendAgentStatus(int nStatus, const CString& strText) = 0;
    virtual void SendPermissions(LONG nRightsProfileId) = 0;
    virtual void SendShiftUpdate(bool bValue) = 0;
    virtual void SendOutboundAvailability(bool bAvailable) = 0;
    virtual void StartInboundCall(int nValue, std::shared_ptr<CContact> pContact) = 0;
    virtual void StartOutboundCall(LONG nTaskId, std::shared_ptr<CContact> pContact) = 0;
    // The outbound start of a call already handed over, with the resumed interview's data ahead (none: null).
    virtual void SendOutboundStart(LONG nTaskId, LONG nTelephonyCallId, const BYTE* pData, UINT nLength) = 0;
    // "ENDOUT": the client ends the outbound interview of the call unstored.
    virtual void SendEndOutbound(LONG /*nTelephonyCallId*/) {}
    virtual void SendMonitorNextCall(LONG nValue, const CString& strFirst, const CString& strSecond) = 0;
    // The connection's end-of-call handling with the text as property list, asking for a secondary code.
    virtual void RequestSecondaryCode(LONG nTelephonyCallId, bool bFlag, int nArg, int nValue, const CString& strText) = 0;
    virtual void ClearListContactCategories(LONG nTaskId) = 0;
    // ---- Contacts outside a call, messages, call histories, annotations and group scripts; the stand-ins
    // of the tests need not serve them ----
    // "NUMINF": a contact offered for selection (bSelected), with the task's options, or with its changed
    // number.
    virtual void SendContactInfo(LONG /*nTaskId*/, CSmartPtr<CContact> /*pContact*/, bool /*bSelected*/,
                                 bool /*bWithTaskOptions*/, bool /*bUpdateNumber*/, bool /*bConfirm*/)
    {
    }
    // The results of a contact search (none: null), during the call (or 0 for none); the caller keeps them.
    virtual void SendFoundContacts(const std::vector<CSmartPtr<CContact>>* /*pContacts*/,
                                   LONG /*nVocatraCallId*/)
    {
    }
    // "SNDMSG" with the attachments' bytes.
    virtual void SendMessageWithAttachments(const CMessage& /*message*/) {}
    // "CALLHY" with the history's block (none: null); the two values are those of the client's request.
    virtual void SendCallHistory(LONG /*nVocatraCallId*/, LONG /*nValue1*/, int /*nValue2*/,
                                 const std::vector<CCall>* /*pHistory*/)
    {
    }
    // "UPDANO": the result of an annotation save the client asked for.
    virtual void SendAnnotationUpdate(bool /*bSuccess*/, int /*nRequestId*/, const CAnnotation& /*annotation*/) {}
    // The end of the call's interview an API client asks for, with the client's closing properties.
    virtual void EndInterviewForApi(LONG /*nVocatraCallId*/, SHORT /*nResult*/, SHORT /*nSecondaryCode*/,
                                    const CString& /*strProperties*/)
    {
    }
    // "EXESCR": the inbound or outbound group's script for the event.
    virtual void SendGroupScriptEvent(const CAgent& /*agent*/, const CString& /*strEventName*/,
                                      std::shared_ptr<const CQelObject> /*pGroup*/)
    {
    }

    // "EXESCR": the event script of the call's group for the event, with its placeholders filled in.
    virtual void SendEventScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<CCall> pCall) = 0;
    // "CALINF": the progress of a live call the agent is on.
    virtual void SendCallInfo(int /*nEvent*/, const CCallInfo& /*call*/) {}
    // The telephony server starts the key-in of the task's interview on the call.
    virtual void StartKeyIn(LONG /*nTaskId*/, LONG /*nInterviewId*/, LONG /*nTelephonyCallId*/) {}
};

// The interviewer client's data channel.
class ICatiDataConnection : public IAgentConnection {};

class ICapiConnection : public IAgentConnection {
public:
    virtual void SendSurveyList() = 0;
    // "HTBEAT".
    virtual void SendHeartbeat() = 0;
    virtual void SendSurveyQuota(LONG nSurveyId) = 0;
    // "SNDMSG" with the message's attachments: numbered 1, 2, ... among the stored messages, -1 for a
    // message delivered while the client is connected.
    virtual void SendMessageToClient(const CMessage& message, int nNumber) = 0;
};

// A supervisor console's connection.
class ISupervisorConnection : public IAgentConnection {
public:
    virtual int GetActionSourceId() const = 0;
    virtual void SetActionSourceId(int nId) = 0;
    // 1 or 2: the listener the console came in through.
    virtual int GetListenerKind() const = 0;
    virtual bool IsWebInfoRequested() const = 0;
    // "LISINR" (or, with bAgent, "LISAGR"): the two ids, the code and whether the supervisor may listen.
    virtual void SendListenInResult(bool /*bAgent*/, LONG /*nFirstId*/, LONG /*nSecondId*/, LONG /*nCode*/) {}
    // Predictive statistics the console asked for; a console that sends them moves the array out.
    virtual void SendPredictiveStats(std::unique_ptr<std::vector<std::unique_ptr<CPredictiveStat>>>& /*pStats*/) {}
};

// The console's data channel, which acts for the console's supervisor-action source.
class ISupervisorDataConnection : public IAgentConnection {
public:
    virtual void SetActionSourceId(int nId) = 0;
};
