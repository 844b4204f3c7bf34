// The interviewer's and the face-to-face client's commands after their logon: any bytes are the
// logged-on client's input (lines with the blocks behind them) to the connection's production dispatch
// and handlers, over registries with an interviewer, a rights profile, groups, a list and surveys. The
// first byte chooses the connection (bit 0: face-to-face). No input may crash the server or read beyond
// what it sent; what the handlers post to the main thread is handled before the next input.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "model/agents/agent.h"
#include "model/callresults/diallingproperties.h"
#include "model/groups/capigroup.h"
#include "model/groups/outboundgroup.h"
#include "model/lists/contactlist.h"
#include "model/rights/restriction.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/msgloop.h"
#include "server/agents/agentsockets.h"
#include "server/agents/serveragent.h"
#include "server/app/qelapp.h"
#include "server/sockets/capisocket.h"
#include "server/sockets/catisocket.h"
#include "server/sockets/passwordguard.h"

namespace {

constexpr LONG AGENT = 1;

// The application without a configuration database, a telephony server or logs.
class CFuzzApp : public CQelApp {
public:
    CFuzzApp() : CQelApp(RunMode::Debug) {}
    void WriteLogLine(const CString&, int) override {}
    std::shared_ptr<IQelDb> CreateConfigDb(bool, bool) override { return nullptr; }
};

// A connection without a peer: what it would send is dropped.
template <class Base>
class CFuzzConnection : public Base {
public:
    explicit CFuzzConnection(int nType) : Base(nType) { this->InitCommandMap(); }
    void SendBytes(const void*, int) override {}
    void Feed(const uint8_t* pData, size_t nSize) { this->InjectReceivedBytes(pData, static_cast<int>(nSize)); }
};

void AddObjects()
{
    serveragent::InstallCompanionFactory();
    auto pProfile = std::make_shared<CRestriction>();
    pProfile->SetId(10);
    pProfile->SetName(CString(u"interviewers"));
    pProfile->SetAllowedModules({1, 2, 4});
    pProfile->GetCati().SetAllowChangeOutboundGroup(true);
    pProfile->GetCati().AddAllowedOutboundGroupId(40);
    pProfile->GetCati().SetAllowSendMessage(true);
    CRestriction::Add(pProfile, true);
    for (LONG nId : {AGENT, LONG{2}}) {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(nId == AGENT ? CString(u"ann") : CString(u"bob"));
        pAgent->SetEncryptedPassword(CString(u"pw"));
        pAgent->SetRestrictionId(10);
        pAgent->SetOutboundGroupId(40);
        CAgent::Add(pAgent, true);
    }
    for (LONG nId : {LONG{12}, LONG{30}}) {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(CString::FromUtf8("survey " + std::to_string(nId)));
        CSurveyTask::Add(pSurvey, true);
    }
    auto pSettings = std::make_shared<CDiallingProperties>();
    pSettings->SetAllowChangeNumber(true);
    pSettings->SetAllowFindNumber(true);
    auto pGroup = std::make_shared<COutboundGroup>(40);
    pGroup->SetName(CString(u"calls"));
    pGroup->SetTaskId(30);
    pGroup->SetOverrideTaskDialingSettings(true);
    pGroup->SetDialingSettings(pSettings);
    COutboundGroup::Add(pGroup, true);
    auto pList = std::make_shared<CContactList>(7);
    pList->SetTargetType(CContactListBase::TARGET_TASK);
    pList->SetTargetId(30);
    CContactList::Add(pList, true);
    auto pCapiGroup = std::make_shared<CCapiGroup>();
    pCapiGroup->SetId(1);
    pCapiGroup->SetName(CString(u"field"));
    pCapiGroup->SetSurveyId(12);
    auto pMembership = std::make_shared<CCapiMembership>();
    pMembership->SetAgentId(AGENT);
    pCapiGroup->AddMembership(pMembership);
    CCapiGroup::Add(pCapiGroup, true);
}

CFuzzApp& App()
{
    // Lives as long as the process: the handlers reach it from anywhere. What uploads store goes to a
    // folder of its own, never the current one.
    static CFuzzApp* s_pApp = [] {
        auto* pApp = new CFuzzApp;
        static char s_szFolder[] = "/tmp/qel-fuzz-clientcommands-XXXXXX";
        const CString strFolder = CString::FromUtf8(mkdtemp(s_szFolder) ? s_szFolder : "/tmp");
        if (strFolder != u"/tmp")
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(s_szFolder, ec);
            });
        pApp->SetDataFolder(strFolder);
        for (int nId : {static_cast<int>(GS_CATI_SOFTPHONE_TRACE_PATH), 34, 36}) CSettings::SetString(nId, strFolder);
        AddObjects();
        return pApp;
    }();
    return *s_pApp;
}

// What the input left behind: the main thread's messages handled (their payloads freed), the agent's
// connections and its password failures gone.
void CleanUp()
{
    CFuzzApp& app = App();
    MSG msg;
    while (PeekMessage(&msg, 0, 0, PM_REMOVE))
        if (msg.message != WM_FD_NOTIFY) app.OnThreadMessage(msg.message, msg.wParam, msg.lParam);
    if (const std::shared_ptr<const CAgent> pAgent = CAgent::GetObject(AGENT)) {
        pAgent->GetSockets()->ResetCatiConnection();
        pAgent->GetSockets()->SetCatiDataConnection(nullptr);
        pAgent->GetSockets()->ResetCapiConnection();
    }
    CPasswordGuard::ForgetAgents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize < 1 || nSize > 1 << 16) return 0;
    App();
    if ((pData[0] & 1) == 0) {
        auto pConnection = std::make_shared<CFuzzConnection<CCatiSocket>>(1);
        pConnection->SetAgentId(AGENT);
        pConnection->SetLoggedOn(true);
        pConnection->Feed(pData + 1, nSize - 1);
    } else {
        auto pConnection = std::make_shared<CFuzzConnection<CCapiSocket>>(1);
        pConnection->SetAgentId(AGENT);
        pConnection->SetLoggedOn(true);
        pConnection->Feed(pData + 1, nSize - 1);
    }
    CleanUp();
    return 0;
}
