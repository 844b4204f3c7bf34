// The lines other parts of the server send to a supervisor's console through the supervisor's agent: exact
// bytes, the connection each one takes, escaping, blocks with their size and checksum, and the answers
// without console or hub.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "model/alarms/alarmoptionbase.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/outboundgroupsharedstate.h"
#include "model/quota/quotaqel.h"
#include "model/rights/skill.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "model/messages/message.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "server/agents/consolesenders.h"
#include "server/tests/agenttestenv.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/quota.h"
#include "tevcmn/statictools.h"
#include "testsupport/assertcount.h"
#include "testsupport/logcapture.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace consolesenderstest {

using namespace agenttest;

namespace {

class ConsoleSendersTest : public CAgentTest {
protected:
    void SetUp() override
    {
        CAgentTest::SetUp();
        m_pAgent = AddAgent(7);
        m_pConsole = ConnectSupervisor(*m_pAgent);
    }
    // Skills sit in a static registry, so they are emptied here before the base class tidies up.
    void TearDown() override
    {
        CSkill::EraseAll();
        CAgentTest::TearDown();
    }
    // Until this is called the agent has a console connection alone. Afterwards bulk blocks are
    // expected on the returned object's stream, so tests call it midway to see both routes.
    std::shared_ptr<CStandInSupervisorData> ConnectData()
    {
        auto pData = std::make_shared<CStandInSupervisorData>();
        m_pAgent->GetSockets()->SetSupervisorDataConnection(pData);
        return pData;
    }
    // Uses the sockets' own encoder. The expectations therefore state which fields are escaped,
    // not what the escaping looks like.
    static std::string Escaped(const CString& strText) { return CAsyncSocketEx::EncodeParameter(strText).ToUtf8(); }
    // Built from the range of bytes, so zero bytes inside a block are kept.
    static std::string Bytes(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

    std::shared_ptr<const CAgent> m_pAgent;
    std::shared_ptr<CStandInSupervisor> m_pConsole;
};

using CSender = std::function<bool(const CAgent&)>;
// The expected line is held without its closing carriage return, which the loop adds; a text that
// needs a trailing blank shows it here.
struct CLineCase {
    std::string strLine;
    CSender send;
};

const CString TEXT(u"a b");  // a blank, which escaping changes

}  // namespace

// One line per sender, on the console, texts escaped unless the line carries them as they are.
TEST_F(ConsoleSendersTest, EachSenderWritesItsLine)
{
    using namespace serveragent;
    const std::string e = Escaped(TEXT);
    // Some rows hold a rule of their own. ~0ULL must print as 18446744073709551615, so that id is
    // unsigned and 64 bits wide, and 5000000000 checks that a report's value is not cut to 32
    // bits. The texts x and y are joined with a blank after each and escaped as one field. A last
    // argument of -1 in the listen-in results goes out as 0. NOREST gives the name of agent 7,
    // ann, and falls back to QEL/Administrator for id 99, which is not registered.
    const std::vector<CLineCase> cases = {
        {std::string("STALST 4 ") + e, [](const CAgent& a) { return SendListState(a, 4, TEXT); }},
        {std::string("UPDLSI 4 ") + e, [](const CAgent& a) { return SendListInfo(a, 4, TEXT); }},
        {std::string("SLAVAL 9 ") + e, [](const CAgent& a) { return SendSlaValues(a, 9, TEXT); }},
        {"UPDIGE 3 1 2", [](const CAgent& a) { return SendInboundGroupEvent(a, 3, 1, 2); }},
        {"ERPERM a b", [](const CAgent& a) { return SendPermissionError(a, TEXT); }},
        {std::string("RQLOCK 0 5 ") + e, [](const CAgent& a) { return SendLockRequestResult(a, 5, TEXT); }},
        {std::string("CHKLGF 0 -1 ") + e, [](const CAgent& a) { return SendMailingCheck(a, 0, -1, TEXT); }},
        {"UPDNCS 18446744073709551615 2 2 " + Escaped(CString(u"x y ")),
         [](const CAgent& a) { return SendNextCallStats(a, ~0ULL, 2, {CString(u"x"), CString(u"y")}); }},
        {std::string("CALDET ") + e, [](const CAgent& a) { return SendCallDetails(a, TEXT); }},
        {std::string("RQCRFD 12 3 ") + e, [](const CAgent& a) { return SendCallRecordingFile(a, 12, 3, TEXT); }},
        {"QTALRQ 2 -1 2026-03-04T05:06:07",
         [](const CAgent& a) { return SendQuotaListRequest(a, 2, -1, COleDateTime(2026, 3, 4, 5, 6, 7)); }},
        {std::string("QTALNE 1 1 3 ") + e, [](const CAgent& a) { return SendQuotaListEntry(a, 1, true, 3, TEXT); }},
        {std::string("QTALNT 1 2 ") + e, [](const CAgent& a) { return SendQuotaListNote(a, 1, 2, TEXT); }},
        {"LISPAR a b c d", [](const CAgent& a) {
             return SendListenInParameters(a, CString(u"a"), CString(u"b"), CString(u"c"), CString(u"d"));
         }},
        {"LISPRI a b c d", [](const CAgent& a) {
             return SendListenInPrivate(a, CString(u"a"), CString(u"b"), CString(u"c"), CString(u"d"));
         }},
        {"LISSTO a b a b", [](const CAgent& a) { return SendListenInStop(a, CString(u"a"), CString(u"b"), TEXT); }},
        {"LISINR 1 22 5 0", [](const CAgent& a) { return SendListenInResult(a, 1, 22, 5, -1); }},
        {"LISAGR 1 22 5 0", [](const CAgent& a) { return SendListenInAgentResult(a, 1, 22, 5, -1); }},
        {"RECERR 2 3 4", [](const CAgent& a) { return SendRecordingError(a, 2, 3, 4); }},
        {"RECRES 6 ", [](const CAgent& a) { return SendRecordingResult(a, 6); }},
        {"STAMSG 8 1", [](const CAgent& a) { return SendMessageState(a, 8, true); }},
        {"MSGUPD 8 9 0", [](const CAgent& a) { return SendMessageUpdate(a, 8, 9, false); }},
        // b, c, the flag, a, then r before q.
        {"SNDMAI 2 3 1 1 r q", [](const CAgent& a) {
             return SendTestMailResult(a, 1, 2, 3, CString(u"q"), true, CString(u"r"));
         }},
        {"REPRUN 4 0 q r", [](const CAgent& a) { return SendReportRunResult(a, 4, CString(u"q"), CString(u"r")); }},
        {"REPMON 1 4 5000000000 6 q",
         [](const CAgent& a) { return SendReportMonitorEntry(a, 4, 5000000000LL, 6, CString(u"q")); }},
        {"REPFUP 4", [](const CAgent& a) { return SendReportFollowUp(a, 4); }},
        {std::string("REPCHF 4 ") + e, [](const CAgent& a) { return SendReportChangeFile(a, 4, TEXT); }},
        {"TSKPCK 5 1 q r", [](const CAgent& a) { return SendTaskPackageResult(a, 5, true, CString(u"q"), CString(u"r")); }},
        {"PCKTSK q 0 r", [](const CAgent& a) { return SendPackageImportResult(a, CString(u"q"), false, CString(u"r")); }},
        {std::string("EXPTSK 5 ") + e, [](const CAgent& a) { return SendTaskExportResult(a, 5, TEXT); }},
        {std::string("IMPTSK 5 ") + e, [](const CAgent& a) { return SendTaskImportResult(a, 5, TEXT); }},
        {"LSTEXP 6 1 q r", [](const CAgent& a) { return SendListExportResult(a, 6, 1, CString(u"q"), CString(u"r")); }},
        {"RELSUR 5", [](const CAgent& a) { return SendSurveyRelease(a, 5); }},
        {std::string("WEBINT 3 6000000000 ") + e, [](const CAgent& a) { return SendWebInterview(a, 3, 6000000000LL, TEXT); }},
        {"WEBEND 3 4", [](const CAgent& a) { return SendWebInterviewEnd(a, 3, 4); }},
        {std::string("WPCONF 3 ") + e, [](const CAgent& a) { return SendWebPanelConfig(a, 3, TEXT); }},
        {std::string("WPSLST 3 ") + e, [](const CAgent& a) { return SendWebPanelList(a, 3, TEXT); }},
        {std::string("WPADDS 3 4 5 ") + e, [](const CAgent& a) { return SendWebPanelAdd(a, 3, 4, 5, TEXT); }},
        {std::string("WPCSID 3 4 5 ") + e, [](const CAgent& a) { return SendWebPanelChangeId(a, 3, 4, 5, TEXT); }},
        {std::string("WPREMS 3 4 5 ") + e, [](const CAgent& a) { return SendWebPanelRemove(a, 3, 4, 5, TEXT); }},
        // The flag goes before c.
        {std::string("WPSONF 3 4 1 5 ") + e, [](const CAgent& a) { return SendWebPanelSwitch(a, 3, 4, 5, true, TEXT); }},
        {std::string("SURUNC 5 1 ") + e, [](const CAgent& a) { return SendSurveyUnlock(a, 5, 1, TEXT); }},
        {"UPDSMO 5 a b", [](const CAgent& a) { return SendSurveyMonitorData(a, 5, TEXT); }},
        {"CALINF 1 a b\rCALINF 2", [](const CAgent& a) {
             // These texts bring their own carriage returns and are sent one after the other as
             // they stand. The expected line leaves out the last one because the loop appends it.
             return SendTextLines(a, {CString(u"CALINF 1 a b\r"), CString(u"CALINF 2\r")});
         }},
        {"NOREST ann", [](const CAgent& a) { return SendNoRights(a, 7); }},
        {"NOREST QEL/Administrator", [](const CAgent& a) { return SendNoRights(a, 99); }},
    };
    for (const CLineCase& c : cases) {
        SCOPED_TRACE(c.strLine);
        // All rows share one console, so each looks at just the bytes after this point.
        const size_t nBefore = m_pConsole->Stream().size();
        EXPECT_TRUE(c.send(*m_pAgent));
        // Comparing the whole remainder also catches surplus bytes, such as a second line or a
        // doubled carriage return.
        EXPECT_EQ(c.strLine + "\r", m_pConsole->Stream().substr(nBefore));
    }
}

TEST_F(ConsoleSendersTest, BulkDataTakesTheDataChannelOnceThereIsOne)
{
    // A block is announced by its size and checksum at the end of the line. The bytes follow the
    // carriage return directly with nothing after them, so here the line ends in "3 891568578" and
    // then comes abc.
    const std::vector<BYTE> block = {'a', 'b', 'c'};  // CRC-32 891568578
    EXPECT_TRUE(serveragent::SendFoundCalls(*m_pAgent, block, 77, 1));
    // Without a data connection the block falls back to the console.
    EXPECT_EQ("FNDCLL 77 1 3 891568578\rabc", m_pConsole->Stream());

    // From here the same call must leave the console's stream alone.
    const auto pData = ConnectData();
    EXPECT_TRUE(serveragent::SendFoundCalls(*m_pAgent, block, 78, 1));
    EXPECT_TRUE(serveragent::SendCallHistory(*m_pAgent, 4, 5, block, 79, 2));
    EXPECT_TRUE(serveragent::SendInterview(*m_pAgent, 6, 8, 0, block));
    // The contact ids are joined with semicolons into one field, 1;2.
    EXPECT_TRUE(serveragent::SendFoundContacts(*m_pAgent, block, {1, 2}, 80, 1));
    // An empty block is announced as size 0, without a checksum and without bytes after the line.
    EXPECT_TRUE(serveragent::SendWebLog(*m_pAgent, 1, 2, {}));
    EXPECT_EQ("FNDCLL 78 1 3 891568578\rabc"
              "CALLHY 4 5 79 2 3 891568578\rabc"
              "SNDINT 6 8 3 891568578\rabc"
              "FNDCNT 1;2 80 1 3 891568578\rabc"
              "WEBLOG 1 2 0\r",
              pData->Stream());
    // Console lines stay on the console.
    EXPECT_TRUE(serveragent::SendFoundInterviews(*m_pAgent, 3, {1, 258}));
    // File content is announced by its size alone; its line carries no checksum.
    EXPECT_TRUE(serveragent::SendFileContent(*m_pAgent, block));
    // The ids travel as 4-byte little-endian values: 1 is 01 00 00 00 and 258, which is 256 + 2,
    // is 02 01 00 00. The length 8 has to be given, as the string would otherwise end at the first
    // zero byte.
    const std::string strIds("\x01\x00\x00\x00\x02\x01\x00\x00", 8);
    // The first FNDCLL is the one sent before the data connection existed; 78 is missing here
    // because it went to the other stream. In FNDINT the 2 is the number of ids and the 8 their
    // size in bytes.
    EXPECT_EQ("FNDCLL 77 1 3 891568578\rabc"
              "FNDINT 3 2 8 " + std::to_string(CStaticTools::GetChecksumForMemory(strIds.data(), 8)) + "\r" + strIds +
                  "VFSOIP 3\rabc",
              m_pConsole->Stream());
}

namespace {

// Builds the expected record by hand, independently of the Serialize method it checks. The type of
// each value decides how many bytes it adds, which is why the callers spell out int32_t or
// int16_t.
struct CLeBytes {
    std::string str;
    template <class T>
    CLeBytes& operator<<(T value)
    {
        str.append(reinterpret_cast<const char*>(&value), sizeof(value));  // the machines are little-endian
        return *this;
    }
    // A time takes 12 bytes: four zero bytes, then the date as an 8-byte double.
    CLeBytes& Time(const COleDateTime& odt) { return *this << int32_t{0} << static_cast<double>(odt.m_dt); }
};

}  // namespace

// The outbound group's statistics record: agents by status, the totals in the daemon's order, the times and
// predictive values, then the has-sample flag and the sample in its own order.
TEST_F(ConsoleSendersTest, OutboundStatisticsTravelInTheirArchiveFormWithOrWithoutASample)
{
    // Nearly all fields get a value of their own, so two fields written in the wrong order change
    // the bytes. The negative ones check that the sign survives.
    COutboundGroupStatistics statistics;
    statistics.ReadyAgents = 1;
    statistics.PausedAgents = 2;
    statistics.Status4Agents = 3;
    statistics.Status7Agents = 4;
    statistics.OtherBusyAgents = 5;
    statistics.PeriodicTotal1 = 6;
    statistics.PeriodicTotal2 = 7;
    statistics.PeriodicTotal3 = 8;
    statistics.PeriodicCount = 9;
    statistics.StatisticsTime = COleDateTime(2026, 3, 4, 5, 6, 7);
    statistics.PredictiveIntensity = 1.5;
    statistics.PredictiveValue1 = -2;
    statistics.PredictiveValue2 = 3;
    statistics.ActiveCalls = -1;
    statistics.PredictiveTime = COleDateTime(2026, 3, 4, 5, 6, 8);
    CLeBytes head;
    // Nine 4-byte values make 36 bytes. The next line adds 12 for the time, 8 for the double, 2
    // and 2 for the short values and 4 for the calls, and the last time 12 more, so the head is 76
    // bytes long.
    head << uint32_t{1} << uint32_t{2} << uint32_t{3} << uint32_t{4} << uint32_t{5} << int32_t{6} << int32_t{7}
         << int32_t{8} << int32_t{9};
    head.Time(statistics.StatisticsTime) << 1.5 << int16_t{-2} << int16_t{3} << int32_t{-1};
    head.Time(statistics.PredictiveTime);

    // Without a sample a 4-byte zero closes the record, which makes it 80 bytes.
    CLeBytes plain = head;
    plain << int32_t{0};
    EXPECT_TRUE(serveragent::SendOutboundStatistics(*m_pAgent, 20, statistics));
    EXPECT_EQ("UPDOUS 20 " + std::to_string(plain.str.size()) + " " +
                  std::to_string(CStaticTools::GetChecksumForMemory(plain.str.data(), plain.str.size())) + "\r" +
                  plain.str,
              m_pConsole->Stream());

    // The fractions 0.25, 0.5 and 0.75 are exact in binary, so they can be compared for equality
    // after the round trip.
    auto pSample = std::make_unique<CPredictiveStat>();
    pSample->m_nOutboundGroupId = 20;
    pSample->m_odtStartTime = COleDateTime(2026, 3, 4, 5, 0, 0);
    pSample->m_odtEndTime = COleDateTime(2026, 3, 4, 5, 5, 0);
    pSample->m_nMaxTotalDialingNumbers = 12;
    pSample->m_dPredictiveIntensity = 0.25;
    pSample->m_dPercentageNuisance = 0.5;
    pSample->m_dPercentageAbandonned = 0.75;
    // The same head is used again, because adding a sample must not change what comes before the
    // flag. Flag and group id add 8 bytes, the two times 24, the count 4 and the three doubles 24:
    // 136 in all.
    CLeBytes sampled = head;
    sampled << int32_t{1} << int32_t{20};
    sampled.Time(pSample->m_odtStartTime).Time(pSample->m_odtEndTime) << int32_t{12} << 0.25 << 0.5 << 0.75;
    // Ownership moves to the statistics. The expected bytes had to be built first, since pSample
    // is null after this line.
    statistics.PredictiveSample = std::move(pSample);
    const size_t nBefore = m_pConsole->Stream().size();
    EXPECT_TRUE(serveragent::SendOutboundStatistics(*m_pAgent, 20, statistics));
    EXPECT_EQ("UPDOUS 20 " + std::to_string(sampled.str.size()) + " " +
                  std::to_string(CStaticTools::GetChecksumForMemory(sampled.str.data(), sampled.str.size())) + "\r" +
                  sampled.str,
              m_pConsole->Stream().substr(nBefore));

    // What a console reads back is the record that went out.
    CMemFile file(reinterpret_cast<const BYTE*>(sampled.str.data()), static_cast<UINT>(sampled.str.size()));
    // Reads from the bytes built by hand, so loading is checked against the format itself and not
    // against what storing happened to write.
    CArchive ar(&file, CArchive::load);
    COutboundGroupStatistics read;
    read.Serialize(ar);
    EXPECT_EQ(8, read.PeriodicTotal3);
    EXPECT_EQ(-2, read.PredictiveValue1);
    // Stops the test here if no sample was read, as the next lines dereference it.
    ASSERT_TRUE(read.PredictiveSample);
    EXPECT_EQ(12, read.PredictiveSample->m_nMaxTotalDialingNumbers);
    EXPECT_EQ(0.75, read.PredictiveSample->m_dPercentageAbandonned);
}

TEST_F(ConsoleSendersTest, IntArraysGoOutAsRawValuesAndAnEmptyStatisticsAsksNothing)
{
    CScopedAssertCount asserts;
    // Three rows of two values are announced as "3 2", rows before columns, and follow row by row
    // as 4-byte integers: 24 bytes, with neither size nor checksum in the line.
    EXPECT_TRUE(serveragent::SendListStatistics(*m_pAgent, 4, 9, 1, {{1, 2}, {3, 4}, {5, 6}}));
    // This line carries no dimensions, just its two numbers; the value 7 follows as four bytes.
    EXPECT_TRUE(serveragent::SendNextCallStatArrays(*m_pAgent, 9, 2, {{7}}));
    // A table without rows, and the next one without values, send nothing and still answer true.
    // The assertion count at the end allows for these two in a debug build.
    EXPECT_TRUE(serveragent::SendListStatistics(*m_pAgent, 4, 9, 1, {}));
    EXPECT_TRUE(serveragent::SendListStatistics(*m_pAgent, 4, 9, 1, {{}}));
    // The length is given because the literal is full of zero bytes.
    const std::string strSix("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0\x05\0\0\0\x06\0\0\0", 24);
    EXPECT_EQ("LSTSTA 4 9 1 3 2\r" + strSix + "UPDNCA 9 2\r" + std::string("\x07\0\0\0", 4), m_pConsole->Stream());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

TEST_F(ConsoleSendersTest, ObjectLinesCarryTheStoredObjectOrNothing)
{
    CScopedAssertCount asserts;
    auto pSkill = std::make_shared<CSkill>();
    pSkill->SetId(5);
    pSkill->SetName(CString(u"French speakers"));
    ASSERT_TRUE(CSkill::Add(pSkill, true));
    // Taken from the registered object, the one the senders look up by id.
    const std::string strSkill = Escaped(CSkill::GetObject(5)->ToPropertyList());

    // The first number goes into the line as it is, -3 here and 12 below. SendObjectUpdate with
    // type 11 and id 5 must give the same UPDSKL line as the direct call.
    EXPECT_TRUE(serveragent::SendSkillUpdate(*m_pAgent, -3, 5));
    EXPECT_TRUE(serveragent::SendObjectUpdate(*m_pAgent, 12, 11, 5));
    EXPECT_TRUE(serveragent::SendSkillUpdate(*m_pAgent, -3, 6)) << "an unknown skill sends nothing";
    EXPECT_TRUE(serveragent::SendObjectUpdate(*m_pAgent, 12, 3, 1)) << "locations have no line by type";
    EXPECT_TRUE(serveragent::SendObjectUpdate(*m_pAgent, 12, 7, 0)) << "type 7 has no default line";
    EXPECT_EQ("UPDSKL -3 " + strSkill + "\rUPDSKL 12 " + strSkill + "\r", m_pConsole->Stream());
    // Three calls above send nothing, yet just two assertions are expected, so one of those cases
    // is accepted silently.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

TEST_F(ConsoleSendersTest, TheInboundGroupLineCarriesTheGroupsQueueFigures)
{
    auto pGroup = std::make_shared<CInboundGroup>();
    pGroup->SetId(4);
    pGroup->SetName(CString(u"sales desk"));
    ASSERT_TRUE(CInboundGroup::Add(pGroup, true));
    // The queue figures are set on the registered object through a const pointer; they are
    // run-time state beside the group's stored properties. In the line they stand before the
    // property list, as 2 and 8.
    const std::shared_ptr<const CInboundGroup> pStored = CInboundGroup::GetObject(4);
    pStored->SetQueuedCallCount(2);
    pStored->SetCurrentMaxQueueLength(8);
    EXPECT_TRUE(serveragent::SendInboundGroupUpdate(*m_pAgent, -3, 4));
    EXPECT_EQ("UPDIGR -3 2 8 " + Escaped(pStored->ToPropertyList()) + "\r", m_pConsole->Stream());
    // The group is in a static registry, so the test takes it out again itself.
    CInboundGroup::EraseAll();
}

TEST_F(ConsoleSendersTest, TheAgentLineCarriesItsFieldsAndState)
{
    // Agent 8 gets no console. The lines about it must reach agent 7, who is the one being
    // informed.
    const auto pOther = AddAgent(8, u"bob");
    EXPECT_TRUE(serveragent::SendAgentUpdate(*m_pAgent, 7, 8));
    EXPECT_TRUE(serveragent::SendAgentState(*m_pAgent, 8));
    const std::string strLines = m_pConsole->Stream();
    // The update line is checked by its start and by two parts it must contain, the state and the
    // name. The prefix is asserted because the searches below mean little without it.
    ASSERT_EQ(0u, strLines.find("UPDAGE 7 8 "));
    const std::string strState = Escaped(serveragent::GetStateText(*pOther));
    EXPECT_NE(std::string::npos, strLines.find(strState)) << "the state keys follow the agent's own";
    EXPECT_NE(std::string::npos, strLines.find(Escaped(CString(u"bob"))));
    const std::string strStateLine = "\rSTAAGE 8 " + strState + "\r";
    // The last place where the state line occurs must be exactly its own length before the end, so
    // nothing follows it.
    EXPECT_EQ(strLines.size() - strStateLine.size(), strLines.rfind(strStateLine));
}

TEST_F(ConsoleSendersTest, ReloadBracketsStayTogether)
{
    CAlarmOptionBase options;
    // The agents' update lines have to lie between RELCHA and ENDCHA for the same list of types.
    // The first one is for agent -3, directly after the opening line.
    EXPECT_TRUE(serveragent::SendFullReload(*m_pAgent, options));
    const std::string strLines = m_pConsole->Stream();
    // Every agent of the registry (the deleted built-in user among them), then the end and the general
    // options.
    EXPECT_EQ(0u, strLines.find("RELCHA 0 2;3;6;13 0\rUPDAGE 0 -3 "));
    // The leading carriage return makes sure the match starts a line and is not part of an escaped
    // text.
    EXPECT_NE(std::string::npos, strLines.find("\rUPDAGE 0 7 "));
    EXPECT_NE(std::string::npos, strLines.find("\rENDCHA 0 2;3;6;13\rGENALA " + options.GetString().ToUtf8() +
                                               "\rGENPAU " + options.GetPauseString().ToUtf8() + "\r"));

    // A second agent with a console of its own gives a stream that starts empty, so the short
    // reloads can be compared byte for byte.
    const auto pOther = AddAgent(9, u"cid");
    const auto pOtherConsole = ConnectSupervisor(*pOther);
    EXPECT_TRUE(serveragent::SendLocationsReload(*pOther));
    EXPECT_TRUE(serveragent::SendProjectsReload(*pOther));
    // Nothing lies between the brackets here, and both lines are still sent. The closing line for
    // locations has a semicolon after the 3, the one for projects has none after the 5.
    EXPECT_EQ("RELCHA 0 3 1\rENDCHA 0 3;\rRELCHA 0 5 1\rENDCHA 0 5\r", pOtherConsole->Stream());
}

TEST_F(ConsoleSendersTest, ARefusedLogOnClosesTheConsole)
{
    // Result 0 must leave the connection open; with 3 the line goes out and the connection is
    // closed. In both lines the 7 is the agent's own id, and the text is not escaped.
    EXPECT_TRUE(serveragent::SendLogonResult(*m_pAgent, 0, 2, TEXT));
    EXPECT_FALSE(Has(m_pConsole->Calls(), "Close"));
    EXPECT_TRUE(serveragent::SendLogonResult(*m_pAgent, 3, 2, TEXT));
    EXPECT_EQ("ALOGON 0 7 2 a b\rALOGON 3 7 2 a b\r", m_pConsole->Stream());
    EXPECT_TRUE(Has(m_pConsole->Calls(), "Close"));
}

TEST_F(ConsoleSendersTest, ANoListenInResultIsSentOnlyWhenParticipationIsAllowed)
{
    CSettings::SetBool(GS_ALLOW_LISTEN_IN_PARTICIPATION, false);
    // The suppressed answer still counts as success, so a caller sees no difference between the
    // two settings.
    EXPECT_TRUE(serveragent::SendListenInResult(*m_pAgent, 1, 22, 0, -1));
    EXPECT_EQ("", m_pConsole->Stream());
    CSettings::SetBool(GS_ALLOW_LISTEN_IN_PARTICIPATION, true);
    EXPECT_TRUE(serveragent::SendListenInResult(*m_pAgent, 1, 22, 0, -1));
    EXPECT_EQ("LISINR 1 22 0 0\r", m_pConsole->Stream());
}

TEST_F(ConsoleSendersTest, SurveyMonitorStateSendsTheQuotaTreeFirst)
{
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(40);
    ASSERT_TRUE(CSurveyTask::Add(pTask, true));
    auto pQuota = std::make_shared<CQuotaQel>(40);
    pQuota->SetMinimumTarget(100);
    // Set on the registered survey, because the sender is given nothing but the id.
    CSurveyTask::GetObject(40)->SetQuota(pQuota);
    std::vector<BYTE> tree;
    pQuota->GetUpdateTree(tree);
    // The tree is raw bytes after the line, announced by size without a checksum.
    const std::string strTree = "QTAUPD 40 1 " + std::to_string(tree.size()) + "\r" + Bytes(tree);

    // An unknown survey answers false before anything is written, which the comparison two lines
    // below confirms.
    EXPECT_FALSE(serveragent::SendSurveyMonitorState(*m_pAgent, 41, false)) << "unknown survey";
    // The flag asks for the data channel. Without one the call fails, but the quota tree has
    // already gone to the console by then.
    EXPECT_FALSE(serveragent::SendSurveyMonitorState(*m_pAgent, 40, true)) << "no data channel";
    EXPECT_EQ(strTree, m_pConsole->Stream());
    const auto pData = ConnectData();
    // With a data channel the tree still goes to the console and just the UPDSMO line takes the
    // other stream.
    EXPECT_TRUE(serveragent::SendSurveyMonitorState(*m_pAgent, 40, true));
    EXPECT_EQ("UPDSMO 40 \r", pData->Stream());
    EXPECT_TRUE(serveragent::SendSurveyMonitorState(*m_pAgent, 40, false));
    // Three trees by now: one from the call that failed, one from the call over the data channel
    // and one from this last call, which also writes its UPDSMO line to the console.
    EXPECT_EQ(strTree + strTree + strTree + "UPDSMO 40 \r", m_pConsole->Stream());
    // Asked for on its own, the tree goes out once more without an UPDSMO line.
    EXPECT_TRUE(serveragent::SendQuotaTree(*m_pAgent, 40, 0));
    EXPECT_EQ(strTree + strTree + strTree + "UPDSMO 40 \r" + strTree, m_pConsole->Stream());
    // Survey 0 stands for no survey at all: nothing goes out, and it is no error.
    CScopedAssertCount asserts;
    EXPECT_TRUE(serveragent::SendQuotaTree(*m_pAgent, 0, 0));
    EXPECT_EQ(0, g_nAsserts.load());
    EXPECT_EQ(strTree + strTree + strTree + "UPDSMO 40 \r" + strTree, m_pConsole->Stream());
}

// Each kind writes its own run-time values; a task not in the registry sends nothing.
TEST_F(ConsoleSendersTest, TheTaskStateLineCarriesTheKindsRunTimeValues)
{
    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(40);
    pSurvey->SetName(u"Survey");
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pScript = std::make_shared<CVBScriptTask>();
    pScript->SetId(41);
    pScript->SetName(u"Script");
    ASSERT_TRUE(CVBScriptTask::Add(pScript, true));
    CScopedAssertCount asserts;
    // Both kinds run through the same body by way of the common CTasks registry, so the kind is
    // picked by the object and not by the caller.
    for (const LONG nTaskId : {40L, 41L}) {
        const std::shared_ptr<const CTask> pTask = CTasks::GetObject(nTaskId, false);
        ASSERT_NE(nullptr, pTask);
        // A run-time count other than zero, set through the const pointer that the registry hands
        // out.
        pTask->SetAgentsLoggedOnCount(2);
        const size_t nBefore = m_pConsole->Stream().size();
        EXPECT_TRUE(serveragent::SendTaskState(*m_pAgent, nTaskId));
        EXPECT_EQ("STATSK " + std::to_string(nTaskId) + " " + Escaped(pTask->GetPropertiesString()) + "\r",
                  m_pConsole->Stream().substr(nBefore));
        // The line above was compared with the output of the same method, which would also hold
        // for an empty text. This check shows that the run-time values are really in it.
        EXPECT_NE(std::string::npos, pTask->GetPropertiesString().ToUtf8().find("AgentsOn"));
    }
    EXPECT_EQ(0, g_nAsserts.load());
    const size_t nBefore = m_pConsole->Stream().size();
    // Id 42 belongs to no task: the answer is true and the stream does not grow.
    EXPECT_TRUE(serveragent::SendTaskState(*m_pAgent, 42));
    EXPECT_EQ(nBefore, m_pConsole->Stream().size());
    // The two kinds are emptied first, then the common registry in which both tasks were found.
    CVBScriptTask::EraseAll(false);
    CSurveyTask::EraseAll(false);
    CTasks::EraseAll();
}

// The attachments follow the line as one block of the announced size, in attachment order; one that
// cannot be read is logged and goes as zeros of its size.
TEST_F(ConsoleSendersTest, AMessageGoesWithItsAttachmentsAndAnUnreadableOneKeepsTheConsoleInStep)
{
    CMemoryAppLog log;
    CMessage message;
    message.SetSubject(CString(u"two files"));
    auto* pFirst = new CMemFile;
    pFirst->Write("abc", 3);
    message.AddAttachment(pFirst, CString(u"a.txt"));
    // This attachment has a name and a declared size of 2 but no content, which makes it the
    // unreadable one.
    auto* pMissing = new CMessage::CMessageAttachment;
    pMissing->SetName(CString(u"gone.txt"));
    pMissing->SetSize(2);
    message.AddAttachment(pMissing);
    auto* pLast = new CMemFile;
    pLast->Write("de", 2);
    message.AddAttachment(pLast, CString(u"d.txt"));

    EXPECT_TRUE(serveragent::SendMessage(*m_pAgent, message, 4, {1, 2}));
    // The sizes 3, 2 and 2 add up to the announced 7. As that number is sent before the contents,
    // the missing two bytes must be filled with zeros; otherwise the console would take the start
    // of the next line as part of the block.
    const std::string strBytes("abc\0\0de", 7);
    EXPECT_EQ("MSGSND " + Escaped(message.GetPropertyListString(true)) + " 4 1;2 7\r" + strBytes, m_pConsole->Stream());
    // Exactly one entry, so the two readable attachments must not be logged.
    EXPECT_EQ(1u, log.CountContaining(u"Error while sending attachment gone.txt supervisor "));

    // Without attachments the line announces no bytes.
    CMessage plain;
    const size_t nBefore = m_pConsole->Stream().size();
    EXPECT_TRUE(serveragent::SendMessage(*m_pAgent, plain, 0, {}));
    // An empty list of ids still takes its place in the line, so the byte count stays the last
    // field.
    EXPECT_EQ("MSGSND " + Escaped(plain.GetPropertyListString(true)) + " 0 " + Escaped(CString()) + " 0\r",
              m_pConsole->Stream().substr(nBefore));
}

TEST_F(ConsoleSendersTest, WithoutConsoleNothingIsSentAndWithoutHubTheAnswerIsFalse)
{
    // Agent 9 has a hub but no console. Having nobody to send to is a success, for plain lines,
    // blocks and reloads alike.
    const auto pAlone = AddAgent(9, u"cid");
    EXPECT_TRUE(serveragent::SendSurveyRelease(*pAlone, 5)) << "the agent has its hub";
    EXPECT_TRUE(serveragent::SendFoundCalls(*pAlone, {'x'}, 1, 1));
    EXPECT_TRUE(serveragent::SendProjectsReload(*pAlone));
    // Nothing meant for agent 9 may turn up on the console of agent 7.
    EXPECT_EQ("", m_pConsole->Stream());

    CScopedAssertCount asserts;
    // Built on its own and not added through the fixture, so it has no hub, and that is reported
    // as false.
    const CAgent bare;
    EXPECT_FALSE(serveragent::SendSurveyRelease(bare, 5));
    EXPECT_FALSE(serveragent::SendFoundCalls(bare, {'x'}, 1, 1));
}

TEST_F(ConsoleSendersTest, TheDesktopScriptGoesToTheInterviewerClient)
{
    // No interviewer client is connected yet, so this call has nobody to reach and must simply
    // return. The same call is repeated after ConnectCati to show the difference.
    serveragent::RunDesktopScript(*m_pAgent, CString(u"changeOutboundGroup"), nullptr);
    const auto pCati = ConnectCati(*m_pAgent);
    serveragent::RunDesktopScript(*m_pAgent, CString(u"changeOutboundGroup"), nullptr);
    // The null last argument arrives as "none".
    EXPECT_TRUE(Has(pCati->Calls(), "EventScript changeOutboundGroup none"));
    EXPECT_EQ("", m_pConsole->Stream());
    serveragent::RunDesktopScript(CAgent(), CString(u"x"), nullptr);  // no hub: nothing, no assertion
}

TEST_F(ConsoleSendersTest, ObjectNamesListTheKindsObjectsInIdOrder)
{
    // Added after agent 7 but expected before it, which shows that the list is sorted by id and
    // not by order of arrival.
    const auto pOther = AddAgent(3, u"bob");
    // A deleted agent whose id lies between the other two. It must neither appear nor use up an
    // index.
    auto pGone = std::make_shared<CAgent>();
    pGone->SetId(5);
    pGone->SetUserName(CString(u"gone"));
    pGone->SetDeleted(true);
    ASSERT_TRUE(CAgent::Add(pGone, true));
    auto pSkill = std::make_shared<CSkill>();
    pSkill->SetId(5);
    pSkill->SetName(CString(u"French"));
    ASSERT_TRUE(CSkill::Add(pSkill, true));

    EXPECT_TRUE(serveragent::SendObjectNames(*m_pAgent, 2));
    // The keys are numbered from 0 without gaps: AGID0 is 3 and AGID1 is 7. AGCNT therefore counts
    // the two listed agents and not the registered ones.
    CPropertyList agents;
    agents.SetProperty(u"AGID0", static_cast<int32_t>(3));
    agents.SetProperty(u"AGN0", CString(u"bob"));
    agents.SetProperty(u"AGID1", static_cast<int32_t>(7));
    agents.SetProperty(u"AGN1", CString(u"ann"));
    agents.SetProperty(u"AGCNT", static_cast<int32_t>(2));
    agents.SetProperty(u"AgentsChange", static_cast<int32_t>(1));
    EXPECT_EQ("UPDREN -3 " + Escaped(agents.GetString()) + "\r", m_pConsole->Stream());

    const size_t nBefore = m_pConsole->Stream().size();
    EXPECT_TRUE(serveragent::SendObjectNames(*m_pAgent, 44)) << "connection configurations have no list";
    EXPECT_EQ(nBefore, m_pConsole->Stream().size());
    // With -1 the kinds are listed together. The checks pick out keys and names of some of them
    // and do not fix the whole text.
    EXPECT_TRUE(serveragent::SendObjectNames(*m_pAgent, -1));
    const std::string strAll = m_pConsole->Stream().substr(nBefore);
    // The list is escaped as a whole, so the parts searched for have to be escaped as well.
    EXPECT_NE(std::string::npos, strAll.find(Escaped(CString(u"SKN0"))));
    EXPECT_NE(std::string::npos, strAll.find(Escaped(CString(u"French"))));
    EXPECT_NE(std::string::npos, strAll.find(Escaped(CString(u"SpeechKeywordGroupsChange"))));
    EXPECT_EQ(std::string::npos, strAll.find(Escaped(CString(u"gone"))));
}

TEST_F(ConsoleSendersTest, TheOutboundCategoriesListingIsTheServerStates)
{
    // Both texts begin with the same "x", so the comparison holds the sender to what the server
    // state does with text that is already there.
    CString strExpected(u"x");
    // The 7 is the agent's id, which the sender under test has to supply from the agent it is
    // given.
    m_pAgent->GetServerState()->DumpOutboundCategories(strExpected, 7);
    CString strText(u"x");
    serveragent::DumpOutboundCategories(*m_pAgent, strText);
    EXPECT_EQ(strExpected, strText);
    CString strNone(u"y");
    // Without a hub the caller's text must stay as it was, and the "y" makes that visible.
    serveragent::DumpOutboundCategories(CAgent(), strNone);
    EXPECT_EQ(CString(u"y"), strNone);
}

}  // namespace consolesenderstest
