// CCatiSocket: the server end of the interviewer client's command connection. One listening object per
// connection type (1 or 2, the two interviewer listeners) accepts; each accepted connection greets its
// client once the opening handshake has ended, dispatches the interviewer protocol's commands under
// their argument and logon rules, and keeps the contacts of the calls and key-ins in progress at its
// interviewer under their telephony call ids. The connection knows itself through the socket base's
// weak self reference (weak_from_this), which a logon turns into the agent's shared pointer.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>

#include "server/sockets/catisocketbase.h"

class CAgent;
class CContact;

class CCatiSocket : public CCatiSocketBase {
public:
    explicit CCatiSocket(int nConnectionType);
    ~CCatiSocket() override;

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override;
    void OnHandshakeEnd(bool bComplete) override;

    int GetConnectionType() const { return m_nConnectionType; }
    int GetDataPort() const { return m_nDataPort; }

    // The first line the client receives after the handshake.
    CString FormatGreeting();

    std::shared_ptr<CContact> FindContactByKvCallId(LONG nVocatraCallId);
    std::shared_ptr<CContact> FindContactByCallId(LONG nCallId);
    void AddContact(const std::shared_ptr<CContact>& pContact);
    void RemoveContact(const std::shared_ptr<CContact>& pContact);

    // Before logon: the logon screen's lists and the password check.
    void ProcessCommandLSTAGT(CStringArray& arrArgs);
    void ProcessCommandLSTLOC(CStringArray& arrArgs);
    void ProcessCommandCHKPWD(CStringArray& arrArgs);
    void ProcessCommandALOGOS(CStringArray& arrArgs);
    void ProcessCommandUPDATE(CStringArray& arrArgs);

    // Commands whose handlers arrive with their own areas: the line (and its block) is consumed and
    // nothing is answered, as for any command a handler abandons.
    void ProcessCommandPending(CStringArray& arrArgs);
    void ProcessCommandPendingBlock(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);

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
    int m_nPasswordChecked = 0;  // set by a password checked or changed here
    LONG m_nCheckedAgentId = -1;
    std::shared_mutex m_mtxContacts;
    std::map<LONG, std::shared_ptr<CContact>> m_mapContacts;  // by telephony call id
};
