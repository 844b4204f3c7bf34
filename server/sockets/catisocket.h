// CCatiSocket: the server end of the interviewer client's command connection. One listening object per
// connection type (1 or 2, the two interviewer listeners) accepts; each accepted connection greets its
// client once the opening handshake has ended, dispatches the interviewer protocol's commands under
// their argument and logon rules, and keeps the contacts of the calls and key-ins in progress at its
// interviewer under their telephony call ids. The connection knows itself through the socket base's
// weak self reference (weak_from_this), which a logon turns into the agent's shared pointer; through it
// the agent's socket hub reaches the client from any thread (ICatiConnection).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <shared_mutex>
#include <vector>

#include "model/core/smartptr.h"
#include "platform/oledatetime.h"
#include "server/agents/agentconnections.h"
#include "server/sockets/catisocketbase.h"
#include "server/sockets/passwordguard.h"

class CAgent;
class CAnnotation;
class CContact;
class CMessage;
class CPropertyList;
class CQelObject;
class CRestriction;
class ICatiTaskData;

class CCatiSocket : public CCatiSocketBase, public ICatiConnection {
public:
    explicit CCatiSocket(int nConnectionType);
    ~CCatiSocket() override;

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    // Nothing is dispatched while the password guard holds the input.
    bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                         bool& bContinue) override;
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override;
    // The link options the listeners of the connection type (1 or 2) ask for; the data channel's too.
    static void GetLinkOptions(int nConnectionType, bool& bEncryption, bool& bCompression);
    void OnHandshakeEnd(bool bComplete) override;

    int GetConnectionType() const { return m_nConnectionType; }
    int GetDataPort() const { return m_nDataPort; }

    // The first line the client receives after the handshake.
    CString FormatGreeting();

    std::shared_ptr<CContact> FindContactByKvCallId(LONG nVocatraCallId);
    std::shared_ptr<CContact> FindContactByCallId(LONG nCallId);
    void AddContact(const std::shared_ptr<CContact>& pContact);
    void RemoveContact(const std::shared_ptr<CContact>& pContact);

    // The agent a password command names by its key (kind nIdKind: the id; other kinds: the display name);
    // -1 for none (0 for an empty name).
    static LONG ResolveAgentKey(const CString& strKind, SHORT nIdKind, const CString& strKey);
    // The agent a command checks a password for (CHKPWD, CHGPWD, APPLGN), from its raw parameters; -1
    // for other commands and for no agent.
    static LONG FindPasswordAgent(const CString& strCommand, const CString& strParameters);

    // Before logon: the logon screen's lists and the password check.
    void ProcessCommandLSTAGT(CStringArray& arrArgs);
    void ProcessCommandLSTLOC(CStringArray& arrArgs);
    void ProcessCommandCHKPWD(CStringArray& arrArgs);
    void ProcessCommandALOGOS(CStringArray& arrArgs);
    void ProcessCommandUPDATE(CStringArray& arrArgs);
    void ProcessCommandALOGON(CStringArray& arrArgs);
    void ProcessCommandCHGPWD(CStringArray& arrArgs);

    // The return leg of a call.
    void ProcessCommandSNDINT(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandENDINB(CStringArray& arrArgs);
    void ProcessCommandENDOUT(CStringArray& arrArgs);
    void ProcessCommandWRCACL(CStringArray& arrArgs);
    void ProcessCommandCALACK(CStringArray& arrArgs);
    void ProcessCommandINTHBT(CStringArray& arrArgs);
    // Hands the call's result to the application's end of interview; a call the map does not hold is
    // rebuilt first.
    void EndInterview(SHORT nResult, const CString& strProperties, bool bAfterConnectionLost);
    void WriteCallAfterConnectionLost(SHORT nResult, const CPropertyList& list);

    // ---- What the agent's hub reaches (ICatiConnection); any thread ----
    void SetAgentId(LONG nAgentId) override { CCatiSocketBase::SetAgentId(nAgentId); }
    LONG GetAgentId() const override { return CCatiSocketBase::GetAgentId(); }
    int GetActionSourceId() const override { return CCatiSocketBase::GetActionSourceId(); }
    void SetActionSourceId(int nId) override { CCatiSocketBase::SetActionSourceId(nId); }
    bool IsLoggedOn() const override { return CCatiSocketBase::IsLoggedOn(); }
    void CloseConnection() override { CCatiSocketBase::CloseConnection(); }
    void SendFormattedV(LPCTSTR pszFormat, CFormatArgs args) override { CCatiSocketBase::SendFormattedV(pszFormat, args); }
    void SendLineAndBytes(const CString& strLine, const void* pData, int nLength) override;
    void SendTimeSync() override { CCatiSocketBase::SendTimeSync(); }
    CString GetPeerAddress() override { return GetPeerAddressText(); }
    // The machine identity the client announced in the opening handshake.
    CString GetPeerHostName() override { return CCatiSocketBase::GetPeerAddress(); }
    void SetInputLogFile(const CString& strPath) override { CCatiSocketBase::SetInputLogFile(strPath); }
    void SetOutputLogFile(const CString& strPath) override { CCatiSocketBase::SetOutputLogFile(strPath); }
    void SendHeartbeat(const CString& strTimeText, bool bRequestReply) override
    {
        CCatiSocketBase::SendHeartbeat(strTimeText, bRequestReply);
    }
    bool HasTaskDefinition(LONG nTaskId) override;
    bool HasQuotaTree(LONG nTaskId) override;
    void SendLogonResult(int nResult, int nLocationId) override;
    void SendVoiceIp(int nKind, const CString& strText) override;
    void SendAgentStatus(int nStatus, const CString& strText) override;
    void SendOutboundAvailability(bool bAvailable) override;
    void SendManualDial(int nResult) override;
    void SendTransferCall(int nResult) override;
    void SendSmoUpdate(LONG nTaskId, const CString& strText) override;
    void StartInboundCall(int nTaskId, std::shared_ptr<CContact> pContact) override;
    void StartOutboundCall(LONG nTaskId, std::shared_ptr<CContact> pContact) override;
    void ClearListContactCategories(LONG nTaskId) override;
    // Finds the call's contact in the map; interview data, when given, goes ahead of "STRTOU".
    void SendOutboundStart(LONG nTaskId, LONG nVocatraCallId, const BYTE* pData, UINT nLength) override;
    // "SNDINT" with its block and checksum, the line and the block together.
    void SendInterviewData(LONG nTaskId, int nApplicationId, LONG nCallId, LONG nVocatraCallId, const BYTE* pData,
                           UINT nLength);
    void SendEndOutbound(LONG nVocatraCallId) override { SendFormatted(u"ENDOUT %ld\r", nVocatraCallId); }
    // A changed task, or its quotas, pushed to the agents that use it.
    void SendTaskUpdate(LONG nTaskId) override { SendTask(nTaskId); }
    void SendTaskInfo(LONG nTaskId) override { SendTaskQuotas(nTaskId); }
    // "SETPER" with the profile's bits; nothing for a profile that does not exist.
    void SendPermissions(LONG nRightsProfileId) override;
    // The shift, monitoring, secondary-code and desktop-script messages arrive with their areas; until
    // then the hub's calls send nothing.
    void SendShiftUpdate(bool /*bValue*/) override {}
    void SendMonitorNextCall(LONG /*nValue*/, const CString& /*strFirst*/, const CString& /*strSecond*/) override {}
    void RequestSecondaryCode(LONG /*nTelephonyCallId*/, bool /*bFlag*/, int /*nArg*/, int /*nValue*/,
                              const CString& /*strText*/) override
    {
    }
    void SendEventScript(const CAgent& /*agent*/, const CString& /*strEventName*/,
                         std::shared_ptr<CCall> /*pCall*/) override
    {
    }

    // ---- The client's own messages: any thread ----
    void SendCallInfo(int nEvent, const CCallInfo& call) override;
    // The agent's flag, unless general setting 807 forces the trace on (1) or off (2).
    void SendSoftphoneTrace(bool bAgentFlag);
    void SendStartManualCall(LONG nCallId, const CString& strFirst, const CString& strSecond);
    // The line and both blocks stay together; kind 1 ends the client's incremental updates of the task.
    void SendQuotaUpdate(LONG nTaskId, SHORT nKind, const void* pBlock1, UINT nLength1, const void* pBlock2,
                         UINT nLength2);

    // Set-up, settings, the outbound-group list and the logon on behalf of an application
    // (catisocketsetup.cpp).
    void ProcessCommandRQASUD(CStringArray& arrArgs);
    void ProcessCommandSAVASE(CStringArray& arrArgs);
    void ProcessCommandRQASFA(CStringArray& arrArgs);
    void ProcessCommandAPPLGN(CStringArray& arrArgs);
    void ProcessCommandALOGOF(CStringArray& arrArgs);
    void ProcessCommandENDINI(CStringArray& arrArgs);
    void ProcessCommandLSTOGR(CStringArray& arrArgs);
    // The rights the client shows, as "SETPER" carries them: exactly one of the location-selection bits
    // 0x004, 0x008 and 0x010 is set.
    static int GetPermissionBits(const CRestriction& profile);
    void SendNoRight();
    // The outbound groups the agent's profile (a default one when the agent has none) lets it join, with
    // the choice of none when it allows that; a and b are echoed from the request.
    void SendOutboundGroupList(LONG nA, LONG nB);
    // The object's short property list.
    void SendUpdateSetting(int nKind, const CQelObject& object);
    // "EXESCR": the group's script for the event, with its placeholders declared as variables; nothing for
    // an empty script or a group that is neither inbound nor outbound (catisocketscript.cpp).
    void SendGroupScript(const CAgent& agent, const CString& strEventName, std::shared_ptr<const CQelObject> pGroup);
    // What the API subsystem installs to hand a script a new authentication token for the agent and
    // module: false (the script gets an empty token) when it gives none, as for a single-session module the
    // agent already holds one for. Without it every token is empty.
    using PFNISSUEAPITOKEN = bool (*)(LONG nAgentId, LONG nModuleId, bool bAllowMultipleSessions, CString& strToken);
    static void SetApiTokenIssuer(PFNISSUEAPITOKEN pfnIssue);

    // Pauses (catisocketpauses.cpp).
    void ProcessCommandREQPAU(CStringArray& arrArgs);
    void ProcessCommandENDPAU(CStringArray& arrArgs);
    void ProcessCommandLSTPAU(CStringArray& arrArgs);
    // A previewed contact the interviewer may select; it stays reserved until it is selected, refused or
    // released.
    void AddSelectedContact(const CSmartPtr<CContact>& pContact);
    // Gives every contact reserved through number selection back to its list.
    void ReleaseSelectedContacts();

    // Call control through the telephony server (catisocketcallcontrol.cpp). Without a telephony server
    // nothing is sent; the client never gets an error answer.
    void ProcessCommandMANDIA(CStringArray& arrArgs);
    void ProcessCommandTRACAL(CStringArray& arrArgs);
    void ProcessCommandONHOLD(CStringArray& arrArgs);
    void ProcessCommandTAKBAC(CStringArray& arrArgs);
    void ProcessCommandTAKCAL(CStringArray& arrArgs);
    void ProcessCommandRECCAL(CStringArray& arrArgs);
    void ProcessCommandCONADD(CStringArray& arrArgs);
    void ProcessCommandCONAGP(CStringArray& arrArgs);
    void ProcessCommandCONCAP(CStringArray& arrArgs);
    void ProcessCommandNEXCAL(CStringArray& arrArgs);
    // A second rejection of the same call within 10 s of the last one accepted is dropped.
    void ProcessCommandREJCAL(CStringArray& arrArgs);
    void ProcessCommandVOMAIL(CStringArray& arrArgs);
    void ProcessCommandREQMAN(CStringArray& arrArgs);
    void ProcessCommandBLITRA(CStringArray& arrArgs);
    void ProcessCommandSTAIVR(CStringArray& arrArgs);
    void ProcessCommandTAGCAL(CStringArray& arrArgs);
    void ProcessCommandPLSSTA(CStringArray& arrArgs);
    void ProcessCommandPLSEND(CStringArray& arrArgs);
    void ProcessCommandCATDIA(CStringArray& arrArgs);
    void ProcessCommandPLDTMF(CStringArray& arrArgs);
    void ProcessCommandSTATRG(CStringArray& arrArgs);
    void ProcessCommandCANTRG(CStringArray& arrArgs);
    void ProcessCommandQRESTA(CStringArray& arrArgs);
    void ProcessCommandQREEND(CStringArray& arrArgs);
    void ProcessCommandSTAMNC(CStringArray& arrArgs);

    // Outbound groups and the client's copy of a task (catisocketgroups.cpp).
    void ProcessCommandJOIOGR(CStringArray& arrArgs);
    void ProcessCommandLSTMOG(CStringArray& arrArgs);
    void ProcessCommandLSTMIG(CStringArray& arrArgs);
    void ProcessCommandREQTSK(CStringArray& arrArgs);
    void ProcessCommandTSKRES(CStringArray& arrArgs);
    // "UPDTSK" with the task's data block; a survey's quotas follow, once the survey is loaded. The task
    // counts as sent even when nothing could be.
    void SendTask(LONG nTaskId);
    // "QTAUPD" with the survey's quota tree and category definition, then "UPDSMO" with its semi-open list.
    void SendTaskQuotas(LONG nTaskId);
    void SendSemiOpenList(LONG nTaskId, const CString& strText) { SendSmoUpdate(nTaskId, strText); }
    // What the tasks' data for the client is read from; the survey and task engines install it. Without
    // it (null) a survey's image and resources come from the survey files' store, and other tasks have none.
    static void SetTaskData(ICatiTaskData* pTaskData);

    // Number selection and contact search (catisocketnumbers.cpp).
    void ProcessCommandSELNUM(CStringArray& arrArgs);
    void ProcessCommandREFNUM(CStringArray& arrArgs);
    void ProcessCommandRELNUM(CStringArray& arrArgs);
    void ProcessCommandCHANUM(CStringArray& arrArgs);
    void ProcessCommandFNDNUM(CStringArray& arrArgs);
    void ProcessCommandFNDCON(CStringArray& arrArgs);
    void ProcessCommandSINTOU(CStringArray& arrArgs);
    void ProcessCommandCCLINF(CStringArray& arrArgs);
    CSmartPtr<CContact> FindSelectedContact(LONG nListId, LONG nContactId);
    // Contacts shown outside a call (catisocketcontacts.cpp): "NUMINF" for a previewed or changed contact
    // (a selected one is kept among the selected contacts; offered again while there, nothing is sent),
    // "FNDCON" or one "NUMINF" per contact for the results of a search.
    void SendContactInfo(LONG nTaskId, CSmartPtr<CContact> pContact, bool bSelected, bool bWithTaskOptions,
                         bool bUpdateNumber, bool bConfirm) override;
    // One contact's keys, each followed by the suffix; false when the task does not exist.
    bool AddContactProperties(CPropertyList& list, LONG nTaskId, const CContact& contact, bool bSelected,
                              bool bWithTaskOptions, bool bUpdateNumber, bool bConfirm, const CString& strSuffix);
    void SendFoundContacts(const std::vector<CSmartPtr<CContact>>* pContacts, LONG nVocatraCallId) override;
    // The agent's outbound group's task; -1 when the agent or the group is missing or the group is deleted.
    LONG GetOutboundGroupTaskId() const;

    // Key-in of paper interviews and the interview ends API clients ask for (catisocketkeyin.cpp).
    void ProcessCommandSTAKYI(CStringArray& arrArgs);
    void ProcessCommandFNDKYI(CStringArray& arrArgs);
    void ProcessCommandSTOKYI(CStringArray& arrArgs);
    // Opens the survey's interview for key-in on the call (-1 without a telephony server) and answers
    // "STAKYI"; the interview's stored data goes ahead.
    void StartKeyIn(LONG nTaskId, LONG nInterviewId, LONG nTelephonyCallId) override;
    void EndInterviewForApi(LONG nVocatraCallId, SHORT nResult, SHORT nSecondaryCode,
                            const CString& strProperties) override;

    // Messages, mails, alarms, annotations and call histories (catisocketmessages.cpp).
    void ProcessCommandSNDMSG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandSNDMAI(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandADDALA(CStringArray& arrArgs);
    void ProcessCommandUPDANO(CStringArray& arrArgs);
    void ProcessCommandCALLHY(CStringArray& arrArgs);
    // The line, then each attachment's bytes in pieces of at most 10240 bytes, all under the send lock.
    void SendMessageWithAttachments(const CMessage& message) override;
    void SendCallHistory(LONG nVocatraCallId, LONG nValue1, int nValue2,
                         const std::vector<CCall>* pHistory) override;
    // Keeps the open annotations of type 0 the client may still close, answers, then forgets those
    // opened more than 8 hours ago.
    void SendAnnotationUpdate(bool bSuccess, int nRequestId, const CAnnotation& annotation) override;
    void SendGroupScriptEvent(const CAgent& agent, const CString& strEventName,
                              std::shared_ptr<const CQelObject> pGroup) override
    {
        SendGroupScript(agent, strEventName, std::move(pGroup));
    }
    // What the tests read of the connection's state.
    size_t GetSelectedContactCount();
    bool IsOpenAnnotation(LONG nCallId, LONG nAnnotationId);

    // Whether a failed password check holds the connection's input (and its answer); for the tests.
    bool IsPasswordHoldPending() const { return m_passwordGuard.IsHolding(); }
    // This connection as the hub holds it; empty once the connection is gone.
    std::shared_ptr<CCatiSocket> GetSelf();
    // The rights profile of the connection's agent; empty when the agent or its profile is missing.
    std::shared_ptr<const CRestriction> GetRightsProfile() const;
    // A command the agent's rights refuse, in the debug log; nothing goes to the client here.
    void LogRefusal(LPCTSTR pszCommand, LPCTSTR pszReason);


protected:
    void OnAccept(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

private:
    // Whether LSTAGT lists the agent in the mode (0 free interviewers, 1 busy ones, 2 supervisors on
    // line that may see this connection's agent, 3 the same off line too, 4 every interviewer).
    bool IsListedAgent(const CAgent& agent, SHORT nMode) const;

    static CSocketCommandMap s_commandMap;

    const int m_nConnectionType;
    int m_nDataPort;
    CPasswordGuard m_passwordGuard;
    int m_nPasswordChecked = 0;  // set by a password checked or changed here
    LONG m_nCheckedAgentId = -1;
    // The last call whose rejection went to the telephony server, and when (local time).
    LONG m_nLastRejectedCallId = 0;
    COleDateTime m_odtLastRejected;
    std::shared_mutex m_mtxContacts;
    std::map<LONG, std::shared_ptr<CContact>> m_mapContacts;  // by telephony call id
    std::shared_mutex m_mtxQuotaTasks;
    std::set<LONG> m_setQuotaTasks;  // tasks whose incremental quota updates this client receives
    std::shared_mutex m_mtxSentTasks;
    std::set<LONG> m_setSentTasks;  // tasks whose definition this client has had
    // The contacts the interviewer holds through number selection; the connection's close gives them back.
    std::shared_mutex m_mtxSelectedContacts;
    std::vector<CSmartPtr<CContact>> m_arrSelectedContacts;
    // The open annotations confirmed to the client: call id to annotation id to start time (UTC).
    std::shared_mutex m_mtxOpenAnnotations;
    std::map<LONG, std::map<LONG, COleDateTime>> m_mapOpenAnnotations;
};
