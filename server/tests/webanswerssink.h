// The answers a list's request thread sends to web-interviewing servers, each recorded as one line, and the
// web server's side of a panel-data request.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/groups/webconnection.h"
#include "model/lists/contactlist.h"
#include "server/lists/listthreads.h"
#include "server/lists/listwebanswers.h"
#include "tevcmn/propertylist.h"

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

// A web-interviewing server's connection of this id, named "Farm", in its registry.
inline bool AddFarmConnection(LONG nId)
{
    auto pConnection = std::make_shared<CWebConnection>();
    pConnection->SetId(nId);
    pConnection->SetName(CString(u"Farm"));
    return CWebConnection::Add(pConnection, true);
}

// Posts the web server's panel-data request for the contact (the names asked for in property-list text) to
// the list's request thread, as if it came over socket "web1" of the connection.
inline bool PostPanelDataRequest(const CContactList& list, LONG nContactId, LONG nConnectionId, const char16_t* pszNames)
{
    auto* pRequest = new PanelDataRequest();
    pRequest->nContactId = nContactId;
    pRequest->pData = new CPropertyList(pszNames);
    pRequest->pSocketName = new CString(u"web1");
    pRequest->nWebConnectionId = nConnectionId;
    return list.PostToRequestThread(listmessages::WM_LISTREQUEST_GET_PANEL_DATA, reinterpret_cast<WPARAM>(pRequest), 0);
}
