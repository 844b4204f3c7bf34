// An interviewer's groups and its copy of a task, answered on its connection: the move to another outbound
// group under the rights profile, the names of its outbound and inbound groups, a task's data block with
// its resource list, a survey's quotas (at once when the survey is loaded, after loading otherwise), and
// the task's resource files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroup.h"
#include "model/quota/quotaqel.h"
#include "model/rights/restriction.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "server/agents/agentrequesterconnections.h"
#include "server/agents/registryagentruntime.h"
#include "server/base/mainthreadfeeds.h"
#include "server/sockets/catitaskdata.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/tests/agenttestenv.h"
#include "server/tests/catilinesocket.h"
#include "server/tests/requesterpeers.h"
#include "testsupport/tempdir.h"
#include "tevcmn/crc32.h"
#include "tevcmn/statictools.h"
#include "tevcmn/quota.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace catigroupstest {

namespace {

// These ids are also written out in the command texts, such as "REQTSK 40" and "TSKRES 45 3", so a
// changed constant needs the literals changed with it.
constexpr LONG AGENT = 1;
constexpr LONG SURVEY = 40;
constexpr LONG SCRIPT = 45;

// One byte per character and no terminator, so the length in an answer equals the length of the
// string it came from.
std::vector<BYTE> Bytes(const std::string& str) { return std::vector<BYTE>(str.begin(), str.end()); }
std::string Text(const std::vector<BYTE>& arr) { return std::string(arr.begin(), arr.end()); }

// The tasks' data as the survey and task engines would give it: a data block per task and numbered
// resources, some of them unreadable or without a checksum.
class CTestTaskData : public ICatiTaskData {
public:
    // A task missing from the map gives false and leaves both outputs untouched; a test erases an
    // entry to get this case. The checksum uses the same CRC as the expected lines.
    bool WriteTaskData(LONG nTaskId, std::vector<BYTE>& arrData, DWORD& dwChecksum) override
    {
        const auto it = m_mapData.find(nTaskId);
        if (it == m_mapData.end()) return false;
        arrData = Bytes(it->second);
        dwChecksum = CCrc32::CalcCrc32(arrData.data(), arrData.size());
        return true;
    }
    // The script task succeeds with an empty list. That empty text shows up as the lone \b field
    // in its UPDTSK line.
    bool GetResourceChecksums(LONG nTaskId, CString& strText) override
    {
        strText = nTaskId == SURVEY ? CString(u"1:11;2:22;3:33;") : CString();
        return true;
    }
    // The task id is ignored, so survey and script task draw on the same resources. An id missing
    // from the map fails, while an entry with empty text succeeds with no bytes.
    bool WriteResource(LONG /*nTaskId*/, LONG nResourceId, std::vector<BYTE>& arrData) override
    {
        const auto it = m_mapResources.find(nResourceId);
        if (it == m_mapResources.end()) return false;
        arrData = Bytes(it->second);
        return true;
    }
    // The checksum is the id times 11, so 1 gives 11 and 3 gives 33, which agrees with the list in
    // GetResourceChecksums. Id 4 has data but refuses its checksum, which tests that second
    // failure by itself.
    bool GetResourceChecksum(LONG /*nTaskId*/, LONG nResourceId, DWORD& dwChecksum) override
    {
        if (nResourceId == 4) return false;
        dwChecksum = static_cast<DWORD>(nResourceId * 11);
        return true;
    }
    // Ten bytes, which is the 10 in the expected "QTAUPD 40 -1 10" line.
    bool GetCategoryDefinitionData(LONG /*nTaskId*/, std::vector<BYTE>& arrData) override
    {
        arrData = Bytes("categories");
        return true;
    }
    CString GetSemiOpenList(LONG /*nTaskId*/) override { return u"Q1 other"; }

    std::map<LONG, std::string> m_mapData{{SURVEY, "questionnaire image"}, {SCRIPT, "script"}};
    // The gaps are deliberate test cases: 2 is absent, 4 has data but no checksum, and 5 is
    // present but empty.
    std::map<LONG, std::string> m_mapResources{{1, "logo"}, {3, "sound"}, {4, "no checksum"}, {5, ""}};
};

// A survey runtime whose surveys are loaded when the test says so; a survey it is asked to make ready
// keeps the follow-up until the test delivers it.
class CLoadingSurveys : public requesterpeers::CTestPeers {
public:
    bool IsLoaded(LONG nSurveyId) override { return m_setLoaded.count(nSurveyId) > 0; }
    // Reports success without loading anything. The record behind lParam stays in m_arrReady until
    // a test takes it out or TearDown deletes it.
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override
    {
        m_arrReady.push_back({nSurveyId, nMessage, lParam});
        return true;
    }
    // lParam carries a pointer to a heap CSurveyModelRecord, so whoever removes an entry from the
    // list takes over responsibility for that record.
    struct CReady {
        LONG nSurveyId;
        UINT nMessage;
        LPARAM lParam;
    };
    std::set<LONG> m_setLoaded;
    std::vector<CReady> m_arrReady;
};

// Each test starts with agent 1 logged on over a line socket, under profile 10 and assigned to
// outbound group 30. Tasks, groups and quotas are added by the tests that need them.
class CatiGroupsTest : public agenttest::CAgentTest {
protected:
    void SetUp() override
    {
        agenttest::CAgentTest::SetUp();
        auto pProfile = std::make_shared<CRestriction>();
        pProfile->SetId(10);
        pProfile->SetName(CString(u"may change"));
        // This switches on the general permission alone; the test that changes groups adds the
        // permitted group ids itself.
        pProfile->GetCati().SetAllowChangeOutboundGroup(true);
        ASSERT_TRUE(CRestriction::Add(pProfile, true));
        auto pAgent = std::make_shared<CAgent>();
        pAgent->SetId(AGENT);
        pAgent->SetUserName(CString(u"ann"));
        pAgent->SetRestrictionId(10);
        // Group 30 is not created here, so the agent refers to a group that does not exist until a
        // test adds it.
        pAgent->SetOutboundGroupId(30);
        ASSERT_TRUE(CAgent::Add(pAgent, true));
        m_pSocket = std::make_shared<CLineSocket>();
        CAgent::GetObject(AGENT)->GetSockets()->SetCatiConnection(m_pSocket, AGENT);
        m_pSocket->LogOn(AGENT);
        // The source is set on the class, not on one connection, and it points at a member of this
        // fixture. TearDown must therefore take it back before the fixture goes away.
        CCatiSocket::SetTaskData(&m_taskData);
        CRequesterLinks links;
        links.pSurveys = &m_surveys;
        links.pAgentConnections = &m_connections;
        m_app->SetRequesterLinks(links);
        m_app->SetContactHandoverLinks(&m_agents, nullptr, nullptr);
    }
    // The class-wide task data and the app's links point at members of this fixture, so they are
    // cleared first, while those members still exist.
    void TearDown() override
    {
        CCatiSocket::SetTaskData(nullptr);
        m_app->SetRequesterLinks(CRequesterLinks());
        m_app->SetContactHandoverLinks(nullptr, nullptr, nullptr);
        // Follow-ups that no test delivered still own their records. A test that hands a record on
        // must remove it from the list first, or it would be deleted here a second time.
        for (const CLoadingSurveys::CReady& ready : m_surveys.m_arrReady)
            delete reinterpret_cast<CSurveyModelRecord*>(ready.lParam);
        // The registries are static and would carry their tasks and groups into the next test.
        CTasks::EraseAll();
        CInboundGroup::EraseAll();
        agenttest::CAgentTest::TearDown();
    }
    // A failing ASSERT in a helper returns from the helper, not from the test, so the test would
    // run on without the group.
    static void AddOutboundGroup(LONG nId, const char16_t* pszName, bool bDeleted = false)
    {
        auto pGroup = std::make_shared<COutboundGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(CString(pszName));
        pGroup->SetDeleted(bDeleted);
        ASSERT_TRUE(COutboundGroup::Add(pGroup, true));
    }
    // bActive counts only together with bMember; without membership the group gets no entry for
    // the agent at all.
    static void AddInboundGroup(LONG nId, const char16_t* pszName, bool bMember, bool bActive)
    {
        auto pGroup = std::make_shared<CInboundGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(CString(pszName));
        if (bMember) {
            auto pMembership = std::make_shared<CInboundMembership>();
            pMembership->SetAgentId(AGENT);
            pMembership->SetActive(bActive);
            pGroup->AddMembership(pMembership);
        }
        ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    }
    // The quota is kept in m_pQuota as well as set on the registered survey, so that TreeLine can
    // serialise the same object the connection sends.
    void AddSurvey()
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(SURVEY);
        pSurvey->SetName(CString(u"survey"));
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
        m_pQuota = std::make_shared<CQuotaQel>(SURVEY);
        m_pQuota->SetMinimumTarget(100);
        CSurveyTask::GetObject(SURVEY)->SetQuota(m_pQuota);
    }
    // The connection's bytes as the client reads them: each line, with the block behind it when its
    // length is given.
    std::string TreeLine() const
    {
        // Needs AddSurvey to have run, because m_pQuota is null before it.
        std::vector<BYTE> arrTree;
        m_pQuota->GetUpdateTree(arrTree);
        // The length counts the tree bytes behind the \r, not the head line. No separator follows
        // the block, so the next line starts straight after its last byte.
        return "QTAUPD 40 1 " + std::to_string(arrTree.size()) + "\r" + Text(arrTree);
    }

    CTestTaskData m_taskData;
    CLoadingSurveys m_surveys;
    CAgentRequesterConnections m_connections;
    CRegistryAgentRuntime m_agents;
    std::shared_ptr<CLineSocket> m_pSocket;
    std::shared_ptr<CQuotaQel> m_pQuota;
};

TEST_F(CatiGroupsTest, AnAgentJoinsAnotherOutboundGroupOnlyWhenItsProfileAllowsIt)
{
    // The id returned here reappears in the expected hook text, which shows that the move is
    // carried out in the name of the connection's own source.
    const int nSource = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_INTERVIEWER, -1, -1, AGENT, 3);
    m_pSocket->SetActionSourceId(nSource);
    AddOutboundGroup(31, u"Morning");
    AddOutboundGroup(32, u"Night");
    // The registered profile is changed by copying it, editing the copy and replacing the old one.
    // The flag from SetUp comes along with the copy, so just the permitted ids have to be added.
    auto pAllowing = std::make_shared<CRestriction>(*CRestriction::GetObject(10));
    pAllowing->GetCati().AddAllowedOutboundGroupId(31);
    pAllowing->GetCati().AddAllowedOutboundGroupId(32);
    ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(10), pAllowing));
    EXPECT_TRUE(m_pSocket->Ask("JOIOGR 31").empty());
    EXPECT_EQ(m_app->TakeHooks(), std::vector<std::string>{"ChangeAgentOutboundGroup " + std::to_string(nSource) + " 1 31"});

    // The copy still lists 31 and 32 as permitted groups, so it is the switched-off flag that has
    // to stop the move to 32.
    auto pProfile = std::make_shared<CRestriction>(*CRestriction::GetObject(10));
    pProfile->GetCati().SetAllowChangeOutboundGroup(false);
    ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(10), pProfile));
    m_pSocket->Ask("JOIOGR 32");
    m_pSocket->SetActionSourceId(-1);
    m_pSocket->Ask("JOIOGR 32");
    // The first TakeHooks emptied the record, so this one check covers both refused requests.
    EXPECT_TRUE(m_app->TakeHooks().empty()) << "no right, then no source";
    // Sources are registered outside the fixture, and TearDown does not remove this one.
    RemoveSupervisorActionSource(nSource);
}

TEST_F(CatiGroupsTest, TheClientListsItsOutboundGroupsNameAndTheInboundGroupsItServesActively)
{
    EXPECT_EQ(m_pSocket->Ask("LSTMOG"), std::vector<std::string>{"LSTMOG \"\""}) << "the group does not exist";
    AddOutboundGroup(30, u"Evening shift");
    // The space stays a space inside the quotes, whereas encoded parameters elsewhere carry \f in
    // its place.
    EXPECT_EQ(m_pSocket->Ask("LSTMOG"), std::vector<std::string>{"LSTMOG \"Evening shift\""}) << "the name unencoded";

    // The expected text comes from an empty CPropertyList, so the test does not depend on how an
    // empty list is written.
    EXPECT_EQ(m_pSocket->Ask("LSTMIG"), std::vector<std::string>{"LSTMIG " + CPropertyList().GetString().ToUtf8()})
        << "a member of none: an empty list";
    // Two groups pass the filter: 21 is left out because the membership is inactive, 22 because
    // there is none. The keys number the groups that pass, so Service becomes Group1 although it
    // was added fourth.
    AddInboundGroup(20, u"Sales", true, true);
    AddInboundGroup(21, u"Paused", true, false);
    AddInboundGroup(22, u"Other", false, false);
    AddInboundGroup(23, u"Service", true, true);
    const auto arrLines = m_pSocket->Ask("LSTMIG");
    ASSERT_EQ(arrLines.size(), 1u);
    CPropertyList list;
    // Seven characters are cut off: the six letters of LSTMIG and the space behind them.
    list.SetString(CString::FromUtf8(arrLines[0].substr(7)));
    EXPECT_EQ(list.GetPropertyString(u"Group0", u""), CString(u"Sales"));
    EXPECT_EQ(list.GetPropertyString(u"Group1", u""), CString(u"Service"));
    EXPECT_EQ(list.GetCount(), 2);

    // With agent id 0 the answer is the bare command word, which differs from the empty list a
    // known agent without groups receives.
    m_pSocket->LogOn(0);
    EXPECT_EQ(m_pSocket->Ask("LSTMIG"), std::vector<std::string>{"LSTMIG"});
}

TEST_F(CatiGroupsTest, ALoadedSurveysDataComesWithItsQuotasAndSemiOpenList)
{
    AddSurvey();
    m_surveys.m_setLoaded.insert(SURVEY);
    m_pSocket->Ask("REQTSK 40");
    const std::string strImage = "questionnaire image";
    // The head line gives task id, a 0 for the survey, image length 19, CRC and resource list. The
    // image, the quota tree, the category definition and the semi-open list follow in this order
    // without gaps, so each block must be read by its stated length.
    const std::string strExpected =
        "UPDTSK 40 0 " + std::to_string(strImage.size()) + " " +
        std::to_string(CCrc32::CalcCrc32(strImage.data(), strImage.size())) + " 1:11;2:22;3:33;\r" + strImage +
        TreeLine() + "QTAUPD 40 -1 10\rcategories" + "UPDSMO 40 Q1 other\r";
    EXPECT_EQ(m_pSocket->m_strSent, strExpected);
    EXPECT_TRUE(m_pSocket->HasTaskDefinition(SURVEY));

    // A script task has no quotas; an unknown task or one without data sends nothing but counts as sent.
    m_pSocket->Ask("REQTSK 45");
    // Ask starts m_strSent afresh, so an empty text means that this request sent nothing.
    EXPECT_EQ(m_pSocket->m_strSent, "");
    auto pScript = std::make_shared<CVBScriptTask>();
    pScript->SetId(SCRIPT);
    ASSERT_TRUE(CVBScriptTask::Add(pScript, true));
    m_pSocket->Ask("REQTSK 45");
    // A script task has 1 where the survey has 0, then the six bytes of "script". The \b is the
    // encoded form of its empty resource list.
    EXPECT_EQ(m_pSocket->m_strSent, "UPDTSK 45 1 6 " + std::to_string(CCrc32::CalcCrc32("script", 6)) + " \b\rscript");
    // Without the entry WriteTaskData returns false, while the task itself is still registered.
    m_taskData.m_mapData.erase(SCRIPT);
    m_pSocket->Ask("REQTSK 45");
    EXPECT_EQ(m_pSocket->m_strSent, "");
    EXPECT_TRUE(m_pSocket->HasTaskDefinition(SCRIPT));
}

TEST_F(CatiGroupsTest, ASurveyNotLoadedSendsItsDataAtOnceAndItsQuotasOnceLoaded)
{
    AddSurvey();
    // The survey is registered but not in m_setLoaded, so the connection has to ask for it to be
    // made ready.
    m_pSocket->Ask("REQTSK 40");
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix without computing length and checksum.
    EXPECT_EQ(m_pSocket->m_strSent.rfind("UPDTSK 40 0 ", 0), 0u);
    EXPECT_EQ(m_pSocket->m_strSent.find("QTAUPD"), std::string::npos);
    ASSERT_EQ(m_surveys.m_arrReady.size(), 1u);
    // The entry is copied before clear, which would end the life of the element front refers to.
    // Taking it out also keeps TearDown from deleting a record that is handed on below.
    const CLoadingSurveys::CReady ready = m_surveys.m_arrReady.front();
    m_surveys.m_arrReady.clear();
    EXPECT_EQ(ready.nSurveyId, SURVEY);
    EXPECT_EQ(ready.nMessage, WM_MAIN_SEND_SURVEY_MODEL);

    // The main thread's follow-up once the survey has loaded.
    m_pSocket->m_strSent.clear();
    m_app->OnSendSurveyModel(1, ready.lParam);
    // The image is not sent again. The follow-up has the same three parts, in the same order, as
    // the tail of the answer for a loaded survey.
    EXPECT_EQ(m_pSocket->m_strSent, TreeLine() + "QTAUPD 40 -1 10\rcategories" + "UPDSMO 40 Q1 other\r");
}

TEST_F(CatiGroupsTest, TheResourceAnswerSkipsWhatCannotBeReadAndAlwaysEnds)
{
    AddSurvey();
    EXPECT_EQ(m_pSocket->Ask("TSKRES"), std::vector<std::string>{"TSKRES"});
    EXPECT_TRUE(m_pSocket->Ask("TSKRES 1").empty()) << "one argument is no form of it";
    // An unknown task gets a debug line but no answer, not even the closing line.
    EXPECT_TRUE(m_pSocket->Ask("TSKRES 99 1").empty());
    EXPECT_TRUE(m_app->HasLine("[CCatiSocket::ProcessCommandTSKRES] Trying to get a task with wrong ID (99) !!!"));

    // Of the five ids, 1 and 3 are answered with length, checksum and data. 2 cannot be read, 4
    // has no checksum and 5 is empty. The last line names no resource and tells the client that
    // the answer is complete.
    m_pSocket->Ask("TSKRES 40 1;2;3;4;5;");
    EXPECT_EQ(m_pSocket->m_strSent, "TSKRES 0 40 1 4 11\rlogo" "TSKRES 0 40 3 5 33\rsound" "TSKRES 0 40\r");
    // Id 5 is logged like the unreadable 2, although WriteResource returned true for it: a
    // resource without bytes counts as failed.
    for (const char* pszLine : {"[CCatiSocket::ProcessCommandTSKRES] Trying to get resource with ID 2 from task survey failed!!!",
                                "[CCatiSocket::ProcessCommandTSKRES] Checksum for resource with ID 4 from task survey failed!!!",
                                "[CCatiSocket::ProcessCommandTSKRES] Trying to get resource with ID 5 from task survey failed!!!"})
        EXPECT_TRUE(m_app->HasLine(pszLine)) << pszLine;

    // A script task answers with its application id.
    auto pScript = std::make_shared<CVBScriptTask>();
    pScript->SetId(SCRIPT);
    // The application id is the first field of each answer line, 23 here, where the survey's lines
    // have 0.
    pScript->SetApplicationId(23);
    ASSERT_TRUE(CVBScriptTask::Add(pScript, true));
    m_pSocket->Ask("TSKRES 45 3");
    EXPECT_EQ(m_pSocket->m_strSent, "TSKRES 23 45 3 5 33\rsound" "TSKRES 23 45\r");
}

TEST_F(CatiGroupsTest, WithoutAnInstalledSourceASurveysImageAndResourcesComeFromItsFolder)
{
    // Taking the source away makes the connection read from the survey's working directory
    // instead.
    CCatiSocket::SetTaskData(nullptr);
    CTempDir dir;
    const std::string strImage = "survey image";
    const std::string strLogo = "logo bytes";
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the request reads it.
    std::ofstream(dir.Dir() + "/survey.qes", std::ios::binary) << strImage;
    // The folder's name is the resource id: 3 returns as "3:" in the resource list and as the id
    // to ask for.
    std::filesystem::create_directories(dir.Dir() + "/Resources/3");
    std::ofstream(dir.Dir() + "/Resources/3/logo.png", std::ios::binary) << strLogo;
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(SURVEY);
    pSurvey->SetName(CString(u"survey"));
    pSurvey->SetWorkingDirectory(CString::FromUtf8(dir.Dir()));
    // The path is relative and is found below the working directory set in the line before.
    pSurvey->SetPath(CString(u"survey.qes"));
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    // Resources are summed with GetChecksumForMemory, while the task image carries a CRC32; the
    // two are not interchangeable in the expected lines.
    const std::string strSum = std::to_string(CStaticTools::GetChecksumForMemory(strLogo.data(), strLogo.size()));

    m_pSocket->Ask("REQTSK 40");
    EXPECT_EQ(m_pSocket->m_strSent, "UPDTSK 40 0 " + std::to_string(strImage.size()) + " " +
                                        std::to_string(CCrc32::CalcCrc32(strImage.data(), strImage.size())) + " 3:" +
                                        strSum + ";\r" + strImage);
    // There is no folder for id 4, so it is skipped and the closing line still comes. The last id
    // needs no semicolon behind it.
    m_pSocket->Ask("TSKRES 40 3;4");
    EXPECT_EQ(m_pSocket->m_strSent,
              "TSKRES 0 40 3 " + std::to_string(strLogo.size()) + " " + strSum + "\r" + strLogo + "TSKRES 0 40\r");
    auto pScript = std::make_shared<CVBScriptTask>();
    pScript->SetId(SCRIPT);
    ASSERT_TRUE(CVBScriptTask::Add(pScript, true));
    m_pSocket->Ask("REQTSK 45");
    EXPECT_EQ(m_pSocket->m_strSent, "") << "no image for a script task yet";
}

}  // namespace

}  // namespace catigroupstest
