// What a logged-on face-to-face client fetches of its surveys and sends back: the survey list that waits
// for the surveys to load, the quotas survey by survey, the interview counts and keep-incompletes flags,
// the survey files whole or in parts, the resources, the interview uploads and the messages.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/core/mainthreadmessages.h"
#include "model/groups/capigroup.h"
#include "model/messages/message.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/agents/agentmessagedelivery.h"
#include "server/configdb/qeldbthread.h"
#include "server/tests/capitestenv.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/quota.h"
#include "tevcmn/statictools.h"

namespace {

using capitest::Text;

// The surveys' run-time as the connection sees it: each survey's image, resources and stored interviews;
// the requests to load and for quotas wait until the test answers them.
class CStandInSurveys : public ICapiSurveys {
public:
    // A survey starts as loaded and without an image, so a test sets only what it needs to differ.
    struct CSurvey {
        bool bLoaded = true;
        std::vector<BYTE> arrImage;
        std::map<LONG, std::pair<std::string, std::string>> mapResources;  // id -> path, bytes
        std::map<LONG, LONG> mapCounts;                                     // agent -> interviews
    };
    // What the connection wants back once the survey is ready; Answer() returns the message and
    // lParam unchanged, as they tie the answer to the request.
    struct CRequest {
        LONG nSurveyId;
        UINT nMessage;
        LPARAM lParam;
    };
    struct CUpload {
        LONG nSurveyId, nInterviewId, nAgentId;
        bool bCompleted;
        std::vector<BYTE> arrData;
    };

    // operator[] adds a missing survey with its defaults, so one that the test never described
    // counts as loaded.
    bool IsLoaded(LONG nSurveyId) override { return m_mapSurveys[nSurveyId].bLoaded; }
    bool SetReady(LONG nSurveyId, UINT nMessage, LPARAM lParam) override
    {
        // Nothing is loaded here. Returning true only accepts the request; the outcome follows
        // when the test calls Answer().
        m_arrReady.push_back({nSurveyId, nMessage, lParam});
        return true;
    }
    void GetRevision(LONG nSurveyId, LONG& nRevisionId, COleDateTime& odtDate) override
    {
        // The revision depends on the survey, so mixed-up surveys show: survey 12 gives 52, survey
        // 15 gives 55.
        nRevisionId = 40 + nSurveyId;
        odtDate = COleDateTime(2026, 12, 1, 9, 30, 0);
    }
    // Both ids can be read from the seed: survey 12 and agent 7 give 12007.
    LONG GetAvailableSeedForCapi(LONG nSurveyId, LONG nAgentId) override { return nSurveyId * 1000 + nAgentId; }
    bool WriteTaskData(LONG nSurveyId, std::vector<BYTE>& arrImage, DWORD& dwChecksum) override
    {
        const auto it = m_mapSurveys.find(nSurveyId);
        // An empty image counts as no file, so surveys that got no image in the test fail here
        // like unknown ones.
        if (it == m_mapSurveys.end() || it->second.arrImage.empty()) return false;
        arrImage = it->second.arrImage;
        dwChecksum = CStaticTools::GetChecksumForMemory(arrImage.data(), arrImage.size());
        return true;
    }
    bool GetTaskDataChecksum(LONG nSurveyId, DWORD& dwChecksum) override
    {
        std::vector<BYTE> arrImage;
        // Goes through WriteTaskData so that the checksum in the survey list and the one sent with
        // the file come from the same bytes.
        return WriteTaskData(nSurveyId, arrImage, dwChecksum);
    }
    bool GetResourceChecksums(LONG nSurveyId, CString& strText) override
    {
        for (const auto& [nId, resource] : m_mapSurveys[nSurveyId].mapResources) {
            CString strEntry;
            // One entry is id, colon, checksum, semicolon. The checksum covers the bytes only, not
            // the path, and the map yields the entries by ascending id.
            strEntry.Format(u"%ld:%u;", nId, static_cast<unsigned>(CStaticTools::GetChecksumForMemory(
                                                   resource.second.data(), resource.second.size())));
            strText += strEntry;
        }
        return true;
    }
    bool GetResourceFile(LONG nSurveyId, LONG nResourceId, std::vector<BYTE>& arrData, CString& strPath) override
    {
        const auto& map = m_mapSurveys[nSurveyId].mapResources;
        const auto it = map.find(nResourceId);
        if (it == map.end()) return false;
        arrData.assign(it->second.second.begin(), it->second.second.end());
        strPath = Text(it->second.first);
        return true;
    }
    bool WriteInterviewFromMemory(LONG nSurveyId, LONG nInterviewId, std::vector<BYTE>& arrData, LONG nAgentId,
                                  bool bCompleted) override
    {
        // A refused upload leaves no record, so the size of m_arrUploads is the number of accepted
        // ones.
        if (m_bRefuse) return false;
        m_arrUploads.push_back({nSurveyId, nInterviewId, nAgentId, bCompleted, arrData});
        return true;
    }
    // An agent without an entry gets 0 from operator[], which is where 15:0 in the INTVWC answer
    // comes from.
    LONG GetInterviewsForAgent(LONG nSurveyId, LONG nAgentId) override { return m_mapSurveys[nSurveyId].mapCounts[nAgentId]; }
    bool PostCapiQuotaRequest(LONG nSurveyId, LONG nAgentId, const CCapiRequestCounter& pCounter) override
    {
        // The counter is kept with the request because the test must hand it back to
        // SendCapiSurveyQuota; it links the separate answers of one LSTQTA exchange.
        m_arrQuota.push_back({nSurveyId, nAgentId, pCounter});
        return true;
    }

    std::map<LONG, CSurvey> m_mapSurveys;
    std::vector<CRequest> m_arrReady;
    struct CQuotaRequest {
        LONG nSurveyId, nAgentId;
        CCapiRequestCounter pCounter;
    };
    std::vector<CQuotaRequest> m_arrQuota;
    std::vector<CUpload> m_arrUploads;
    bool m_bRefuse = false;
};

// A received line with the block behind it.
struct CSent {
    std::string strLine;
    std::string strBlock;
    // Reads one argument of the line as a property list. Arguments count from 1, and one beyond
    // the end gives an empty list, so that lookups return their defaults.
    CPropertyList List(size_t nArgument = 1) const
    {
        const std::vector<CString> arrArgs = CInterviewerClient::Arguments(Text(strLine));
        CPropertyList list;
        if (nArgument <= arrArgs.size()) list.SetString(arrArgs[nArgument - 1]);
        return list;
    }
};

// Splits what a connection sent into lines and the blocks that the protocol puts behind them.
std::vector<CSent> Split(const std::string& strSent)
{
    // Walks through the stream by position: a line up to its carriage return, then as many raw
    // bytes as that line announces. The block has to be skipped by length, since its bytes may
    // themselves contain a carriage return.
    std::vector<CSent> arrSent;
    for (size_t nPos = 0; nPos < strSent.size();) {
        const size_t nEnd = strSent.find('\r', nPos);
        // A tail without a carriage return is dropped, so an unfinished line shows up as a missing
        // entry in the tests' counts.
        if (nEnd == std::string::npos) break;
        CSent sent{strSent.substr(nPos, nEnd - nPos), std::string()};
        nPos = nEnd + 1;
        const std::vector<CString> arrArgs = CInterviewerClient::Arguments(Text(sent.strLine));
        const std::string strWord = sent.strLine.substr(0, sent.strLine.find(' '));
        LONG nLength = 0;
        // The word alone does not tell whether a block follows; the number of arguments does. A
        // bare SURUPD ends a request and "SNDMSG 2" announces a count, both without a block, while
        // "SURRES 12 3 7 logo.png" is followed by 7 bytes.
        if ((strWord == "SURUPD" || strWord == "SURPRT") && arrArgs.size() == 1)
            nLength = sent.List().GetPropertyLong(strWord == "SURUPD" ? u"FileSize" : u"PartLength", 0);
        else if (strWord == "SURRES" && arrArgs.size() == 4)
            nLength = CStaticTools::ToLong(arrArgs[2]);
        else if (strWord == "SNDMSG" && arrArgs.size() == 4)
            nLength = CStaticTools::ToLong(arrArgs[3]);
        // substr stops at the end of the data, so a block that was cut short gives a shorter
        // strBlock, and the position then lies past the end and ends the loop.
        sent.strBlock = strSent.substr(nPos, static_cast<size_t>(nLength));
        nPos += static_cast<size_t>(nLength);
        arrSent.push_back(sent);
    }
    return arrSent;
}

std::vector<std::string> Words(const std::vector<CSent>& arrSent)
{
    std::vector<std::string> arrWords;
    for (const CSent& sent : arrSent) arrWords.push_back(sent.strLine.substr(0, sent.strLine.find(' ')));
    return arrWords;
}

std::vector<BYTE> Bytes(size_t nSize)
{
    std::vector<BYTE> arr(nSize);
    for (size_t i = 0; i < nSize; ++i) arr[i] = static_cast<BYTE>(i * 7 + i / 251);
    // Multiplying by 7 makes neighbouring bytes differ, and the i / 251 term breaks the repetition
    // after 256 bytes, so a part taken from a wrong offset is noticed. The pattern also contains
    // carriage returns: byte 75 is 525 modulo 256, which is 13.
    return arr;
}

class CapiSurveysTest : public capitest::CCapiTest {
protected:
    void SetUp() override
    {
        capitest::CCapiTest::SetUp();
        ICapiSurveys::Install(&m_surveys);
        AddSurvey(12, u"Alpha", true);
        AddSurvey(15, u"Beta", false);
        AddSurvey(20, u"Gamma", false);
        m_surveys.m_mapSurveys[12].arrImage = Bytes(1000);
        m_surveys.m_mapSurveys[12].mapResources[3] = {"/surveys/alpha/Resources/3/logo.png", "picture"};
        m_pSocket = std::make_shared<capitest::CRecordingCapiSocket>();
        // The tests start with agent 7 logged on under build 6000; a test that needs another build
        // logs on again over the same socket.
        ASSERT_EQ(m_pSocket->Ask("CHKPWD ann secret 6000 0"), "CHKPWD 0 7\r");
    }
    void TearDown() override
    {
        // The socket goes first, while the surveys it may call are still installed; the pointer is
        // then cleared because m_surveys dies with the fixture.
        m_pSocket.reset();
        ICapiSurveys::Install(nullptr);
        CCapiGroup::EraseAll();
        CSurveyTask::EraseAll(false);
        capitest::CCapiTest::TearDown();
    }
    static void AddSurvey(LONG nId, const char16_t* pszName, bool bKeepIncompletes)
    {
        auto pSurvey = std::make_shared<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(CString(pszName));
        pSurvey->SetKeepIncompletes(bKeepIncompletes);
        ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    }
    static void AddGroup(LONG nId, LONG nSurveyId, LONG nAgentId, bool bActive)
    {
        auto pGroup = std::make_shared<CCapiGroup>();
        pGroup->SetId(nId);
        pGroup->SetName(Text("group " + std::to_string(nId)));
        pGroup->SetSurveyId(nSurveyId);
        auto pMembership = std::make_shared<CCapiMembership>();
        // Ten times the group's id keeps the membership ids distinct, also for survey 12, where
        // agent 7 belongs to two groups.
        pMembership->SetId(nId * 10);
        pMembership->SetAgentId(nAgentId);
        pMembership->SetActive(bActive);
        pGroup->AddMembership(pMembership);
        ASSERT_TRUE(CCapiGroup::Add(pGroup, true));
    }
    // Agent 7 works on 12 (twice: groups 1 and 3), 15 (group 2); not on 20 (inactive).
    void AddGroups()
    {
        AddGroup(1, 12, 7, true);
        AddGroup(2, 15, 7, true);
        AddGroup(3, 12, 7, true);
        AddGroup(4, 20, 7, false);
    }
    // The main thread's answer to one load request.
    void Answer(const CStandInSurveys::CRequest& request, bool bReady)
    {
        // The second argument carries the outcome, 1 for ready and 0 for failed; the message
        // decides whether the survey list or the quotas go on.
        m_app->OnThreadMessage(request.nMessage, bReady ? 1 : 0, request.lParam);
    }
    std::vector<CSent> Sent() const { return Split(m_pSocket->m_strSent); }

    CStandInSurveys m_surveys;
    std::shared_ptr<capitest::CRecordingCapiSocket> m_pSocket;
};

TEST_F(CapiSurveysTest, WithoutGroupsTheListsAreEmptyAndTheCountsUnanswered)
{
    EXPECT_EQ(m_pSocket->Ask("LSTSUR"), "LSTSUR\r");
    EXPECT_EQ(m_pSocket->Ask("LSTQTA"), "LSTQTA\r");
    EXPECT_EQ(m_pSocket->Ask("INTVWC"), "");
}

TEST_F(CapiSurveysTest, TheSurveyListWaitsForItsSurveysAndDescribesEachOfThem)
{
    AddGroups();
    // Only survey 12 gets a quota, with an allocation of its own for agent 7. The list must
    // therefore show a Quota entry for Alpha and none for Beta.
    auto pQuota = std::make_shared<CQuotaQel>(12);
    pQuota->SetCompletedCount(4);
    auto pAllocation = std::make_shared<CQuotaAllocation>();
    pAllocation->SetMaximumTargetCount(9);
    pQuota->SetAllocationForFexaAgent(7, pAllocation);
    CSurveyTask::GetObject(12)->SetQuota(pQuota);
    m_surveys.m_mapSurveys[15].bLoaded = false;

    // Survey 12 is loaded already, but one survey that is not holds back the whole list rather
    // than its own entry.
    EXPECT_EQ(m_pSocket->Ask("LSTSUR"), "") << "survey 15 is loaded first";
    ASSERT_EQ(m_surveys.m_arrReady.size(), 1u);
    EXPECT_EQ(m_surveys.m_arrReady[0].nSurveyId, 15);
    EXPECT_EQ(m_surveys.m_arrReady[0].nMessage, WM_MAIN_CAPI_SURVEY_LIST);
    m_surveys.m_mapSurveys[15].bLoaded = true;
    m_pSocket->m_strSent.clear();
    Answer(m_surveys.m_arrReady[0], true);

    const std::vector<CSent> arrSent = Sent();
    ASSERT_EQ(arrSent.size(), 1u);
    const std::vector<CString> arrArgs = CInterviewerClient::Arguments(Text(arrSent[0].strLine));
    // Groups 1, 2 and 3 give surveys 12, 15 and 12. Survey 20 is missing because the agent's
    // membership in group 4 is inactive.
    ASSERT_EQ(arrArgs.size(), 3u) << "in group order, a survey of two groups twice";
    CPropertyList alpha, beta;
    alpha.SetString(arrArgs[0]);
    beta.SetString(arrArgs[1]);
    // The repeated entry is equal in full, its GroupId included: it names group 1, the survey's
    // first group, and not group 3.
    EXPECT_EQ(arrArgs[2], arrArgs[0]);
    EXPECT_EQ(alpha.GetPropertyLong(u"GroupId", 0), 1);
    EXPECT_EQ(beta.GetPropertyLong(u"GroupId", 0), 2);
    EXPECT_EQ(alpha.GetPropertyLong(u"SurveyId", 0), 12);
    EXPECT_EQ(alpha.GetPropertyString(u"FileName", CString()), CString(u"Alpha"));
    EXPECT_EQ(alpha.GetPropertyLong(u"RevisionId", 0), 52);
    EXPECT_EQ(alpha.GetPropertyLong(u"Seed", 0), 12007);
    const std::vector<BYTE>& arrImage = m_surveys.m_mapSurveys[12].arrImage;
    // Compared as text because the checksum is an unsigned 32-bit number, which may not fit the
    // signed LONG of GetPropertyLong.
    EXPECT_EQ(alpha.GetPropertyString(u"Checksum", CString()),
              CStaticTools::ToString(static_cast<uint32_t>(CStaticTools::GetChecksumForMemory(arrImage.data(), arrImage.size()))));
    CString strResources;
    strResources.Format(u"3:%u;", static_cast<unsigned>(CStaticTools::GetChecksumForMemory("picture", 7)));
    EXPECT_EQ(alpha.GetPropertyString(u"Resources", CString()), strResources);
    const CString strQuota = alpha.GetPropertyString(u"Quota", CString());
    // Find returns the position, so 0 means that the text starts with this element; the checks
    // below accept any position but -1.
    EXPECT_EQ(strQuota.Find(u"<Quota AllocationType=\"1\" AgentId=\"7\""), 0) << strQuota.ToUtf8();
    EXPECT_GE(strQuota.Find(u"<Allocation"), 0) << "the agent's own allocation";
    EXPECT_GE(strQuota.Find(u"MaximumTargetCount=\"9\""), 0);
    EXPECT_FALSE(beta.HasProperty(u"Quota")) << "no quota, no entry";

    // A survey that could not be made ready is left out.
    m_surveys.m_arrReady.clear();
    m_surveys.m_mapSurveys[15].bLoaded = false;
    m_pSocket->Ask("LSTSUR");
    ASSERT_EQ(m_surveys.m_arrReady.size(), 1u);
    m_pSocket->m_strSent.clear();
    // The failed load still releases the list. Survey 15 is left out and the two entries of survey
    // 12 remain.
    Answer(m_surveys.m_arrReady[0], false);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(CInterviewerClient::Arguments(Text(Sent()[0].strLine)).size(), 2u);
}

TEST_F(CapiSurveysTest, QuotasComeSurveyBySurveyAndLSTQTAEndsTheExchange)
{
    AddGroups();
    m_surveys.m_mapSurveys[15].bLoaded = false;
    EXPECT_EQ(m_pSocket->Ask("LSTQTA"), "");
    // Three answers are now outstanding: two quota requests for the loaded survey 12 and one load
    // request for survey 15.
    ASSERT_EQ(m_surveys.m_arrQuota.size(), 2u) << "survey 12, once per group, from its own thread";
    ASSERT_EQ(m_surveys.m_arrReady.size(), 1u);
    EXPECT_EQ(m_surveys.m_arrReady[0].nMessage, WM_MAIN_LIST_QUOTA_BROADCAST);
    m_surveys.m_mapSurveys[15].bLoaded = true;
    // The surveys answer in any order; the last answer ends the exchange.
    m_app->SendCapiSurveyQuota(12, 7, m_surveys.m_arrQuota[0].pCounter);
    // Survey 15 answers between the two of survey 12, which is why its line is expected as the
    // second one below.
    Answer(m_surveys.m_arrReady[0], true);
    m_app->SendCapiSurveyQuota(12, 7, m_surveys.m_arrQuota[1].pCounter);
    // One SURQTA for each of the three groups; LSTQTA may follow only when the third answer is in.
    EXPECT_EQ(Words(Sent()), (std::vector<std::string>{"SURQTA", "SURQTA", "SURQTA", "LSTQTA"}));
    EXPECT_EQ(Sent()[1].strLine, "SURQTA 15 \b") << "no quota: an empty text";

    // A survey that cannot be made ready sends no quota but still counts.
    m_surveys.m_arrQuota.clear();
    m_surveys.m_arrReady.clear();
    m_surveys.m_mapSurveys[15].bLoaded = false;
    m_pSocket->Ask("LSTQTA");
    // The failure uses up one of the three answers without sending a line, so LSTQTA comes after
    // only two SURQTA. If it were not counted, the client would wait for the end without getting
    // it.
    Answer(m_surveys.m_arrReady[0], false);
    for (const auto& request : m_surveys.m_arrQuota) m_app->SendCapiSurveyQuota(12, 7, request.pCounter);
    EXPECT_EQ(Words(Sent()), (std::vector<std::string>{"SURQTA", "SURQTA", "LSTQTA"}));
}

TEST_F(CapiSurveysTest, CountsAndKeepIncompletesFlags)
{
    AddGroups();
    m_surveys.m_mapSurveys[12].mapCounts[7] = 3;
    // One pair for each group in group order, so survey 12 is listed twice, as in the survey list.
    EXPECT_EQ(m_pSocket->Ask("INTVWC"), "INTVWC 12:3 15:0 12:3 \r");
    // The answer has two arguments: first the surveys that keep incompletes, here 12, then those
    // that do not, here 15.
    EXPECT_EQ(m_pSocket->Ask("SURINC 12;15;99"), "SURINC 12; 15;\r") << "an unknown survey is left out";
    // Both lists are empty, and a backspace holds the place of each, so that the answer still has
    // two arguments.
    EXPECT_EQ(m_pSocket->Ask("SURINC \b"), "SURINC \b \b\r");
}

TEST_F(CapiSurveysTest, SurveyFilesGoWholeOrInPartsByTheirSizeAndTheClientsBuild)
{
    AddGroups();
    // The cases sit on the limits: a file is split from 500000 bytes on and only for builds from
    // 5130 on. 800000 bytes fill two parts exactly without an empty third one, and 800001 leaves a
    // last part of a single byte.
    struct {
        size_t nSize;
        LONG nBuild;
        std::vector<int> arrParts;  // empty: whole
    } cases[] = {
        {499999, 6000, {}},
        {500000, 6000, {400000, 100000}},
        {500000, 5129, {}},
        {800000, 5130, {400000, 400000}},
        {800001, 5130, {400000, 400000, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSize) + " bytes, build " + std::to_string(c.nBuild));
        m_surveys.m_mapSurveys[12].arrImage = Bytes(c.nSize);
        const std::vector<BYTE>& arrImage = m_surveys.m_mapSurveys[12].arrImage;
        const DWORD dwChecksum = CStaticTools::GetChecksumForMemory(arrImage.data(), arrImage.size());
        // A second logon over the same socket replaces the build number, which decides whether
        // this client is sent parts.
        m_pSocket->Ask("CHKPWD ann secret " + std::to_string(c.nBuild) + " 0");
        m_pSocket->Ask("SURUPD 2 12");
        const std::vector<CSent> arrSent = Sent();
        const std::string strImage(arrImage.begin(), arrImage.end());
        if (c.arrParts.empty()) {
            ASSERT_EQ(Words(arrSent), std::vector<std::string>{"SURUPD"}) << "mode 2 has no closing line";
            EXPECT_EQ(arrSent[0].strBlock, strImage);
            const CPropertyList header = arrSent[0].List();
            EXPECT_EQ(header.GetPropertyLong(u"FileSize", 0), static_cast<LONG>(c.nSize));
            EXPECT_EQ(header.GetPropertyString(u"Checksum", CString()), CStaticTools::ToString(static_cast<uint32_t>(dwChecksum)));
            // Survey 12 is in groups 1 and 3; the file is sent once and names the first of them.
            EXPECT_EQ(header.GetPropertyLong(u"GroupId", 0), 1);
            EXPECT_EQ(header.GetPropertyLong(u"Seed", 0), 12007);
            EXPECT_FALSE(header.HasProperty(u"PartCount"));
            continue;
        }
        // One entry more than there are parts, for the SURJPT line that closes them.
        ASSERT_EQ(arrSent.size(), c.arrParts.size() + 1);
        std::string strJoined;
        for (size_t n = 0; n < c.arrParts.size(); ++n) {
            const CPropertyList part = arrSent[n].List();
            EXPECT_EQ(Words({arrSent[n]})[0], "SURPRT");
            // Parts count from 0, so the default is -1: with 0, a missing PartNo would pass for
            // the first part.
            EXPECT_EQ(part.GetPropertyLong(u"PartNo", -1), static_cast<LONG>(n));
            EXPECT_EQ(part.GetPropertyLong(u"PartLength", -1), c.arrParts[n]);
            // PartSize is the nominal size and stays 400000 in the shorter last part too;
            // PartLength gives the real one. For 500000 bytes, part 1 has the length 100000.
            EXPECT_EQ(part.GetPropertyLong(u"PartSize", -1), 400000);
            EXPECT_EQ(part.GetPropertyString(u"PartChecksum", CString()),
                      CStaticTools::ToString(static_cast<uint32_t>(
                          CStaticTools::GetChecksumForMemory(arrSent[n].strBlock.data(), arrSent[n].strBlock.size()))));
            strJoined += arrSent[n].strBlock;
        }
        EXPECT_EQ(strJoined, strImage);
        const CPropertyList end = arrSent.back().List();
        EXPECT_EQ(Words({arrSent.back()})[0], "SURJPT");
        EXPECT_EQ(end.GetPropertyLong(u"PartCount", 0), static_cast<LONG>(c.arrParts.size()));
        // This checksum covers the whole file, unlike PartChecksum, so it can be compared with the
        // joined parts.
        EXPECT_EQ(end.GetPropertyString(u"Checksum", CString()), CStaticTools::ToString(static_cast<uint32_t>(dwChecksum)));
    }
}

TEST_F(CapiSurveysTest, RequestsOfSurveyFilesByModeAndParts)
{
    AddGroups();
    // Survey 20 gets an image, so that its missing group is the only reason left for not sending
    // it.
    m_surveys.m_mapSurveys[20].arrImage = Bytes(10);
    CSurveyTask::GetObject(20);
    CCapiGroup::Erase(4);  // survey 20 now belongs to no CAPI group
    // Survey 20 is asked for first and passed over; the request goes on to survey 12 and then
    // sends the bare closing line.
    m_pSocket->Ask("SURUPD 0 20 12");
    EXPECT_EQ(Words(Sent()), (std::vector<std::string>{"SURUPD", "SURUPD"}));
    EXPECT_EQ(Sent().back().strLine, "SURUPD") << "the end of a mode-0 request";
    EXPECT_EQ(Sent()[0].List().GetPropertyLong(u"SurveyId", 0), 12);
    EXPECT_EQ(m_pSocket->Ask("SURUPD 1 12"), "") << "mode 1 sends nothing";
    // Even when no file can be sent, a mode-0 request gets its closing line.
    EXPECT_EQ(m_pSocket->Ask("SURUPD 0 99"), "SURUPD\r");

    m_surveys.m_mapSurveys[12].arrImage = Bytes(800001);
    // 800001 bytes make the parts 0, 1 and 2. Part 7 is ignored and the repeated 1 is sent once,
    // while SURJPT still reports all three parts of the file.
    m_pSocket->Ask("SURPRT 12 7;1;1");
    ASSERT_EQ(Words(Sent()), (std::vector<std::string>{"SURPRT", "SURJPT"})) << "part 7 does not exist; 1 once";
    EXPECT_EQ(Sent()[0].List().GetPropertyLong(u"PartNo", -1), 1);
    EXPECT_EQ(Sent()[1].List().GetPropertyLong(u"PartCount", 0), 3);
    // 10 bytes are far below the 500000 at which SURUPD starts to split, yet a request by part
    // number is answered with part 0.
    m_surveys.m_mapSurveys[12].arrImage = Bytes(10);
    m_pSocket->Ask("SURPRT 12 0");
    EXPECT_EQ(Words(Sent()), (std::vector<std::string>{"SURPRT", "SURJPT"})) << "in parts whatever the size";
}

TEST_F(CapiSurveysTest, ResourcesAreSentOneByOne)
{
    AddGroup(1, 12, 7, true);
    EXPECT_EQ(m_pSocket->Ask("SURRES"), "SURRES\r");
    m_pSocket->Ask("SURRES 12 3 4");
    const std::vector<CSent> arrSent = Sent();
    ASSERT_EQ(arrSent.size(), 1u) << "resource 4 is unknown";
    // The fields are survey, resource, length of the block in bytes and file name; the name goes
    // without the folders of the server's path.
    EXPECT_EQ(arrSent[0].strLine, "SURRES 12 3 7 logo.png");
    EXPECT_EQ(arrSent[0].strBlock, "picture");
    EXPECT_EQ(m_pSocket->Ask("SURRES 12"), "");
    EXPECT_EQ(m_pSocket->Ask("SURRES 99 3"), "");
    EXPECT_TRUE(m_app->HasLine("[CCapiSocket::ProcessCommandSURRES] Trying to get a Survey with wrong ID (99) !!!"));
}

TEST_F(CapiSurveysTest, InterviewsAreAcknowledgedOnceTheirWholeBlockHasArrived)
{
    AddGroup(1, 12, 7, true);
    const std::string strData = "interview data";
    const DWORD dwChecksum = CStaticTools::GetChecksumForMemory(strData.data(), strData.size());
    // The fields are survey 12, interview 5, completed 1, the length 14 and the checksum of the
    // block that follows.
    const std::string strLine =
        "SNDINT 12 5 1 " + std::to_string(strData.size()) + " " + std::to_string(dwChecksum) + "\r";
    m_pSocket->m_strSent.clear();
    // Feed passes the bytes on as they are, so the block can be cut in the middle, as a network
    // may deliver it.
    m_pSocket->Feed(strLine + strData.substr(0, 5));
    EXPECT_EQ(m_pSocket->m_strSent, "") << "half a block: no answer yet";
    m_pSocket->Feed(strData.substr(5) + "RQREST\r");
    EXPECT_EQ(m_pSocket->m_strSent, "SNDINT 12 5 1\rUPDRST 1 0 1\r") << "the command behind the block is read";
    ASSERT_EQ(m_surveys.m_arrUploads.size(), 1u);
    const CStandInSurveys::CUpload& upload = m_surveys.m_arrUploads[0];
    EXPECT_EQ(upload.nAgentId, 7);
    EXPECT_TRUE(upload.bCompleted);
    // The block is stored with two zero bytes added behind the 14 that were sent.
    EXPECT_EQ(std::string(upload.arrData.begin(), upload.arrData.end()), strData + std::string(2, '\0'));

    m_pSocket->m_strSent.clear();
    // The checksum 1 is wrong, but the announced 14 bytes must still be taken off the stream;
    // otherwise RQREST would not be read as a command of its own.
    m_pSocket->Feed("SNDINT 12 6 0 " + std::to_string(strData.size()) + " 1\r" + strData + "RQREST\r");
    EXPECT_EQ(m_pSocket->m_strSent, "SNDINT 12 6 0\rUPDRST 1 0 1\r") << "a wrong checksum stores nothing";
    EXPECT_TRUE(m_app->HasLine("Unable to process interview data for survey 12, interview 6: Invalid checksum"));
    EXPECT_EQ(m_pSocket->Ask("SNDINT 99 6 0 " + std::to_string(strData.size()) + " " + std::to_string(dwChecksum) + "\r" + strData),
              "SNDINT 99 6 0\r") << "an unknown survey";
    m_surveys.m_bRefuse = true;
    EXPECT_EQ(m_pSocket->Ask("SNDINT 12 7 0 0 0"), "SNDINT 12 7 0\r") << "refused by the survey; no block to wait for";
    EXPECT_EQ(m_surveys.m_arrUploads.size(), 1u);
}

class CapiMessagesTest : public CapiSurveysTest {
protected:
    // A message with one attachment of the given bytes, as its text form and the block behind it.
    static CString MessageText(const std::string& strAttachment, LONG nRecipient = -1)
    {
        CMessage message;
        message.SetText(CString(u"see the plan"));
        message.SetSubject(CString(u"plan"));
        // By default the message lists no recipient, so the one named in the SNDMSG command has to
        // be used.
        if (nRecipient > 0) message.AddRecipient(nRecipient);
        if (!strAttachment.empty()) {
            auto* pFile = new CMemFile;
            pFile->Write(strAttachment.data(), static_cast<UINT>(strAttachment.size()));
            message.AddAttachment(pFile, CString(u"plan.txt"));
        }
        return message.GetPropertyListString(true);
    }
};

TEST_F(CapiMessagesTest, SupervisorsListedAreThoseWhoMayManageTheInterviewer)
{
    AddProfile(13, {4}, false, false, false);
    auto pAll = std::make_shared<CRestriction>(*CRestriction::GetObject(PROFILE_SUPERVISOR));
    // The rights are changed on a copy, which Replace then puts into the registry, so the
    // registered profile is not altered in place.
    pAll->GetManagement().SetOptionSettings(CRestrictionObjectSettings::OPTION_VIEW, 2, true, true, CList<LONG, LONG>());
    ASSERT_TRUE(CRestriction::Replace(CRestriction::GetObject(PROFILE_SUPERVISOR), pAll));
    AddInterviewer(20, u"sue", u"x", PROFILE_SUPERVISOR);
    AddInterviewer(21, u"tom", u"x", 13);  // supervision, but no rights over agents
    AddInterviewer(22, u"una", u"x", PROFILE_CATI_ONLY);
    // Only sue is listed, as id, semicolon and name with a vertical tab behind. Tom's profile
    // gives no rights over agents and una's is no supervisor's.
    EXPECT_EQ(m_pSocket->Ask("LSTSUP"), "LSTSUP 20;sue\v\r");
}

TEST_F(CapiMessagesTest, MessagesReachAConnectedRecipientWithTheirAttachments)
{
    AddInterviewer(3, u"dee", u"x", PROFILE_CAPI);
    auto pRecipient = std::make_shared<capitest::CRecordingCapiSocket>();
    ASSERT_EQ(pRecipient->Ask("CHKPWD dee x 6000 0"), "CHKPWD 0 3\r");
    // Removes the logon answer, so that what is split below holds only the delivered message.
    pRecipient->m_strSent.clear();
    const std::string strAttachment = "attached bytes";
    const CString strText = MessageText(strAttachment);
    // The message text contains spaces and has to be encoded to travel as one argument. After it
    // come recipient 3 and the block length 14, then the attachment's bytes behind the carriage
    // return.
    EXPECT_EQ(m_pSocket->Ask("SNDMSG " + m_pSocket->EncodeParameter(strText).ToUtf8() + " 3 " +
                             std::to_string(strAttachment.size()) + "\r" + strAttachment),
              "") << "no answer to the sender";
    const std::vector<CSent> arrSent = Split(pRecipient->m_strSent);
    ASSERT_EQ(arrSent.size(), 1u) << pRecipient->m_strSent;
    const std::vector<CString> arrArgs = CInterviewerClient::Arguments(Text(arrSent[0].strLine));
    ASSERT_EQ(arrArgs.size(), 4u);
    EXPECT_EQ(arrArgs[0], CString(u"-1")) << "delivered while connected";
    EXPECT_EQ(arrArgs[1], CString(u"ann")) << "the sender is the connection's agent";
    CMessage received;
    ASSERT_TRUE(received.SetFromPropertyListString(arrArgs[2], true));
    EXPECT_EQ(received.GetText(), CString(u"see the plan"));
    // The sent text named no sender; the server fills in agent 7 from the connection.
    EXPECT_EQ(received.GetSenderId(), 7);
    EXPECT_EQ(arrArgs[3], Text(std::to_string(strAttachment.size())));
    EXPECT_EQ(arrSent[0].strBlock, strAttachment);

    // Without attachments the message goes at once.
    pRecipient->m_strSent.clear();
    // Recipient 0 in the command leaves the choice to the message's own list, which holds agent 3;
    // length 0 means that there is no block to wait for.
    m_pSocket->Ask("SNDMSG " + m_pSocket->EncodeParameter(MessageText(std::string(), 3)).ToUtf8() + " 0 0");
    EXPECT_EQ(Split(pRecipient->m_strSent).size(), 1u) << "to the recipient the message lists";
}

TEST_F(CapiMessagesTest, StoredMessagesAreNumberedBetweenTheirCountAndTheEnd)
{
    const std::shared_ptr<CAgentMessageDelivery> pDelivery = MakeAgentMessageDelivery();
    EXPECT_TRUE(pDelivery->HasCapiSocket(7));
    EXPECT_FALSE(pDelivery->HasCapiSocket(8));
    CMessage message;
    // No agent 555 is registered, so the name in the line has to be a substitute.
    message.SetSenderId(555);
    message.SetText(CString(u"hello"));
    m_pSocket->m_strSent.clear();
    // The caller frames the messages itself: a line with the count 2, the messages numbered 1 and
    // 2, then a bare SNDMSG as the end, four lines together.
    pDelivery->SendCapiLine(7, CString(u"SNDMSG 2\r"));
    pDelivery->SendMessageToCapi(7, message, 1);
    pDelivery->SendMessageToCapi(7, message, 2);
    pDelivery->SendCapiLine(7, CString(u"SNDMSG\r"));
    const std::vector<CSent> arrSent = Split(m_pSocket->m_strSent);
    ASSERT_EQ(arrSent.size(), 4u);
    EXPECT_EQ(arrSent[0].strLine, "SNDMSG 2");
    EXPECT_EQ(arrSent[1].strLine.rfind("SNDMSG 1 Unknown ", 0), 0u) << "a sender the registry lacks";
    EXPECT_EQ(arrSent[2].strLine.rfind("SNDMSG 2 ", 0), 0u);
    EXPECT_EQ(arrSent[3].strLine, "SNDMSG");
}

}  // namespace
