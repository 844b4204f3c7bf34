// CCatiSocketBase: what the interviewer client's command connection and its data channel share: the
// agent the connection is bound to (and with it the prefix of its log lines), the timing of every
// command, and the two uploads both connections accept.
#pragma once

#include <atomic>

#include "infra/sockets/asyncsocketex.h"

class CCatiSocketBase : public CAsyncSocketEx {
public:
    explicit CCatiSocketBase(bool bEncryptFromStart);

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    bool DispatchCommand(UINT nLineLength, const CString& strCommand, const CString& strParameters,
                         bool& bContinue) override;

    // An id < 1 unbinds: the log lines then carry "???" in place of the agent. Any thread: the prefix is
    // built from the id as each line is written.
    virtual void SetAgentId(LONG nAgentId);
    virtual LONG GetAgentId() const { return m_nAgentId; }
    virtual int GetActionSourceId() const { return m_nActionSourceId; }
    virtual void SetActionSourceId(int nId) { m_nActionSourceId = nId; }

    // The uploads; their storing arrives with the recordings and trace files. The block is read whole
    // (so the protocol stays in step) and dropped.
    void ProcessCommandSNDSRE(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandSNDLOG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);

protected:
    CString GetLogLineFormat() const override;

private:
    static CSocketCommandMap s_commandMap;

    std::atomic<LONG> m_nAgentId{-1};
    std::atomic<int> m_nActionSourceId{-1};
};
