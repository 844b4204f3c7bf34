// Authentication tokens and workspaces that clients send, on both backends: what reaches the database, the
// token registry, the record of supervisor actions and the API clients, and what a refusal leaves alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "model/core/saveerror.h"
#include "model/reports/workspace.h"
#include "model/rights/authenticationtoken.h"
#include "model/settings/settings.h"
#include "server/base/wavfile.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/updatetestenv.h"
#include "server/update/apisessions.h"
#include "testsupport/tempdir.h"
#include "tevcmn/statictools.h"

namespace {

using updatetest::U8;

// Runs the token and workspace tests against each backend. Every test starts with one agent and a
// module with Id 120, the two things a new token refers to, and with a fake API client that keeps
// the lines sent to it. The token and workspace registries are static, so TearDown empties them;
// otherwise one test's entries would still be found by the next.
class ClientServicesTest : public updatetest::CUpdateTestT<CConfigTablesTest> {
protected:
    void SetUp() override
    {
        CUpdateTestT::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the lines below would go on with an app or database that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        m_app->SetApiSessions(&m_clients);
        m_nAgentId = StoreAgent(u"walt", u"Walters");
        auto pModule = std::make_shared<CModule>();
        pModule->SetId(120);
        ASSERT_TRUE(CModule::Add(pModule, true));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when m_app can still be null. The pointer is
        // taken back because m_clients, a member of this class, is destroyed before the members of
        // the base.
        if (m_app) m_app->SetApiSessions(nullptr);
        CAuthenticationToken::RemoveAllTokens();
        CWorkspace::EraseAll();
        CUpdateTestT::TearDown();
    }
    // Leaves the token string unset: the server makes it, and the tests read it from the line
    // announced to the API client.
    CAuthenticationToken NewToken(LONG nModuleId)
    {
        CAuthenticationToken token;
        token.SetDescription(CString(u"portal"));
        token.SetUserId(m_nAgentId);
        token.SetModuleId(nModuleId);
        return token;
    }
    // Counts only rows not flagged as deleted, so 0 means the token is no longer in force, whether
    // its row was removed or just marked.
    LONG StoredRows(const CString& strToken)
    {
        CString strSql;
        strSql.Format(u"SELECT COUNT(*) FROM [AuthenticationTokens] WHERE [Token]='%s' AND [Deleted]=0",
                      strToken.GetString());
        return Count(strSql);
    }
    LONG Count(const CString& strSql) { return static_cast<LONG>(Int(strSql)); }
    bool Save(const CAuthenticationToken& token, int& nError)
    {
        // Starting from -1 shows that the error checked afterwards was set by this call and not
        // left by an earlier one.
        nError = -1;
        return m_app->SaveAuthenticationToken(m_app->GetLocalSupervisorSessionId(), &token, nError);
    }
    // The token the registry holds, the only one there.
    std::shared_ptr<const CAuthenticationToken> OnlyToken(const CString& strToken)
    {
        // The result is an empty pointer when no such token is registered, which the deletion test
        // relies on.
        return CAuthenticationToken::FindToken(strToken);
    }

    updatetest::CTestApiSessions m_clients;
    LONG m_nAgentId = -1;
};

// The refusals come first, while the table, the announcements and the recorded actions are still
// empty, so any trace they left would show. Only then is a good token saved and followed to all
// four places.
TEST_P(ClientServicesTest, ANewTokenIsNumberedStoredRecordedAndAnnounced)
{
    int nError = -1;
    EXPECT_FALSE(Save(NewToken(999), nError));  // no such module
    EXPECT_EQ(SAVEERROR_114, nError);
    EXPECT_EQ(0, Count(CString(u"SELECT COUNT(*) FROM [AuthenticationTokens]")));
    EXPECT_FALSE(m_app->SaveAuthenticationToken(m_app->GetLocalSupervisorSessionId(), nullptr, nError));
    EXPECT_EQ(SAVEERROR_101, nError);
    // This token would be accepted from a known session, so the refusal can only come from session
    // 9999.
    const CAuthenticationToken valid = NewToken(120);
    EXPECT_FALSE(m_app->SaveAuthenticationToken(9999, &valid, nError));
    EXPECT_EQ(SAVEERROR_101, nError);
    EXPECT_TRUE(m_clients.m_pClient->Take().empty());
    EXPECT_TRUE(m_app->TakeActions().empty());

    ASSERT_TRUE(Save(NewToken(120), nError));
    EXPECT_EQ(SAVEERROR_NONE, nError);
    const auto lines = m_clients.m_pClient->Take();
    ASSERT_EQ(1u, lines.size());
    // The line reads "SETAUT ", the token, a blank and the XML. The prefix is 7 characters long,
    // so in "SETAUT A-xyz <..." the next blank is at 12 and 12 - 7 gives the five characters
    // "A-xyz".
    const std::string strToken = lines[0].substr(7, lines[0].find(' ', 7) - 7);
    EXPECT_EQ("A-", strToken.substr(0, 2));
    EXPECT_GT(strToken.size(), 30u);
    EXPECT_NE(std::string::npos, lines[0].find("<AuthenticationToken "));
    EXPECT_NE(std::string::npos, lines[0].find("Description=\"portal\""));
    EXPECT_EQ(1, StoredRows(CString::FromUtf8(strToken)));
    ASSERT_TRUE(OnlyToken(CString::FromUtf8(strToken)));
    const auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(108, actions[0].nAction);
    EXPECT_EQ(2, actions[0].nObjectType);
    // The action is recorded against the agent the token belongs to, not against the token.
    EXPECT_EQ(m_nAgentId, actions[0].nObjectId);
}

TEST_P(ClientServicesTest, ATokenChangesItsDescriptionOnlyAndIsDeletedByItsFlag)
{
    int nError = -1;
    ASSERT_TRUE(Save(NewToken(120), nError));
    const auto lines = m_clients.m_pClient->Take();
    const CString strToken = CString::FromUtf8(lines.at(0).substr(7, lines[0].find(' ', 7) - 7));
    // Drops the action of the creation. The single action expected after the description change
    // then also proves that the refused change of user in between recorded nothing.
    m_app->TakeActions();
    // Copies of the stored token carry what the server assigned, so the saves below act on this
    // token instead of creating another.
    CAuthenticationToken stored(*OnlyToken(strToken));

    CAuthenticationToken otherUser(stored);
    otherUser.SetUserId(-3);
    EXPECT_FALSE(Save(otherUser, nError));
    EXPECT_EQ(SAVEERROR_115, nError);
    EXPECT_EQ(m_nAgentId, OnlyToken(strToken)->GetUserId());

    CAuthenticationToken described(stored);
    described.SetDescription(CString(u"kiosk"));
    ASSERT_TRUE(Save(described, nError));
    EXPECT_EQ("kiosk", U8(OnlyToken(strToken)->GetDescription()));
    auto actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(110, actions[0].nAction);
    EXPECT_NE(std::string::npos, actions[0].strText.find("kiosk"));
    // Drops the announcement of the new description, so that the last check sees the line of the
    // deletion alone.
    m_clients.m_pClient->Take();

    // Copied from the described token, so the flag is the only difference from what is stored.
    CAuthenticationToken deleted(described);
    deleted.SetDeleted(true);
    ASSERT_TRUE(Save(deleted, nError));
    EXPECT_FALSE(OnlyToken(strToken));
    EXPECT_EQ(0, StoredRows(strToken));
    actions = m_app->TakeActions();
    ASSERT_EQ(1u, actions.size());
    EXPECT_EQ(109, actions[0].nAction);
    // A deletion is announced with nothing after the blank, where a saved token has its XML.
    EXPECT_EQ(std::vector<std::string>{"SETAUT " + U8(strToken) + " "}, m_clients.m_pClient->Take());
}

TEST_P(ClientServicesTest, ADeletedWorkspaceLeavesTheDatabaseAndTheRegistryAndReachesTheSupervisors)
{
    CWorkspace workspace;
    workspace.SetName(CString(u"Morning"));
    workspace.SetPreset(true);
    ASSERT_TRUE(m_pDb->SaveWorkspace(workspace, -3));
    const LONG nId = workspace.GetId();
    ASSERT_GT(nId, 0);
    // The copy is made after SaveWorkspace has set the Id, so the registry entry and the database
    // row share it.
    ASSERT_TRUE(CWorkspace::Add(std::make_shared<CWorkspace>(workspace), true));
    AddProfile(1, u"Any", [](CRestrictionManagement&) {});
    // The supervisor refers to profile 1, which is therefore added first, and is connected so that
    // somebody receives the announcement.
    AddSupervisor(17, u"sue", 1);
    m_sessions.Connect({17});

    m_app->DeleteWorkspace(nId);
    CString strSql;
    strSql.Format(u"SELECT COUNT(*) FROM [WorkspacePresets] WHERE [PresetID]=%ld", nId);
    EXPECT_EQ(0, Count(strSql));
    // The registry still returns the entry; deletion shows there as a flag.
    EXPECT_TRUE(CWorkspace::GetObject(nId, false)->IsDeleted());
    bool bAnnounced = false;
    for (const auto& strLine : m_sessions.TakeSent())
        bAnnounced = bAnnounced || strLine.rfind("UPDWSP -3 ", 0) == 0;
    EXPECT_TRUE(bAnnounced);
}

// TEST_P only defines the tests; this line gives them the backends to run on. The stereo recording
// tests below use TEST_F and run once.
QEL_INSTANTIATE_BACKENDS(ClientServicesTest);

// A stereo recording as an interviewer's client sends it: a WAV image.
class CRecordingApp : public updatetest::CUpdateTestApp {
public:
    // Notes the call instead of registering it, in the order call, agent, file, kind, flag, value.
    // The unnamed parameters are not checked.
    void RegisterRecording(LONG nCallId, LONG nAgentId, const CString& strFile, const COleDateTime& /*odtTime*/,
                           LONG /*nValue1*/, LONG /*nValue2*/, const CString& /*strExtra*/, int nKind, int nFlag,
                           LONG nValue) override
    {
        m_vecRegistered.push_back(std::to_string(nCallId) + " " + std::to_string(nAgentId) + " " + U8(strFile) + " " +
                                  std::to_string(nKind) + " " + std::to_string(nFlag) + " " + std::to_string(nValue));
    }
    std::vector<std::string> m_vecRegistered;
};

class StereoRecordingTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        // The old app is destroyed before the new one is built, so the two never exist side by
        // side.
        m_app.reset();
        m_app = std::make_unique<CRecordingApp>();
    }
    // The cast holds only after SetUp has put a CRecordingApp into m_app.
    CRecordingApp& App() { return static_cast<CRecordingApp&>(*m_app); }
    // 16-bit mono at 8000 Hz, with a chunk the writer leaves out before the sound data.
    static std::vector<BYTE> Image(const std::vector<BYTE>& vecSound)
    {
        // The rate is stored low byte first: 0x40, 0x1F is 0x1F40, or 8000, and 0x80, 0x3E is
        // 16000 bytes per second. The LIST chunk has the odd size 3 and so a padding byte, which a
        // reader must skip to find "data". The sound size is written as a single byte, so vecSound
        // may hold at most 255 bytes.
        std::vector<BYTE> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                               1,   0,   1,   0,   0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                               'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0,
                               'd', 'a', 't', 'a', static_cast<BYTE>(vecSound.size()), 0, 0, 0};
        v.insert(v.end(), vecSound.begin(), vecSound.end());
        return v;
    }
    bool Save(const char16_t* pszName, const std::vector<BYTE>& vecImage)
    {
        // Agent 12, call 345 and the final 7 come back in the text that RegisterRecording notes.
        return m_app->SaveAgentStereoRecording(12, 345, CString(), COleDateTime(2026, 3, 1, 10, 0, 0),
                                               CString(pszName), vecImage.data(), static_cast<LONG>(vecImage.size()), 7);
    }
    CTempDir m_dir;
};

TEST_F(StereoRecordingTest, TheRecordingIsWrittenWithAFreshHeaderAndRegistered)
{
    // Setting 34 holds the folder for recordings.
    CSettings::SetString(34, CString::FromUtf8(m_dir.Dir()));
    ASSERT_TRUE(Save(u"call345.wav", Image({1, 2, 3, 4})));
    std::ifstream file(m_dir.Utf8("call345.wav"), std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::vector<BYTE> vecWritten((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(48u, vecWritten.size());  // the canonical 44-byte header and the four bytes
    // The image sent had 60 bytes; without the 12 of the LIST chunk 48 remain. Reading them back
    // shows that the new header still describes the sound correctly.
    CWavFile reread(CString(u"reread"));
    reread.ReadImage(vecWritten.data(), vecWritten.size());
    EXPECT_EQ((std::vector<BYTE>{1, 2, 3, 4}), reread.GetSoundData());
    EXPECT_EQ(8000u, reread.GetSampleRate());
    EXPECT_EQ(16, reread.GetBitsPerSample());
    std::string strFolder = m_dir.Dir();
    if (strFolder.back() != '/') strFolder += '/';
    EXPECT_EQ(std::vector<std::string>{"345 12 " + strFolder + "call345.wav 2 1 7"}, App().m_vecRegistered);
}

// Each save lacks one thing only: first the folder, then a WAV image, then a plain file name. Each
// refusal can thus be put down to that one cause.
TEST_F(StereoRecordingTest, NothingIsWrittenOrRegisteredWithoutAFolderAWavImageOrAPlainName)
{
    ASSERT_FALSE(Save(u"call345.wav", Image({1, 2})));  // no folder set
    EXPECT_TRUE(m_app->HasLine("INFO - Trying to save stereo recording but the recording path in qel settings is not valid..."));
    CSettings::SetString(34, CString::FromUtf8(m_dir.Dir()));
    const std::vector<BYTE> vecText = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_FALSE(Save(u"call345.wav", vecText));
    EXPECT_TRUE(m_app->HasLine("CQelApp::SaveAgentStereoRecording: "));
    EXPECT_FALSE(Save(u"../escaped.wav", Image({1, 2})));
    EXPECT_FALSE(Save(u"", Image({1, 2})));
    EXPECT_TRUE(App().m_vecRegistered.empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Dir()));
}

}  // namespace
