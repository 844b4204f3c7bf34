// The answers a list's request thread sends to web-interviewing servers, each recorded as one line.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "server/lists/listwebanswers.h"

class CWebAnswersSink : public listwebanswers::IWebAnswers {
public:
    void SendToSocket(LONG nWebConnectionId, const CString& strSocketName, const CString& strLine) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(Num(nWebConnectionId).ToUtf8() + " " + strSocketName.ToUtf8() + " " + strLine.ToUtf8());
    }
    void SendUnsubscribeAnswer(LONG nWebConnectionId, const CString& strSocketName, LONG nReference, LONG nListId, LONG nContactId,
                               LONG nCode, LONG nTaskId, const CString& strText) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(Num(nWebConnectionId).ToUtf8() + " " + strSocketName.ToUtf8() + " UNSUBT " + std::to_string(nReference) + " " +
                          std::to_string(nListId) + " " + std::to_string(nContactId) + " " + std::to_string(nCode) + " " +
                          std::to_string(nTaskId) + " [" + strText.ToUtf8() + "]");
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static CString Num(long long n) { return CString::FromUtf8(std::to_string(n)); }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
