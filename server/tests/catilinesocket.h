// An interviewer command connection without a peer, for the tests of its commands: the test's lines are
// received as the client's, and what the connection sends is kept. Interviewer clients speak 16-bit text;
// this one is set to 8-bit text, so that the expected lines read plainly.
#pragma once

#include <string>
#include <vector>

#include "server/sockets/catisocket.h"
#include "server/tests/heldanswers.h"
#include "tevcmn/propertylist.h"

class CLineSocket : public CCatiSocket {
public:
    CLineSocket() : CCatiSocket(1)
    {
        InitCommandMap();
        m_bWideText = false;
        m_nCharWidth = 1;
    }
    void SendBytes(const void* pData, int nLength) override
    {
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
        m_arrSendSizes.push_back(nLength);
    }
    // The answers to the line, each without its carriage return; narrow text in, narrow text out.
    std::vector<std::string> Ask(const std::string& strLine)
    {
        m_strSent.clear();
        m_arrSendSizes.clear();
        const std::string strBytes = strLine + "\r";
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
        // A refused password's answer waits: let it out.
        if (IsPasswordHoldPending()) heldanswers::Release(*this);
        std::vector<std::string> arrLines;
        for (size_t nStart = 0, nEnd; (nEnd = m_strSent.find('\r', nStart)) != std::string::npos; nStart = nEnd + 1)
            arrLines.push_back(m_strSent.substr(nStart, nEnd - nStart));
        return arrLines;
    }
    // As after a logon of the agent.
    void LogOn(LONG nAgentId)
    {
        SetAgentId(nAgentId);
        SetLoggedOn(true);
    }
    std::string m_strSent;
    std::vector<int> m_arrSendSizes;
};

// The list of an answer's last argument.
inline CPropertyList ListOf(const std::string& strAnswer)
{
    CString strText = CString::FromUtf8(strAnswer.substr(strAnswer.rfind(' ') + 1));
    strText.Replace(u'\f', u' ');
    strText.Replace(u'\a', u'\r');
    CPropertyList list;
    list.SetString(strText == u"\b" ? CString() : strText);
    return list;
}
