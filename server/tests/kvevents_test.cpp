// The telephony server's events on the command channel, sent by the stand-in telephony server: what each
// line hands to the application, what is refused, and the answers that go back.
#include <gtest/gtest.h>

#include <map>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "platform/timeutil.h"
#include "server/telephony/callstat.h"
#include "server/telephony/kvsocket.h"
#include "server/tests/vocatralinktest.h"

namespace {

std::string Encoded(const CPropertyList& list)
{
    return CAsyncSocketEx::EncodeParameter(list.GetString()).ToUtf8();
}

TEST_F(KvEventsTest, AgentAndCallFlowEventsReachTheApplication)
{
    CPropertyList properties;
    properties.SetProperty(u"Name", u"Hans Muster");
    properties.SetProperty(u"Id", 7);
    const struct {
        std::string strLine;
        std::vector<std::string> arrEvents;
    } arrCases[] = {
        {"AGSTAT 12 3", {"OnAgentStatus 12 3"}},
        // The detail comes first; the application ignores an unknown agent itself.
        {"AGSTAT 99 18 7", {"SetAgentStatusDetail 99 7", "OnAgentStatus 99 18"}},
        {"AGSTAT 12 0", {"OnAgentStatus 12 0"}},
        {"AGSTAT 12 19", {}},
        {"AGSTAT 12 -1", {}},
        {"AGASOU 12", {"OnAgentAssignedOutbound 12"}},
        {"AGASOU 12x", {}},
        {"AGASIN 13", {"OnAgentAssignedInbound 13"}},
        {"AGASIN abc", {}},
        {"AGASKI 12 5", {"OnAgentAssignedKeyIn 12 1"}},
        {"AGASKI 12 0", {"OnAgentAssignedKeyIn 12 0"}},
        {"AREQOU 12 0", {}},
        {"AREQOU 12 1", {"SetAgentOutboundRequested 12 0"}},
        // Leaving key-in: only for an agent available for it whose leave is not deferred.
        {"AREQKI 14 0", {"RequestAgentKeyIn 14 0"}},
        {"AREQKI 15 0", {}},
        {"AREQKI 12 0", {}},
        {"AREQKI 14 1", {}},
        {"AREQKI 14 1 3", {"SetAgentKeyInRequested 14 0"}},
        {"AREQKI 14 1 0", {}},
        {"AREQKI 14 0 1 1", {}},
        {"ALOGON 12 3 0", {"OnResultAgentLogon 12 3 0 0  0"}},
        {"ALOGON 12 3 9 -60 4711 sip:12\f@host", {"OnResultAgentLogon 12 3 -60 9 sip:12 @host 4711"}},
        {"ALOGON 12 3 65537 60", {"OnResultAgentLogon 12 3 60 1  0"}},
        {"SULOON 12 2 1 120 88", {"OnResultSupervisorLogon 12 2 120 1  88"}},
        {"RELLOC", {"ReloadLocations"}},
        {"RELLOC 1 2", {"ReloadLocations"}},
        {"RELAPR", {"ReloadProjects -1"}},
        {"AUTDIA 900 4711 3 0", {"OnResultDial 900 4711 3 0"}},
        {"NOTDIA 901 4712 0 -2", {"OnResultDial 901 4712 0 -2"}},
        {"MANDIA 902 4713 12 70000", {"OnResultManualDial 902 4713 12 4464"}},
        {"DIALBR 905 4714 2", {"OnResultDialBroadcast 905 4714 2"}},
        {"TRACAL 4711 4715 12 3", {"OnTransferCall 4711 4715 12 3"}},
        {"CALACK 900 4711 12", {"OnCallAcknowledged 900 4711 12"}},
        {"PDLGNN 5 12 3", {"OnPredictiveContactRequest 5 12 3"}},
        {"PDLRES 903 4716 5 1", {"OnPredictiveDialResult 903 4716 5 1"}},
        {"LMANDI 12 4711 1", {"SendManualDialToTsp 12 4711 1"}},
        {"REJCAL 1 2 4", {}},
        {"REJCAL 1 2 5", {}},
        // The end code of a broadcast: 9 and anything outside 0 to 28 become 4.
        {"ENDBRC 4711 9 " + properties.GetString().ToUtf8(), {"OnEndBroadcast 4711 4 2"}},
        {"ENDBRC 4711 29", {"OnEndBroadcast 4711 4 0"}},
        {"ENDBRC 4711 -1", {"OnEndBroadcast 4711 4 0"}},
        {"ENDBRC 4711 28 " + properties.GetString().ToUtf8(), {"OnEndBroadcast 4711 28 2"}},
        {"ENDBRC 4711", {"OnEndBroadcast 4711 0 0"}},
    };
    for (const auto& c : arrCases) {
        SCOPED_TRACE(c.strLine);
        const size_t nBefore = m_host.Events().size();
        SendAll({c.strLine});
        const std::vector<std::string> arrAll = m_host.Events();
        EXPECT_EQ(std::vector<std::string>(arrAll.begin() + static_cast<std::ptrdiff_t>(nBefore), arrAll.end()), c.arrEvents);
    }
    // Refused lines are traced with message 61417, the word and which parameter was wrong.
    EXPECT_EQ(TraceCount("text 61417 (AGSTAT, 2)"), 2u);
    EXPECT_EQ(TraceCount("text 61417 (AGASOU, 0)"), 1u);
    EXPECT_EQ(TraceCount("text 61417 (AGASIN, 0)"), 1u);
    EXPECT_EQ(TraceCount("text 61417 (REJCAL, 1)"), 1u);
    EXPECT_EQ(TraceCount("text 61417"), 5u);
    EXPECT_EQ(m_log.CountContaining(u"ERROR - "), 0u);
    // None of these is answered.
    EXPECT_EQ(m_peer.GetLines().size(), 1u + m_nBeats);
}

TEST_F(KvEventsTest, EndOfSessionCountsOnlyAsTheAnswerToTheServersOwn)
{
    // Unasked, it would stop the whole server: it is ignored and logged.
    SendAll({"ENDSES 0"});
    EXPECT_TRUE(m_host.Events().empty());
    EXPECT_EQ(m_log.CountContaining(u"sent ENDSES without the server's end of session"), 1u);
    const struct {
        std::string strAnswer;
        std::vector<std::string> arrEvents;
    } arrCases[] = {
        {"ENDSES 0", {"SetStopRequested 1"}},
        {"ENDSES 1", {"SetStopRequested 0"}},
    };
    for (size_t i = 0; i < std::size(arrCases); ++i) {
        const auto& c = arrCases[i];
        SCOPED_TRACE(c.strAnswer);
        const size_t nBefore = m_host.Events().size();
        m_pLink->SendENDSES();
        CTelephonyPeerLine line;
        ASSERT_TRUE(m_peer.WaitForLine("ENDSES", line, c_nWaitMs, i));
        // The first answer ends the wait; a second one is unasked again.
        SendAll({c.strAnswer, c.strAnswer});
        const std::vector<std::string> arrAll = m_host.Events();
        EXPECT_EQ(std::vector<std::string>(arrAll.begin() + static_cast<std::ptrdiff_t>(nBefore), arrAll.end()), c.arrEvents);
    }
    EXPECT_EQ(m_log.CountContaining(u"sent ENDSES without the server's end of session"), 3u);
}

TEST_F(KvEventsTest, StartOfAnInterviewIsCheckedAndAnswered)
{
    CPropertyList properties;
    properties.SetProperty(u"Key", u"a b");
    const std::string strList = Encoded(properties);
    SendAll({
        // Refused before the application hears of them: no answer.
        "STAINT x 12 7 " + strList + " 1",
        "STAINT 4711 0 7 " + strList + " 1",
        "STAINT 4711 12 -5 " + strList + " 1",
        // Inbound: the application's result is the answer.
        "STAINT 4711 12 7 " + strList + " 1",
    });
    m_host.m_nStartInterviewResult = 3;
    SendAll({"STAINT 4712 12 7 \b true"});
    // A task still loading answers later itself.
    m_host.m_nStartInterviewResult = -1;
    SendAll({"STAINT 4713 12 7 \b 1"});
    // Outbound: only an agent whose group starts a task for a hand-dialled call gets one.
    SendAll({"STAINT 4714 12 7 \b 0"});
    m_host.m_bStartOutboundCall = false;
    SendAll({"STAINT 4715 16 7 " + strList + " 0"});
    m_host.m_bStartOutboundCall = true;
    SendAll({"STAINT 4716 16 7 \b 0"});

    EXPECT_EQ(TraceCount("text 61417 (STAINT, 0)"), 1u);
    EXPECT_EQ(TraceCount("text 61417 (STAINT, 2)"), 1u);
    EXPECT_EQ(TraceCount("text 61417 (STAINT, 4)"), 1u);
    EXPECT_EQ(Sent("STAINT"), (std::vector<std::string>{"STAINT 4711 12 7 0", "STAINT 4712 12 7 3",
                                                        "STAINT 4714 12 7 -1", "STAINT 4715 16 7 -1",
                                                        "STAINT 4716 16 7 0"}));
    EXPECT_EQ(m_host.Events(),
              (std::vector<std::string>{"OnStartInterview 4711 12 7 1", "OnStartInterview 4712 12 7 0",
                                        "OnStartInterview 4713 12 7 0", "OnStartOutboundCall 4715 16 7",
                                        "OnStartOutboundCall 4716 16 7"}));
    // Only the failed start is logged, with the property list as text.
    EXPECT_EQ(m_log.CountContaining(CString(u"CKvSocket::OnStartOutbound: Failed to start outbound call. CallId: "
                                            u"4715, AgentId: 16, TaskId: 7, Args: ") +
                                    properties.GetString()),
              1u);
    EXPECT_EQ(m_log.CountContaining(u"Failed to start outbound call"), 1u);
}

TEST_F(KvEventsTest, DisconnectOfAnAgentIsAnswered)
{
    SendAll({"DISCAG 12", "DISCAG 99"});
    EXPECT_EQ(Sent("DISCAG"), (std::vector<std::string>{"DISCAG 12 0", "DISCAG 99 1"}));
    EXPECT_EQ(m_host.Events(), (std::vector<std::string>{"DisconnectAgent 12", "DisconnectAgent 99"}));
}

// ---- Call statistics ----

struct SHandedRecord {
    LONG nCallId;
    SHORT nEvent;
    bool bInbound;
    std::string strCLI;
    LONG nAgentId;
    LONG nTaskId;
};

class CRecordingCallStats : public ICallStatHandler {
public:
    SHORT OnCallStat(LONG nCallId, LONG, SHORT, bool bInbound, SHORT nEvent, const CString& strCLI, const CString&,
                     const COleDateTime&, LONG, LONG, LONG, LONG nAgentId, const CString&, LONG, LONG, SHORT, SHORT,
                     SHORT, SHORT, LONG, LONG, LONG, bool, const CString&, LONG nTaskId, SHORT, LONG, SHORT, LONG,
                     LONG, const CExtraCallInfo&) override
    {
        std::lock_guard lock(m_mtx);
        m_arrRecords.push_back({nCallId, nEvent, bInbound, strCLI.ToUtf8(), nAgentId, nTaskId});
        // The answer for the record's call, 0 unless set.
        auto it = m_mapResults.find(nCallId);
        return it == m_mapResults.end() ? SHORT(0) : it->second;
    }
    std::vector<LONG> CallIds()
    {
        std::lock_guard lock(m_mtx);
        std::vector<LONG> arrIds;
        for (const SHandedRecord& r : m_arrRecords)
            arrIds.push_back(r.nCallId);
        return arrIds;
    }

    std::mutex m_mtx;
    std::vector<SHandedRecord> m_arrRecords;
    std::map<LONG, SHORT> m_mapResults;
};

// One record in its binary form: the packed image behind its 16-bit big-endian count.
std::string BinaryRecord(LONG nCallId, SHORT nEvent, LONG nAgentId)
{
    CallStat stat(nCallId, COleDateTime(2026, 12, 18, 10, 0, 0), 60, 0);
    stat.SetEvent(nEvent);
    stat.SetAgentId(nAgentId);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        stat.SerializeArchive(ar);
    }
    const std::vector<BYTE> arrBytes = file.GetData();
    std::string strRecord{static_cast<char>(arrBytes.size() >> 8), static_cast<char>(arrBytes.size() & 0xFF)};
    return strRecord + std::string(arrBytes.begin(), arrBytes.end());
}

std::string Count16(size_t n)
{
    return std::string{static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
}

class KvCallStatsTest : public KvEventsTest {
protected:
    void SetUp() override
    {
        m_host.m_pCallStatHandler = &m_handler;
        KvEventsTest::SetUp();
    }
    CRecordingCallStats m_handler;
};

TEST_F(KvCallStatsTest, TextRecordsAreHandedOnAndConfirmed)
{
    m_handler.m_mapResults[77] = 2;
    SendAll({
        // 18 tokens with a valid date and time: the fields up to the inbound number.
        "STATIS 1001 1 1 0441234 0800 20261218 101500 5 3 12 \"0 44 123\" 4 9 16 0 0 0 0",
        "STATIS 77 2 0 cli did 20261218 101500 8 0 12 x 0 0 0 0 0 0 0 0 0 0 \"\" 33",
        // A date of another length keeps everything from the event code on at its default.
        "STATIS 1002 1 1 a b 2026121 101500 5 3 12 n 4 9 16 0 0 0 0",
        // Too few tokens: nothing is taken, and call id 0 is no call.
        "STATIS 1003 1 1",
    });
    EXPECT_EQ(Sent("STATIS"), (std::vector<std::string>{"STATIS 0 1001 5", "STATIS 2 77 8", "STATIS 0 1002 0",
                                                        "STATIS 0 0 0"}));
    std::lock_guard lock(m_handler.m_mtx);
    ASSERT_EQ(m_handler.m_arrRecords.size(), 4u);
    EXPECT_TRUE(m_handler.m_arrRecords[0].bInbound);
    EXPECT_EQ(m_handler.m_arrRecords[0].strCLI, "0441234");
    EXPECT_EQ(m_handler.m_arrRecords[0].nAgentId, 12);
    EXPECT_EQ(m_handler.m_arrRecords[1].nTaskId, 33);
    EXPECT_EQ(m_handler.m_arrRecords[2].nAgentId, 0);
}

TEST_F(KvCallStatsTest, BinaryRecordIsTakenOnceWholeAndTheStreamStaysInStep)
{
    const std::string strRecord = BinaryRecord(2001, 7, 12);
    // The record arrives in two parts: the line waits for the rest and is then handled once.
    const std::string strAll = "DSTATI\r" + strRecord;
    m_peer.SendBytes(strAll.substr(0, 12));
    m_peer.SendBytes(strAll.substr(12) + "AGSTAT 12 3\r");
    Flush();
    EXPECT_EQ(Sent("DSTATI"), (std::vector<std::string>{"DSTATI 0 2001 7"}));
    EXPECT_EQ(m_handler.CallIds(), (std::vector<LONG>{2001}));
    EXPECT_EQ(m_host.Events(), (std::vector<std::string>{"OnAgentStatus 12 3"}));

    // A record cut short inside: logged, and what was read is handed on all the same.
    std::string strShort = BinaryRecord(2002, 7, 12);
    strShort = Count16(8) + strShort.substr(2, 8);
    m_peer.SendBytes("DSTATI\r" + strShort);
    Flush();
    EXPECT_EQ(m_log.CountContaining(u"Error during serialize of callStat."), 1u);
    EXPECT_EQ(Sent("DSTATI").size(), 2u);
    EXPECT_EQ(m_handler.CallIds(), (std::vector<LONG>{2001, 2002}));
}

TEST_F(KvCallStatsTest, BatchEndsAtTheFirstRefusedRecordAndIsConfirmedAsAWhole)
{
    m_handler.m_mapResults[3002] = 2;
    const std::string strBlock = BinaryRecord(3001, 4, 12) + BinaryRecord(3002, 5, 12) + BinaryRecord(3003, 6, 12);
    m_peer.SendBytes("BDSTAT\r" + Count16(strBlock.size()) + strBlock);
    // The block size named on the line: no count in front.
    const std::string strNamed = BinaryRecord(0, 1, 0) + BinaryRecord(3004, 9, 12);
    m_peer.SendBytes("BDSTAT " + std::to_string(strNamed.size()) + "\r" + strNamed);
    // A record that claims more than its block: the batch stops there and nothing past the block is read.
    const std::string strBad = BinaryRecord(3005, 2, 12) + Count16(500) + "xyz";
    m_peer.SendBytes("BDSTAT " + std::to_string(strBad.size()) + "\r" + strBad);
    SendAll({"AGSTAT 12 4"});
    EXPECT_EQ(Sent("DBSTAT"), (std::vector<std::string>{"DBSTAT 1 2 3001 4", "DBSTAT 2 0 3004 9", "DBSTAT 1 0 3005 2"}));
    EXPECT_EQ(m_handler.CallIds(), (std::vector<LONG>{3001, 3002, 0, 3004, 3005}));
    EXPECT_EQ(m_host.Events(), (std::vector<std::string>{"OnAgentStatus 12 4"}));
    EXPECT_EQ(m_log.CountContaining(u"ERROR - "), 0u);
}

TEST_F(KvEventsTest, RecordsWithoutAReceiverAreConfirmedEmpty)
{
    SendAll({"STATIS 1 1 1 a b 20261218 101500 5 3 12 n 4 9 16 0 0 0 0"});
    EXPECT_EQ(Sent("STATIS"), (std::vector<std::string>{"STATIS 0 1 5"}));
}

// ---- Statistics and predictive dialling ----

TEST(KvSocket, PredictiveIntensityIsTheLevelWithTheStepsFraction)
{
    const struct {
        SHORT nLevel, nStep;
        double dIntensity;
    } arrCases[] = {{2, 3, 2.4}, {0, 6, 0.9}, {5, 7, 5.0}, {1, 0, 1.0}, {1, 1, 1.1}, {1, 2, 1.2},
                    {1, 4, 1.6}, {1, 5, 1.8}, {3, -1, 3.0}};
    for (const auto& c : arrCases)
        EXPECT_DOUBLE_EQ(CKvSocket::ToPredictiveIntensity(c.nLevel, c.nStep), c.dIntensity) << c.nLevel << " " << c.nStep;
}

TEST_F(KvEventsTest, TaskResultsAndListenInSessionsReachTheStatisticsWriter)
{
    SendAll({
        "STARES 4711 3",
        "STARES -4712 12abc",
        // The supervisor's own session, and the listened agent's offset.
        "STALIS 900 12 14 4711 02032024130405 02032024131000 0 77",
        // Acting through an API session: no supervisor session; unknown people leave their values at 0.
        "STALIS 901 12 99 0 02032024130405 0203202413 5 0",
        "STALIS 902 99 14 0 31022024130405 x 0 0",
    });
    EXPECT_EQ(m_host.Events(), (std::vector<std::string>{"Post 1061 4711 3", "Post 1061 -4712 12", "Post 1064",
                                                         "Post 1064", "Post 1064"}));
    std::lock_guard lock(m_host.m_mtx);
    ASSERT_EQ(m_host.m_arrListenInIds.size(), 3u);
    const CStatListenInIds& a = m_host.m_arrListenInIds[0];
    EXPECT_EQ(std::vector<LONG>({a.CallId, a.SupervisorId, a.SupervisorSessionId, a.ListenToAgentId, a.ListenToCallId,
                                 a.ApiSessionId, a.AgentSessionId}),
              std::vector<LONG>({900, 12, 31, 14, 4711, 0, 77}));
    const CStatListenInTimes& ta = m_host.m_arrListenInTimes[0];
    EXPECT_EQ(ta.StartTime, COleDateTime(2024, 3, 2, 13, 4, 5));
    EXPECT_EQ(ta.EndTime, COleDateTime(2024, 3, 2, 13, 10, 0));
    EXPECT_EQ(ta.UtcOffsetSupervisor, -120);
    EXPECT_EQ(ta.UtcOffsetAgent, 60);
    const CStatListenInIds& b = m_host.m_arrListenInIds[1];
    EXPECT_EQ(b.SupervisorSessionId, 0);
    EXPECT_EQ(b.ApiSessionId, 5);
    EXPECT_EQ(m_host.m_arrListenInTimes[1].UtcOffsetSupervisor, -120);
    EXPECT_EQ(m_host.m_arrListenInTimes[1].UtcOffsetAgent, 0);
    // A time of another length, or a day that does not exist, is stored as no time.
    EXPECT_EQ(m_host.m_arrListenInTimes[1].EndTime.GetStatus(), COleDateTime::null);
    const CStatListenInTimes& tc = m_host.m_arrListenInTimes[2];
    EXPECT_EQ(m_host.m_arrListenInIds[2].SupervisorSessionId, 0);
    EXPECT_EQ(tc.UtcOffsetSupervisor, 0);
    EXPECT_EQ(tc.StartTime.GetStatus(), COleDateTime::null);
    EXPECT_EQ(tc.EndTime.GetStatus(), COleDateTime::null);
}

TEST_F(KvEventsTest, PredictiveFiguresCloseOneIntervalEachUntilDiallingStopped)
{
    CTestClock clock;
    const COleDateTime odtStart = COleDateTime::GetCurrentTimeUtc();
    m_pLink->StartPredictiveDialling(5);
    clock.Advance(10 * 60 * 1000);
    const std::string strFigures = " 2 3 1 4 7 8 40 1.5 0.25";
    SendAll({"PDSTAT 5" + strFigures, "PDCSTA 5 0 6 3 4", "PDSTAT 6" + strFigures, "PDCSTA 6 1 1 1 1"});
    clock.Advance(5 * 60 * 1000);
    m_pLink->StopPredictiveDialling(5);
    // The first figures after the stop close the last interval; later ones find no dialling.
    SendAll({"PDSTAT 5 1 0 1 0 0 0 10 0 0", "PDSTAT 5 1 0 1 0 0 0 10 0 0", "PDCSTA 5 1 2 3 4"});

    EXPECT_EQ(m_host.Events(),
              (std::vector<std::string>{"Post 1067", "SetPredictiveStatistics 5 2.4 7 8", "SetPredictiveCounters 5 0.9 3 4",
                                        "Post 1067", "SetPredictiveStatistics 5 1 0 0", "SetPredictiveCounters 5 1.2 3 4"}));
    std::lock_guard lock(m_host.m_mtx);
    ASSERT_EQ(m_host.m_arrPredictive.size(), 2u);
    const CPredictiveStat& first = m_host.m_arrPredictive[0];
    EXPECT_EQ(first.m_nOutboundGroupId, 5);
    EXPECT_EQ(first.m_odtStartTime, odtStart);
    EXPECT_NEAR(DATE(first.m_odtEndTime) - DATE(first.m_odtStartTime), 10.0 / 24 / 60, 1e-9);
    EXPECT_DOUBLE_EQ(first.m_dPredictiveIntensity, 1.6);
    EXPECT_EQ(first.m_nMaxTotalDialingNumbers, 40);
    EXPECT_DOUBLE_EQ(first.m_dPercentageNuisance, 1.5);
    EXPECT_DOUBLE_EQ(first.m_dPercentageAbandonned, 0.25);
    const CPredictiveStat& last = m_host.m_arrPredictive[1];
    EXPECT_EQ(last.m_odtStartTime, first.m_odtEndTime);
    EXPECT_NEAR(DATE(last.m_odtEndTime) - DATE(last.m_odtStartTime), 5.0 / 24 / 60, 1e-9);
    // The group keeps the sample it was handed.
    ASSERT_EQ(m_host.m_arrGroupSamples.size(), 2u);
    EXPECT_EQ(m_host.m_arrGroupSamples[0].m_nMaxTotalDialingNumbers, 40);
    PredictiveDiallingEntry entry;
    EXPECT_FALSE(m_pLink->GetPredictiveEntry(5, entry));
}

}  // namespace
