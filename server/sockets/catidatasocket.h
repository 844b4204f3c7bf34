// CCatiDataSocket: the interviewer client's data channel, its second connection beside the command
// connection. It accepts the uploads of the socket base (recordings, trace files) once "ALGDAT" has bound
// it to an agent whose command connection exists; until then only the base commands. One listening object
// per connection type (1 or 2, the two data listeners) accepts; each accepted channel greets its client
// with "STARTS" once the opening handshake has ended. A channel is bound at most once.
#pragma once

#include "server/agents/agentconnections.h"
#include "server/sockets/catisocketbase.h"

class CCatiDataSocket : public CCatiSocketBase, public ICatiDataConnection {
public:
    explicit CCatiDataSocket(int nConnectionType);
    ~CCatiDataSocket() override;

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    // The link options of the command connection of the same type.
    void GetConnectionProperties(bool& bEncryption, bool& bCompression) override;
    void OnHandshakeEnd(bool bComplete) override;

    int GetConnectionType() const { return m_nConnectionType; }

    // Answers 0 when bound, 1 for an agent that does not exist, 2 for one without a command connection
    // (the channel may try again); a bound channel ignores it.
    void ProcessCommandALGDAT(CStringArray& arrArgs);

    // ---- What the agent's hub reaches (ICatiDataConnection); any thread ----
    // The log lines then carry the agent's id and "[DATA]".
    void SetAgentId(LONG nAgentId) override;
    void CloseConnection() override { CCatiSocketBase::CloseConnection(); }
    void SendFormattedV(LPCTSTR pszFormat, CFormatArgs args) override { CCatiSocketBase::SendFormattedV(pszFormat, args); }
    void SendLineAndBytes(const CString& strLine, const void* pData, int nLength) override;
    void SendTimeSync() override { CCatiSocketBase::SendTimeSync(); }
    CString GetPeerAddress() override { return GetPeerAddressText(); }
    CString GetPeerHostName() override { return CCatiSocketBase::GetPeerAddress(); }
    void SetInputLogFile(const CString& strPath) override { CCatiSocketBase::SetInputLogFile(strPath); }
    void SetOutputLogFile(const CString& strPath) override { CCatiSocketBase::SetOutputLogFile(strPath); }

protected:
    void OnAccept(int nErrorCode) override;
    void OnClose(int nErrorCode) override;

private:
    static CSocketCommandMap s_commandMap;

    const int m_nConnectionType;
};
