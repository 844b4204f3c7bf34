// A scripted face-to-face (CAPI) client for tests, written from the CAPI protocol's tables. It speaks the
// opening handshake as the connecting side, waits for the bare "STARTS" greeting, then sends command
// lines and collects the server's lines by command word. The server's lines that a block of bytes follows
// are kept with their block: "UPDATE" (the size is its second argument), "SURRES" (third), "SNDMSG" with
// four arguments (fourth), and "SURUPD" and "SURPRT", whose length ("FileSize", "PartLength") lies in
// their property list.
#pragma once

#include "tools/interviewer/interviewerclient.h"

class CCapiClient : public CInterviewerClient {
public:
    CCapiClient();

    // "CHKPWD" with the name, the password (in its stored form) and the client's build number.
    void SendLogon(const CString& strName, const CString& strPassword, LONG nBuild);

    CSocketCommandMap* GetCommandMap() override { return &s_commandMap; }
    void InitCommandMap() override;
    // "SURUPD" and "SURPRT": the block's length is read from the line's property list.
    void ProcessCommandListBlock(CStringArray& arrArgs, UINT nLineLength, bool& bWait);

protected:
    bool IsBlockLine(const CString& strWord, const CString& strParameters) const override;

private:
    static CSocketCommandMap s_commandMap;
};
