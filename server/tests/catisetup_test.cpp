// What the interviewer client fetches and saves around its logon, answered on the connection: the rights
// bits, its settings kept in the configuration database (both backends), the alarm thresholds and the
// soft-phone trace; the outbound-group list or the refusal; the logon on behalf of an application and
// the goodbye; the group scripts that end the initialisation.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/location.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/rights/module.h"
#include "model/rights/restriction.h"
#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/sockets/catisocket.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/configtablestestenv.h"
#include "testsupport/logcapture.h"
#include "tevcmn/propertylist.h"

namespace {

// Builds a profile that is not registered yet. A test changes it first and then passes it to
// CRestriction::Add; until that happens, agents that name this id count as having no profile.
std::shared_ptr<CRestriction> Profile(LONG nId)
{
    auto pProfile = std::make_shared<CRestriction>();
    pProfile->SetId(nId);
    pProfile->SetName(CString::FromUtf8("profile " + std::to_string(nId)));
    pProfile->SetAllowedModules({1});
    return pProfile;
}

// The password is handed over as already encrypted text and is not converted here. The application
// logon test sends the same text to get past the password check.
std::shared_ptr<const CAgent> AddInterviewer(LONG nId, const char16_t* pszUser, LONG nProfile, const char16_t* pszPassword = u"pw")
{
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(nId);
    pAgent->SetUserName(CString(pszUser));
    pAgent->SetRestrictionId(nProfile);
    pAgent->SetEncryptedPassword(CString(pszPassword));
    EXPECT_TRUE(CAgent::Add(pAgent, true));
    return CAgent::GetObject(nId);
}

// ---- Settings in the configuration database ----

class CSetupApp : public CQelApp {
public:
    // The application is owned by a unique_ptr, so the framework must not delete it as well.
    CSetupApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    void WriteLogLine(const CString&, int) override {}
};

class CatiSetupSettingsTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        // A skip or a fatal failure inside the base SetUp() returns only from that function.
        // Without this check the set-up would go on without a usable database.
        if (IsSkipped() || HasFatalFailure()) return;
        m_app = std::make_unique<CSetupApp>();
        // Profile 99 is never registered, so bob is the agent without a profile. Ann's profile 10
        // is added by the tests that need it.
        AddInterviewer(1, u"ann", 10);
        AddInterviewer(2, u"bob", 99);
    }
    void TearDown() override
    {
        // The application goes first, then the static registries, and the base fixture with the
        // database last. Agents, profiles or settings left behind would show up in the next test.
        m_app.reset();
        CAgent::EraseAll();
        CRestriction::EraseAll();
        CGeneralSetting::EraseAll();
        CConfigTablesTest::TearDown();
    }
    std::unique_ptr<CSetupApp> m_app;
    CLineSocket m_socket;
};

TEST_P(CatiSetupSettingsTest, TheSetUpSendsRightsSettingsAlarmsAndTraceThenItsEnd)
{
    auto pProfile = Profile(10);
    pProfile->GetCati().SetShowCatiToolbar(true);
    pProfile->GetCati().SetLocationSelectionMode(2);
    ASSERT_TRUE(CRestriction::Add(pProfile, true));
    CAgentSetting width(US_OPTIONS_MDI_SNAP_WIDTH);
    width.SetLongValue(40);
    // The last argument is the kind. The set-up fetches kind 2, so the setting saved with kind 7
    // must not appear among the five lines.
    ASSERT_TRUE(m_pDb->SaveAgentSetting(1, width, 2));
    ASSERT_TRUE(m_pDb->SaveAgentSetting(1, CAgentSetting(US_ALARMS_SHOW_TRAY_ICON), 7));  // another kind
    CSettings::SetInt(GS_CATI_SOFTPHONE_TRACE_ENABLE_MODE, 2);

    // The first parameter tells how the agent is named: 0 for the user name, 1 for the id, as in
    // the request for agent 2 below.
    const auto arrLines = m_socket.Ask("RQASUD 0 ann");
    ASSERT_EQ(arrLines.size(), 5u) << m_socket.m_strSent;
    // 529 is 0x211: 0x200 for recording, 0x010 for location selection 2 and 0x001 for the toolbar.
    EXPECT_EQ(arrLines[0], "SETPER 529") << "the toolbar, location selection 2 and recording (allowed by default)";
    EXPECT_EQ(arrLines[1].rfind("UPDASE 2 ", 0), 0u);
    const CPropertyList setting = ListOf(arrLines[1]);
    EXPECT_EQ(setting.GetPropertyLong(u"Id", -1), static_cast<LONG>(US_OPTIONS_MDI_SNAP_WIDTH));
    EXPECT_EQ(setting.GetPropertyLong(u"Value", -1), 40);
    EXPECT_EQ(arrLines[2].rfind("UPDALO ", 0), 0u);
    EXPECT_EQ(arrLines[3], "UPDSFT 0") << "setting 807 forces the trace off";
    EXPECT_EQ(arrLines[4], "ASUFIN");

    const auto arrNoProfile = m_socket.Ask("RQASUD 1 2");
    // The line with settings is the one that drops out; rights, alarm thresholds, trace and the
    // end are still sent. Bob gets rights 0 rather than no rights line at all.
    ASSERT_EQ(arrNoProfile.size(), 4u) << "no settings stored";
    EXPECT_EQ(arrNoProfile[0], "SETPER 0") << "an agent without profile";
    EXPECT_EQ(arrNoProfile[3], "ASUFIN");
    EXPECT_TRUE(m_socket.Ask("RQASUD 1 77").empty()) << "nothing for an agent that does not exist";
    EXPECT_TRUE(m_socket.Ask("RQASUD 0 nobody").empty());
}

TEST_P(CatiSetupSettingsTest, SavedSettingsAreFetchedBackByKindWithTheEndMarkWhenAsked)
{
    // Before the logon the line is dropped without an answer, so the silence looks the same as
    // that of a successful save. Only fetching the settings back tells the two apart.
    EXPECT_TRUE(m_socket.Ask("SAVASE 5 0 x").empty()) << "refused before logon";
    m_socket.LogOn(1);
    CAgentSetting width(US_OPTIONS_MDI_SNAP_WIDTH);
    width.SetLongValue(33);
    // Encoding turns the whole property list into a single parameter of the line.
    const std::string strSetting = CAsyncSocketEx::EncodeParameter(width.ToPropertyList()).ToUtf8();
    EXPECT_TRUE(m_socket.Ask("SAVASE 5 0 " + strSetting).empty()) << "no reply";

    // The parameters are the agent, the kind and whether an end mark is wanted. With 1 two lines
    // come back, with 0 only the setting itself.
    auto arrLines = m_socket.Ask("RQASFA 1 5 1");
    ASSERT_EQ(arrLines.size(), 2u) << m_socket.m_strSent;
    EXPECT_EQ(arrLines[0].rfind("UPDASE 5 ", 0), 0u);
    EXPECT_EQ(ListOf(arrLines[0]).GetPropertyLong(u"Value", -1), 33);
    EXPECT_EQ(arrLines[1], "UPDASE 0 \b") << "the end mark: kind 0 and an empty list";
    arrLines = m_socket.Ask("RQASFA 1 5 0");
    EXPECT_EQ(arrLines.size(), 1u);
    EXPECT_TRUE(m_socket.Ask("RQASFA 1 2 0").empty()) << "nothing of another kind";
}

TEST_P(CatiSetupSettingsTest, AnotherAgentsSettingsGoOnlyToASupervisorWhoMaySeeHim)
{
    CAgentSetting width(US_OPTIONS_MDI_SNAP_WIDTH);
    width.SetLongValue(44);
    // The setting belongs to agent 2 and is written straight to the database, while the connection
    // is logged on as agent 1.
    ASSERT_TRUE(m_pDb->SaveAgentSetting(2, width, 5));
    ASSERT_TRUE(CRestriction::Add(Profile(10), true));
    m_socket.LogOn(1);
    // Without the right the setting is left out and no refusal is sent; the end mark still arrives
    // because the request asked for it.
    EXPECT_EQ(m_socket.Ask("RQASFA 2 5 1"), std::vector<std::string>{"UPDASE 0 \b"}) << "only the end mark";
    EXPECT_TRUE(m_socket.Ask("RQASFA 2 5 0").empty());

    // The registered profile is replaced by a new object, not changed in place. The connection
    // does not log on again, so the rights must be looked up at each request for the following
    // fetch to succeed.
    auto pSupervisor = Profile(10);
    pSupervisor->SetAllowedModules({1, 4});
    pSupervisor->GetManagement().SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, 2, true, true, CList<LONG, LONG>());
    ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(10), pSupervisor));
    const auto arrLines = m_socket.Ask("RQASFA 2 5 1");
    ASSERT_EQ(arrLines.size(), 2u) << m_socket.m_strSent;
    EXPECT_EQ(ListOf(arrLines[0]).GetPropertyLong(u"Value", -1), 44);
}

// The TEST_P cases above run only through this instantiation, once for each backend.
QEL_INSTANTIATE_BACKENDS(CatiSetupSettingsTest);

// ---- Rights, lists, logons and scripts ----

class CatiSetupTest : public agenttest::CAgentTest {
protected:
    // Locations, modules and the token issuer are static, so they would outlive the test. The
    // issuer must go back to null, or later scripts would receive tokens from the test's lambda.
    void TearDown() override
    {
        CLocation::GetRegistry().EraseAll();
        CModule::EraseAll();
        CCatiSocket::SetApiTokenIssuer(nullptr);
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }
    // A deleted group is still registered and only carries the flag, so leaving it out is up to
    // the code that builds the list.
    static void AddOutboundGroup(LONG nId, bool bDeleted = false, const char16_t* pszScript = u"")
    {
        auto pGroup = std::make_shared<COutboundGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(CString::FromUtf8("out " + std::to_string(nId)));
        pGroup->SetDeleted(bDeleted);
        pGroup->SetScript(CString(pszScript));
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // Gives the group a single member and leaves the membership's own flags at their defaults,
    // which count as belonging to the group.
    static void AddInboundGroup(LONG nId, LONG nMember, const char16_t* pszScript, bool bDeleted = false)
    {
        auto pGroup = std::make_shared<CInboundGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(CString::FromUtf8("in " + std::to_string(nId)));
        pGroup->SetScript(CString(pszScript));
        pGroup->SetDeleted(bDeleted);
        auto pMembership = std::make_shared<CInboundMembership>();
        pMembership->SetAgentId(nMember);
        pGroup->AddMembership(pMembership);
        ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    }
    // The scripts sent, each as its text.
    std::vector<std::u16string> Scripts()
    {
        std::vector<std::u16string> arrScripts;
        const std::string& s = m_socket.m_strSent;
        // Each script is sent as EXESCR, a blank, a byte count and a carriage return, followed by
        // that many bytes of text. The search relies on the count, not on a line end, because the
        // text may contain any byte.
        for (size_t nAt = 0; (nAt = s.find("EXESCR ", nAt)) != std::string::npos;) {
            const size_t nEnd = s.find('\r', nAt);
            // The count starts 7 characters after the match, the length of the command with its
            // blank. It counts bytes, so 20 stands for 10 characters.
            const size_t nLength = std::stoul(s.substr(nAt + 7, nEnd - nAt - 7));
            std::u16string strText;
            // Two bytes make one character, the low one first: 0x41 0x00 gives the letter A. The
            // casts to unsigned char matter, since a negative char such as 0xE4 would be
            // sign-extended and spoil the high byte.
            for (size_t i = 0; i + 1 < nLength; i += 2)
                strText.push_back(static_cast<char16_t>(static_cast<unsigned char>(s[nEnd + 1 + i]) |
                                                        (static_cast<unsigned char>(s[nEnd + 2 + i]) << 8)));
            arrScripts.push_back(strText);
            // Continues behind the text, so bytes inside a script are never taken for the next
            // command.
            nAt = nEnd + 1 + nLength;
        }
        return arrScripts;
    }
    CLineSocket m_socket;
};

TEST_F(CatiSetupTest, TheRightsBitsFollowTheInterviewerPart)
{
    // Each row pairs a change to the profile with the exact bits expected. Selections 1 and 2 have
    // bits of their own, while 0 and an unknown value such as 7 share 0x008.
    struct {
        const char* pszCase;
        void (*pfnSet)(CRestrictionCati&);
        int nBits;
    } cases[] = {
        {"all off, selection 2", [](CRestrictionCati& c) { c.SetLocationSelectionMode(2); }, 0x010},
        {"selection 1", [](CRestrictionCati& c) { c.SetLocationSelectionMode(1); }, 0x004},
        {"selection 0", [](CRestrictionCati& c) { c.SetLocationSelectionMode(0); }, 0x008},
        {"selection 7", [](CRestrictionCati& c) { c.SetLocationSelectionMode(7); }, 0x008},
        {"everything",
         [](CRestrictionCati& c) {
             // 0x2E7 is made up of 0x004 for selection 1, 0x001 for the toolbar, 0x200 for
             // recording and 0x0E2 for the four remaining rights together.
             c.SetLocationSelectionMode(1);
             c.SetShowCatiToolbar(true);
             c.SetAllowSendMessage(true);
             c.SetClientFullScreen(true);
             c.SetClientHidesCati(true);
             c.SetAllowManualAnonymization(true);
             c.SetAllowStartRecording(true);
         },
         0x2E7},
    };
    for (const auto& c : cases) {
        CRestriction profile;
        // Recording is allowed by default and would add 0x200 to each row, so it is switched off
        // before the row makes its own change.
        profile.GetCati().SetAllowStartRecording(false);
        c.pfnSet(profile.GetCati());
        EXPECT_EQ(CCatiSocket::GetPermissionBits(profile), c.nBits) << c.pszCase;
        // Bit 0x100 comes from a general setting, not from the profile. It is switched off again
        // within the loop because the next row first expects its bits without it.
        CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, true);
        EXPECT_EQ(CCatiSocket::GetPermissionBits(profile), c.nBits | 0x100) << c.pszCase << ", with a telephony server";
        CSettings::SetBool(GS_VOCATRA_CONNECT_TO_VOCATRA, false);
    }
    ASSERT_TRUE(CRestriction::Add(Profile(10), true));
    m_socket.Ask("NOSUCH");  // the client's lines are 8-bit text: the answers follow
    m_socket.SendPermissions(10);
    // 528 is 0x210: 0x200 for recording plus 0x010 for location selection 2.
    EXPECT_EQ(m_socket.m_strSent, "SETPER 528\r") << "a new profile: location selection 2, recording allowed";
    m_socket.m_strSent.clear();
    m_socket.SendPermissions(11);
    EXPECT_TRUE(m_socket.m_strSent.empty()) << "nothing for a profile that does not exist";
}

TEST_F(CatiSetupTest, TheOutboundGroupListFollowsTheProfileAndLeavesDeletedGroupsOut)
{
    AddOutboundGroup(4);
    AddOutboundGroup(5);
    AddOutboundGroup(6, true);
    auto pAllowed = Profile(10);
    pAllowed->GetCati().SetAllowChangeOutboundGroup(true);
    pAllowed->GetCati().AddAllowedOutboundGroupId(5);
    // Group 6 is allowed by the profile but deleted, so agent 1 is offered only group 5 and, as
    // key -1, the choice of no group.
    pAllowed->GetCati().AddAllowedOutboundGroupId(6);
    pAllowed->GetCati().SetAllowChangeToNoOutboundGroup(true);
    ASSERT_TRUE(CRestriction::Add(pAllowed, true));
    auto pAny = Profile(11);
    pAny->GetCati().SetAllowChangeOutboundGroup(true);
    // Any group may be chosen, so no ids are listed, and groups 4 and 5 are both offered. The
    // choice of none is a separate right, which is why agent 2 gets no key -1.
    pAny->GetCati().SetAllowChangeToAnyOutboundGroup(true);
    ASSERT_TRUE(CRestriction::Add(pAny, true));
    ASSERT_TRUE(CRestriction::Add(Profile(12), true));  // may not change its group
    AddInterviewer(1, u"ann", 10);
    AddInterviewer(2, u"bob", 11);
    AddInterviewer(3, u"cid", 12);
    AddInterviewer(4, u"dan", 99);

    EXPECT_TRUE(m_socket.Ask("LSTOGR 7 8").empty()) << "not before logon";
    struct {
        LONG nAgent;
        std::vector<std::string> arrKeys;
    } cases[] = {{1, {"5", "-1"}}, {2, {"4", "5"}}};
    // The two numbers of the request come back unchanged at the head of the answer.
    for (const auto& c : cases) {
        m_socket.LogOn(c.nAgent);
        const auto arrLines = m_socket.Ask("LSTOGR 7 8");
        ASSERT_EQ(arrLines.size(), 1u);
        EXPECT_EQ(arrLines[0].rfind("LSTOGR 7 8 ", 0), 0u) << arrLines[0];
        CStringArray arrNames, arrValues;
        // The names in the list are the group ids and the values are the texts shown for them.
        ListOf(arrLines[0]).GetNamesAndValues(arrNames, arrValues);
        std::vector<std::string> arrKeys;
        for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) arrKeys.push_back(arrNames[i].ToUtf8());
        EXPECT_EQ(arrKeys, c.arrKeys) << c.nAgent;
        if (c.nAgent == 2) {
            EXPECT_EQ(arrValues[1], CString(u"out 5"));
        } else {
            EXPECT_FALSE(arrValues[1].IsEmpty()) << "the text of the choice of none";
        }
    }
    // Agent 3 has a profile that lacks the right, and agent 4 names a profile that does not exist;
    // both get the same refusal.
    for (LONG nAgent : {3, 4}) {
        m_socket.LogOn(nAgent);
        EXPECT_EQ(m_socket.Ask("LSTOGR 7 8"), std::vector<std::string>{"NORIGT"}) << nAgent;
    }

    // The list itself, for an agent without a profile: what a profile with default values allows.
    m_socket.m_strSent.clear();
    // Called directly, the method does not refuse. The connection is still logged on as agent 4
    // from the loop above, and the empty list is sent as a single backspace character.
    m_socket.SendOutboundGroupList(1, 2);
    EXPECT_EQ(m_socket.m_strSent, "LSTOGR 1 2 \b\r");
}

TEST_F(CatiSetupTest, TheApplicationLogonRefusesWhatItMustBeforeTheLogonItself)
{
    AddInterviewer(1, u"ann", 10);
    // Here 2 announces an id and 0 a user name, unlike RQASUD, where an id is announced by 1. Both
    // unknown agents give 1.
    EXPECT_EQ(m_socket.Ask("APPLGN 2 77 5 0 pw x"), std::vector<std::string>{"ALOGON 1 -1 \b \b"});
    EXPECT_EQ(m_socket.Ask("APPLGN 0 nobody 5 0 pw x"), std::vector<std::string>{"ALOGON 1 -1 \b \b"});
    EXPECT_EQ(m_socket.Ask("APPLGN 2 1 5 0 wrong x"), std::vector<std::string>{"ALOGON 100 -1 \b \b"});
    EXPECT_EQ(m_socket.Ask("APPLGN 0 ann 5 0 wrong x"), std::vector<std::string>{"ALOGON 100 -1 \b \b"});
    // With the setting off, the same wrong password no longer leads to 100. The request reaches
    // the logon itself, which answers 103 because profile 10 is not registered in this test, and
    // now names the requested location 5 instead of -1.
    CSettings::SetBool(GS_CATI_SOCKET_1_REQUIRE_PASSWORD, false);
    EXPECT_EQ(m_socket.Ask("APPLGN 0 ann 5 0 wrong x"), std::vector<std::string>{"ALOGON 103 5 \b \b"})
        << "no password needed: the logon itself refuses the agent without profile";
    // A connection that is already logged on is refused with 6 even though the password is right.
    m_socket.LogOn(1);
    EXPECT_EQ(m_socket.Ask("APPLGN 2 1 5 0 pw x"), std::vector<std::string>{"ALOGON 6 -1 \b \b"});
}

TEST_F(CatiSetupTest, TheGoodbyeTakesTheConnectionOutOfItsLogon)
{
    // The capture has to exist before the first goodbye, as that is the one expected to write a
    // line.
    CMemoryAppLog log;
    m_socket.Ask("ALOGOF");
    EXPECT_EQ(log.CountContaining(u"Receiving ALOGOF for cati socket ["), 1u);
    EXPECT_FALSE(m_socket.IsLoggedOn());
    m_socket.LogOn(1);
    EXPECT_TRUE(m_socket.Ask("ALOGOF").empty());
    EXPECT_FALSE(m_socket.IsLoggedOn());
    EXPECT_EQ(log.CountContaining(u"Receiving ALOGOF"), 1u) << "a logged-on connection logs nothing";
}

TEST_F(CatiSetupTest, TheEndOfInitialisationRunsTheLoginScriptsOfTheAgentsGroups)
{
    const auto pAgent = AddInterviewer(1, u"ann", 10);
    {
        // Registered agents are handed out as const, so the change goes through an edit object and
        // is kept by Save(). The block ends the edit before the test goes on.
        CLFObjectEdit<CAgent> edit(pAgent);
        edit->SetOutboundGroupId(8);
        ASSERT_TRUE(edit.Save(false));
    }
    // The blanks around this text are missing from the expected script, so the text is trimmed
    // before it is sent.
    AddInboundGroup(4, 1, u"  MsgBox [Group.Name] & [Event.Name]  ");
    AddInboundGroup(5, 2, u"MsgBox 5");       // not a member
    AddInboundGroup(6, 1, u"MsgBox 6", true);  // deleted
    AddInboundGroup(7, 1, u" \t ");            // blank
    AddOutboundGroup(8, false, u"x = [Group.Type]");
    m_socket.LogOn(1);
    // The returned lines are not used: a script is a counted run of bytes, so Scripts() reads the
    // raw output instead.
    m_socket.Ask("ENDINI");
    EXPECT_TRUE(m_app->HasLine("Failed to post QelDB thread message (message:1025, wparam:0, lparam:1)"))
        << "the agent's stored messages are asked for (this application has no database thread)";
    const auto arrScripts = Scripts();
    // Two of the five groups remain: inbound group 4 comes first, then outbound group 8, which
    // belongs to the agent by its group id and not by a membership.
    ASSERT_EQ(arrScripts.size(), 2u) << m_socket.m_strSent;
    // Each placeholder in use becomes a declared variable with its value, placed before the
    // script, and the placeholder in the text is replaced by the variable's name. Placeholders
    // that do not occur are not declared.
    EXPECT_EQ(arrScripts[0], std::u16string(u"\nDim varGroupName\nvarGroupName = \"in 4\"\nDim varEventName\nvarEventName = "
                                            u"\"login\"\nMsgBox varGroupName & varEventName"));
    EXPECT_EQ(arrScripts[1], std::u16string(u"\nDim varGroupType\nvarGroupType = \"Outbound\"\nx = varGroupType"));
}

TEST_F(CatiSetupTest, AGroupScriptDeclaresItsPlaceholdersAndTokens)
{
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(3);
    // The quote and the line break would end a string literal in the generated script. The
    // expected text shows the quote doubled and the break turned into a joined vbCrLf.
    pAgent->SetUserName(CString(u"a\"b\r\nc"));
    pAgent->SetName(CString(u"a\"b\r\nc"));
    pAgent->SetRestrictionId(10);
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    auto pProfile = Profile(10);
    // The profile lists modules 20 and 21, so the missing token of module 21 is due to the
    // issuer's refusal and not to a missing right.
    pProfile->SetAllowedModules({1, 20, 21});
    ASSERT_TRUE(CRestriction::Add(pProfile, true));
    for (const auto& [nId, pszName, bMultiple] : {std::tuple{20, u"Api", true}, std::tuple{21, u"Single", false}}) {
        auto pModule = std::make_shared<CModule>();
        pModule->SetId(nId);
        pModule->SetName(CString(pszName));
        pModule->SetAllowMultipleSessions(bMultiple);
        ASSERT_TRUE(CModule::Add(pModule, true));
    }
    // The issuer returns whether a token was given. For module 21 it returns false and leaves the
    // text alone, so the script gets an empty string; for module 20 and agent 3 it yields
    // tok-3-20.
    CCatiSocket::SetApiTokenIssuer([](LONG nAgentId, LONG nModuleId, bool bMultiple, CString& strToken) {
        if (!bMultiple) return false;  // as for a single-session module the agent holds a token for
        strToken.Format(u"tok-%ld-%ld", nAgentId, nModuleId);
        return true;
    });
    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(4);
    m_socket.Ask("NOSUCH");  // the client's lines are 8-bit text: the answers follow
    // Four token placeholders lead to four declared variables. The first replacement already
    // changes both occurrences of the Api one, which leaves varApiToken2 unused. The form without
    // a module name yields an empty token.
    pGroup->SetScript(CString(u"s = [Agent.Name] & [Location.Name] & [APIToken(Api)] & [APIToken(Api)] & [APIToken] & "
                              u"[APIToken(Single)]"));
    m_socket.SendGroupScript(*CAgent::GetObject(3), CString(u"login"), pGroup);
    const auto arrScripts = Scripts();
    ASSERT_EQ(arrScripts.size(), 1u);
    EXPECT_EQ(arrScripts[0],
              std::u16string(u"\nDim varAgentName\nvarAgentName = \"a\"\"b\" & vbCrLf & \"c\""
                             u"\nDim varApiToken1\nvarApiToken1 = \"tok-3-20\""
                             u"\nDim varApiToken2\nvarApiToken2 = \"tok-3-20\""
                             u"\nDim varApiToken3\nvarApiToken3 = \"\""
                             u"\nDim varApiToken4\nvarApiToken4 = \"\""
                             u"\ns = varAgentName & [Location.Name] & varApiToken1 & varApiToken1 & varApiToken3 & "
                             u"varApiToken4"))
        << "the location stays without a location; a repeated token placeholder is declared twice, used once";

    // The script sent above must be removed first, or the final check for silence could not hold.
    m_socket.m_strSent.clear();
    auto pBlank = std::make_shared<COutboundGroup>();
    pBlank->SetScript(CString(u"   "));
    m_socket.SendGroupScript(*CAgent::GetObject(3), CString(u"login"), pBlank);
    // The last argument is an agent where a group belongs; the method accepts the object and sends
    // nothing.
    m_socket.SendGroupScript(*CAgent::GetObject(3), CString(u"login"), CAgent::GetObject(3));
    EXPECT_TRUE(m_socket.m_strSent.empty()) << "a blank script and an object that is no group send nothing";
}

}  // namespace
