// The application of the password-change tests of both clients: its configuration database can be
// broken on purpose, and the supervisor actions it would record are kept as "actor kind value type id
// action".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/app/qelapp.h"

class CPasswordApp : public CQelApp {
public:
    CPasswordApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    std::shared_ptr<IQelDb> CreateConfigDb(bool bShowErrors, bool bConnectNow) override
    {
        return m_bBroken ? nullptr : CQelApp::CreateConfigDb(bShowErrors, bConnectNow);
    }
    void LogSupervisorAction(LONG nSupervisorId, int nSourceKind, LONG nSourceValue, SHORT nObjectType, LONG nObjectId,
                             LONG nAction, const CString&) override
    {
        m_vecActions.push_back(std::to_string(nSupervisorId) + " " + std::to_string(nSourceKind) + " " +
                               std::to_string(nSourceValue) + " " + std::to_string(nObjectType) + " " +
                               std::to_string(nObjectId) + " " + std::to_string(nAction));
    }
    bool m_bBroken = false;
    std::vector<std::string> m_vecActions;
};
