// CCatiSocketBase: what the interviewer client's command connection and its data channel share: the
// agent the connection is bound to (and with it the prefix of its log lines), the timing of every
// command (a command slower than the warning time is logged), the traffic logs of settings 152 and 153,
// and the two uploads both connections accept: a recording of an interview or a call ("SNDSRE") and the
// trace file of the agent's softphone ("SNDLOG"), each a zip archive behind its line.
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

    // The uploads, each handled once its whole block has arrived (the block is consumed whatever becomes
    // of it, so the protocol stays in step). A recording whose checksum, archive or task is wrong is
    // logged and dropped; a task's recording goes to the task's folder, a call's to the client
    // recordings (answered with "SNDSRE" when stored). A trace file goes to the agent's folder of the
    // softphone trace folder: the agent its name names, else the connection's. Files are named by the
    // last component of the name the client gave.
    void ProcessCommandSNDSRE(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);
    void ProcessCommandSNDLOG(CStringArray& arrArgs, BYTE* pBlock, LONG nLength);

protected:
    CString GetLogLineFormat() const override;

private:
    static CSocketCommandMap s_commandMap;

    std::atomic<LONG> m_nAgentId{-1};
    std::atomic<int> m_nActionSourceId{-1};
};
