// The interviewer client's commands before logon: the agents and free locations of its logon screen and
// the password check, answered on the connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/agents/location.h"
#include "model/core/storedpassword.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/rights/restriction.h"
#include "server/sockets/catisocket.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/agenttestenv.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"

namespace {

class CatiLogonCommandsTest : public agenttest::CAgentTest {
protected:
    // The two profiles differ in their allowed modules. Agents with profile 10, which has module
    // 1, show up in the agent lists; an agent with profile 11, which has module 4, does not.
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        AddProfile(10, {1});
        AddProfile(11, {4});
    }
    void TearDown() override
    {
        // Locations are kept in a registry that outlives the fixture, so they are removed here;
        // otherwise a later location test could list them.
        CLocation::GetRegistry().EraseAll();
        agenttest::CAgentTest::TearDown();
        CGeneralSetting::EraseAll();
    }
    static void AddProfile(LONG nId, const std::set<LONG>& setModules)
    {
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(nId);
        pProfile->SetName(CString(u"profile ") + CString::FromUtf8(std::to_string(nId)));
        pProfile->SetAllowedModules(setModules);
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
    }
    // Returns the object found in the registry rather than the one built here, so that callers
    // change or connect the agent the commands will look up. A failed Add is reported with EXPECT,
    // because ASSERT cannot be used in a function that returns a value.
    static std::shared_ptr<const CAgent> AddInterviewer(LONG nId, LONG nProfile, const char16_t* pszLast,
                                                        const char16_t* pszPassword = u"x")
    {
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(nId);
        pAgent->SetUserName(CString(u"user") + CString::FromUtf8(std::to_string(nId)));
        pAgent->SetLastName(CString(pszLast));
        pAgent->SetFirstName(CString(u"First"));
        pAgent->SetRestrictionId(nProfile);
        // The word is stored as given, without a call to EncryptString; the password test below
        // shows that the check accepts such a value.
        pAgent->SetEncryptedPassword(CString(pszPassword));
        EXPECT_TRUE(CAgent::Add(pAgent, true));
        return CAgent::GetObject(nId, false);
    }
    // An agent id above 0 marks the location as taken; the default of -1 leaves it free. The id
    // need not belong to an existing agent: the location test uses 5 without adding one.
    static void AddLocation(LONG nId, const char16_t* pszName, bool bCati, LONG nAgentId = -1)
    {
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(nId);
        pLocation->SetName(CString(pszName));
        pLocation->SetComputerName(CString(u"pc ") + CString(pszName));
        pLocation->SetAllowForCati(bCati);
        ASSERT_TRUE(CLocation::Add(pLocation, true));
        if (nAgentId > 0) CLocation::GetObject(nId)->SetCurrentAgentId(nAgentId);
    }
    CLineSocket m_socket;
};

TEST_F(CatiLogonCommandsTest, AgentListsFollowTheModeAndEchoTheirArguments)
{
    AddInterviewer(1, 10, u"Free");
    AddInterviewer(2, 10, u"Busy")->SetStatusId(3);
    AddInterviewer(3, 11, u"Supervisor");
    AddInterviewer(4, 99, u"NoProfile");
    // The third argument selects the agents: 0 gives the free one, 1 the busy one, 4 both, and 9
    // an empty list. The first two are only echoed, even when negative. Agents 3 and 4 appear in
    // no mode, one for its profile's modules, the other because profile 99 does not exist.
    struct {
        const char* pszLine;
        const char* pszHead;
        std::vector<LONG> arrIds;
    } cases[] = {
        {"LSTAGT 7 8 0", "LSTAGT 7 8 0 ", {1}},
        {"LSTAGT 7 8 1", "LSTAGT 7 8 1 ", {2}},
        {"LSTAGT -1 0 4", "LSTAGT -1 0 4 ", {1, 2}},
        {"LSTAGT 7 8 9", "LSTAGT 7 8 9 ", {}},
    };
    for (const auto& c : cases) {
        const auto arrAnswers = m_socket.Ask(c.pszLine);
        ASSERT_EQ(arrAnswers.size(), 1u) << c.pszLine;
        EXPECT_EQ(arrAnswers[0].rfind(c.pszHead, 0), 0u) << arrAnswers[0];
        const CPropertyList list = ListOf(arrAnswers[0]);
        // The default of -1 keeps a missing Count apart from a real 0, which mode 9 must answer.
        ASSERT_EQ(list.GetPropertyLong(u"Count", -1), static_cast<LONG>(c.arrIds.size())) << c.pszLine;
        for (size_t i = 0; i < c.arrIds.size(); ++i) {
            // Entries are numbered from 0, so mode 4 must give ID0 = 1 and ID1 = 2, in that order.
            CString strKey;
            strKey.Format(u"ID%d", static_cast<int>(i));
            EXPECT_EQ(list.GetPropertyLong(strKey, -1), c.arrIds[i]) << c.pszLine;
        }
    }
    const CPropertyList list = ListOf(m_socket.Ask("LSTAGT 0 0 0")[0]);
    EXPECT_EQ(list.GetPropertyString(u"LN0", CString()), CString(u"Free"));
    EXPECT_EQ(list.GetPropertyString(u"FN0", CString()), CString(u"First"));
    EXPECT_EQ(list.GetPropertyString(u"UN0", CString()), CString(u"user1"));
}

TEST_F(CatiLogonCommandsTest, OnlyFreeInterviewingLocationsAreListed)
{
    AddLocation(1, u"free one", true);
    AddLocation(2, u"taken", true, 5);
    AddLocation(3, u"no interviewing", false);
    const auto arrAnswers = m_socket.Ask("LSTLOC 3 4");
    ASSERT_EQ(arrAnswers.size(), 1u);
    EXPECT_EQ(arrAnswers[0].rfind("LSTLOC 3 4 ", 0), 0u);
    const CPropertyList list = ListOf(arrAnswers[0]);
    EXPECT_EQ(list.GetPropertyLong(u"Count", -1), 1);
    EXPECT_EQ(list.GetPropertyLong(u"ID0", -1), 1);
    // The name contains a space, which otherwise separates arguments, so this also shows that it
    // survives the way through the answer line.
    EXPECT_EQ(list.GetPropertyString(u"NM0", CString()), CString(u"free one"));
    EXPECT_EQ(list.GetPropertyString(u"CNM0", CString()), CString(u"pc free one"));
}

TEST_F(CatiLogonCommandsTest, PasswordCheckAnswersEachRefusalWithItsCode)
{
    AddInterviewer(1, 10, u"Ann", u"secret");
    const auto pOnLine = AddInterviewer(2, 10, u"Bob", u"pw");
    ConnectCati(*pOnLine);
    // A first argument of 1 looks the agent up by id, 0 by user name. The answer holds the agent's
    // id, or -1, and a code: 1 for no such agent, 100 for a wrong password, 6 for an agent already
    // connected, 0 for success. User names ignore case, passwords do not. Two successes in a row
    // for agent 1 show that a check does not itself count as a connection.
    struct {
        const char* pszLine;
        const char* pszAnswer;
    } cases[] = {
        {"CHKPWD 1 9 secret", "CHKPWD -1 1"},
        {"CHKPWD 1 1 Secret", "CHKPWD 1 100"},
        {"CHKPWD 1 2 pw", "CHKPWD -1 6"},
        {"CHKPWD 0 nobody secret", "CHKPWD -1 1"},
        {"CHKPWD 0 USER1 secret", "CHKPWD 1 0"},
        {"CHKPWD 1 1 secret", "CHKPWD 1 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(m_socket.Ask(c.pszLine), std::vector<std::string>{c.pszAnswer}) << c.pszLine;
}

TEST_F(CatiLogonCommandsTest, AccountLogonEndsAtTheAccountLookupThisPlatformLacks)
{
    CString strComputer, strAccount;
    ASSERT_TRUE(EncryptString(u"PC1", strComputer));
    ASSERT_TRUE(EncryptString(u"S-1-5-21-1-2-3-1001", strAccount));
    // Both arguments decrypt, so the command gets as far as the account lookup and answers 102. In
    // the two calls below one argument is no valid cipher text, which ends it earlier with -1.
    EXPECT_EQ(m_socket.Ask("ALOGOS " + strComputer.ToUtf8() + " " + strAccount.ToUtf8() + " 0"),
              std::vector<std::string>{"ALOGON 102 -1 \b \b"});
    EXPECT_EQ(m_socket.Ask("ALOGOS notcipher " + strAccount.ToUtf8() + " 0"), std::vector<std::string>{"ALOGON -1 -1 \b \b"});
    EXPECT_EQ(m_socket.Ask("ALOGOS " + strComputer.ToUtf8() + " xyz 0"), std::vector<std::string>{"ALOGON -1 -1 \b \b"});
    EXPECT_FALSE(m_socket.IsLoggedOn());
}

TEST_F(CatiLogonCommandsTest, UpdateSendsOnlyFilesOfTheSetupFolderInPiecesBehindItsLine)
{
    CTempDir dir;
    const std::filesystem::path folder = std::filesystem::path(dir.Dir()) / "setups";
    std::filesystem::create_directories(folder);
    const std::string strBig = (folder / "client setup.exe").string();
    {
        // The stream lives in its own block so that the 25 MiB are flushed and the file is closed
        // before the command reads it.
        std::ofstream out(strBig, std::ios::binary);
        std::string strMiB(1024 * 1024, 'z');
        for (int i = 0; i < 25; ++i) out << strMiB;
    }
    std::ofstream((std::filesystem::path(dir.Dir()) / "secret.txt").string()) << "secret";
    CSettings::SetString(900, CString::FromUtf8(folder.string()));
    CSettings::SetString(701, u"/silent");

    CString strPath = CString::FromUtf8(strBig);
    // A space would end the argument, so the one in the file name travels as a form feed.
    strPath.Replace(u" ", u"\f");
    const auto arrAnswers = m_socket.Ask("UPDATE 1 " + strPath.ToUtf8());
    ASSERT_FALSE(arrAnswers.empty());
    EXPECT_EQ(arrAnswers[0], "UPDATE /silent 26214400");
    // The answer line is 23 characters and a carriage return, sent on its own as 24 bytes. The
    // file, 25 * 1048576 = 26214400 bytes, follows in pieces of at most 10 MiB: 10, 10 and 5.
    EXPECT_EQ(m_socket.m_arrSendSizes, (std::vector<int>{24, 10485760, 10485760, 5242880}));
    EXPECT_EQ(m_socket.m_strSent.size(), 24u + 26214400u);

    // Tries a way out through "..", a direct path beside the folder, a missing file, the folder
    // itself and a bare relative name. Each gets the same answer with length 0, so the client
    // cannot tell the reasons apart.
    for (const std::string& strOutside : {(folder / ".." / "secret.txt").string(), (std::filesystem::path(dir.Dir()) / "secret.txt").string(),
                                          (folder / "missing.exe").string(), folder.string(), std::string("secret.txt")}) {
        EXPECT_EQ(m_socket.Ask("UPDATE 1 " + strOutside + " more"), std::vector<std::string>{"UPDATE \f 0"}) << strOutside;
        // One send means that no file bytes followed the refusal.
        EXPECT_EQ(m_socket.m_arrSendSizes.size(), 1u);
    }
    // Once setting 900 names no folder, the very request that succeeded at the start is refused
    // too.
    CSettings::SetString(900, CString());
    EXPECT_EQ(m_socket.Ask("UPDATE 1 " + strPath.ToUtf8()), std::vector<std::string>{"UPDATE \f 0"});
}

}  // namespace
