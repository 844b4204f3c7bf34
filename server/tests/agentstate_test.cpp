// The agent's server state: sessions and their throttled saves, categories, live calls, statistics
// requests of client windows, push records.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/timeutil.h"
#include "server/agents/agentstate.h"
#include "server/stats/session.h"
#include "testsupport/timezone.h"

namespace {

// Keeps what the state hands on, and frees the session copies as the statistics writer would.
class CRecordingServices : public IAgentStateServices {
public:
    // The services are registered for the class as a whole, not for one state object, so the
    // destructor must take the pointer back or later states would call a dead object.
    CRecordingServices() { CAgentState::SetServices(this); }
    ~CRecordingServices() override { CAgentState::SetServices(nullptr); }

    // In seconds: the throttling test steps its clock to just below and then exactly onto this
    // value.
    SHORT GetSessionSaveInterval() const override { return 30; }
    // An accepted post hands over two heap objects, the session copy in wParam and the end time in
    // lParam. The unique pointers delete them on return, with the message deciding which type the
    // session copy is cast to.
    bool PostToStatistics(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        if (!m_bAccept)
            return false;  // a refused post leaves both copies to the poster
        std::unique_ptr<COleDateTime> pEnd(reinterpret_cast<COleDateTime*>(lParam));
        if (nMessage == WM_STAT_SAVE_SESSION) {
            std::unique_ptr<CSession> pCopy(reinterpret_cast<CSession*>(wParam));
            m_vecSaved.push_back(pCopy->GetSessionId());
        } else {
            std::unique_ptr<CSessionSupervisor> pCopy(reinterpret_cast<CSessionSupervisor*>(wParam));
            // Supervisor sessions are noted with a negative id, so one list shows both kinds: 41
            // is an agent session, -9 the supervisor session 9.
            m_vecSaved.push_back(-pCopy->GetSessionId());
        }
        return true;
    }
    void RequestNextCallStats(ULONGLONG hWnd, UINT, LONG, const CContactListIdList&, bool, LONG) override
    {
        m_vecRequests.push_back(hWnd);
    }
    void RequestCallsStats(ULONGLONG hWnd, UINT, LONG, const CContactListIdList&, const COleDateTime&, LONG) override
    {
        // The offset of 1000 marks the second kind of request: window 100 appears as 1100 here and
        // as 100 in the next-call requests.
        m_vecRequests.push_back(hWnd + 1000);
    }

    std::vector<LONG> m_vecSaved;
    std::vector<ULONGLONG> m_vecRequests;
    bool m_bAccept = true;
};

// Builds a category of a single byte, which prints as two hex digits: 0xA becomes "0x0A".
CContactCategory Category(BYTE b)
{
    CContactCategory c;
    c.SetBytes(&b, 1);
    return c;
}

// Turns the categories into text in their array order, so that a failed comparison shows readable
// values.
std::vector<CString> Texts(const CContactCategoryArray& arr)
{
    std::vector<CString> out;
    for (INT_PTR i = 0; i < arr.GetSize(); ++i)
        out.push_back(arr[i].ToHexString());
    return out;
}

// Members are built in the order declared and destroyed in reverse. Clock, zone and services are
// thus in place before the state exists, and outlive it. The date is the day on which Berlin
// changes to summer time.
class AgentStateTest : public ::testing::Test {
protected:
    CTestClock m_clock{2026, 3, 29, 0, 30, 0};
    CScopedTimeZone m_zone{"Europe/Berlin"};
    CRecordingServices m_services;
    CAgentState m_state;
};

}  // namespace

TEST_F(AgentStateTest, FreshStateHasNoSessionNoFlagsAndNeutralIds)
{
    EXPECT_EQ(0, m_state.GetRequestedPauseId());
    EXPECT_EQ(-1, m_state.GetHighCpuAlarmId());
    EXPECT_EQ(-1, m_state.GetSoundDeviceAlarmId());
    EXPECT_EQ(-1, m_state.GetVoiceQualityAlarmId());
    // One check covers all eight flags: a single one that is set makes it fail, though without
    // telling which.
    EXPECT_FALSE(m_state.IsSelectingNumber() || m_state.IsOutboundRequestPending() || m_state.IsInboundRequestPending() ||
                 m_state.IsKeyInLeaveDeferred() || m_state.IsKeyInRequestPending() ||
                 m_state.IsOutboundCallRequestInProgress() || m_state.IsNumberSelectionByDaemon() ||
                 m_state.IsSessionRenewalPending());
    EXPECT_EQ(0, m_state.GetChangeCount());
    // The increment returns the count from before it, so the first call answers 0 while the stored
    // value is already 1.
    EXPECT_EQ(0, m_state.IncrementChangeCount());
    EXPECT_EQ(1, m_state.GetChangeCount());

    // Without a session every session operation refuses and changes nothing.
    LONG nAlarm = 0;
    EXPECT_EQ(-1, m_state.GetSessionId());
    EXPECT_EQ(-1, m_state.GetSupervisorSessionId());
    EXPECT_TRUE(m_state.GetSessionIPAddress().IsEmpty());
    EXPECT_TRUE(m_state.GetSupervisorSessionToken().IsEmpty());
    EXPECT_FALSE(m_state.SaveSession(true));
    EXPECT_FALSE(m_state.SaveSupervisorSession(true));
    EXPECT_FALSE(m_state.SetSessionAlarm(106, 4));
    EXPECT_FALSE(m_state.GetSessionAlarm(106, nAlarm));
    EXPECT_FALSE(m_state.CountSessionCall(true));
    EXPECT_FALSE(m_state.SetSessionStatus(1));
    EXPECT_FALSE(m_state.ClearSession());
    // Even the forced saves above posted nothing, as there was no session to copy.
    EXPECT_TRUE(m_services.m_vecSaved.empty());
}

TEST_F(AgentStateTest, SessionSavesAreForcedAtStartThenThrottledByTheInterval)
{
    ASSERT_TRUE(m_state.StartSession(41, 7));
    EXPECT_EQ((std::vector<LONG>{41}), m_services.m_vecSaved) << "a new session is saved at once";

    // Time is counted from the save at the start. After 29 seconds nothing is posted, after 30 the
    // save is due, so the interval's end itself counts as elapsed.
    m_clock.Advance(29 * 1000);
    EXPECT_TRUE(m_state.SaveSession(false)) << "a session exists, saved or not";
    EXPECT_EQ(1u, m_services.m_vecSaved.size());
    m_clock.Advance(1000);
    EXPECT_TRUE(m_state.SaveSession(false));
    EXPECT_EQ(2u, m_services.m_vecSaved.size());
    // No time has passed since the previous save; the force flag alone causes this one. It also
    // starts the interval anew.
    EXPECT_TRUE(m_state.SaveSession(true)) << "forced saves ignore the interval";
    EXPECT_EQ(3u, m_services.m_vecSaved.size());

    // A refused post still counts as the save: the next unforced one waits for the interval.
    m_services.m_bAccept = false;
    // Counted from the start, the last save was at second 30, so the one at 61 is due and is
    // refused. The attempt at the same second is held back, and the next is posted at 91.
    m_clock.Advance(31 * 1000);
    EXPECT_TRUE(m_state.SaveSession(false));
    m_services.m_bAccept = true;
    EXPECT_TRUE(m_state.SaveSession(false));
    EXPECT_EQ(3u, m_services.m_vecSaved.size());
    m_clock.Advance(30 * 1000);
    EXPECT_TRUE(m_state.SaveSession(false));
    EXPECT_EQ(4u, m_services.m_vecSaved.size());

    EXPECT_TRUE(m_state.ClearSession());
    EXPECT_EQ(-1, m_state.GetSessionId());
}

TEST_F(AgentStateTest, SessionOperationsReachTheCurrentSession)
{
    COleDateTime odtStart;
    // The constructor takes the start time by reference and writes to it, so it needs a variable
    // and not a temporary.
    auto pSession = std::make_shared<CSession>(5, 7, odtStart);
    EXPECT_NE(0.0, static_cast<DATE>(odtStart)) << "a zero start becomes now, in the caller's variable too";
    pSession->SetIPAddress(u"10.0.0.9");
    pSession->SetHostName(u"desk9");
    ASSERT_TRUE(m_state.SetSession(pSession));

    LONG nAlarm = 0;
    EXPECT_TRUE(m_state.SetSessionAlarm(106, 4));
    // A second alarm with the same id replaces the value of the first: 4 becomes 8.
    EXPECT_TRUE(m_state.SetSessionAlarm(106, 8));
    EXPECT_TRUE(m_state.GetSessionAlarm(106, nAlarm));
    EXPECT_EQ(8, nAlarm);
    EXPECT_TRUE(m_state.RemoveSessionAlarm(106));
    EXPECT_FALSE(m_state.GetSessionAlarm(106, nAlarm));

    EXPECT_TRUE(m_state.CountSessionCall(true));
    EXPECT_TRUE(m_state.AddSessionPulses(false, 3));
    // Interview counting takes a mark and then an end, and the end uses up the mark. The result
    // true only says that there is a session, not that something was counted.
    EXPECT_TRUE(m_state.CountSessionInterviewEnd(0, false)) << "no interview marked: nothing counted";
    EXPECT_TRUE(m_state.MarkSessionInterviewStarted(1));
    EXPECT_TRUE(m_state.CountSessionInterviewEnd(5, false)) << "the end's own inbound flag counts";
    EXPECT_TRUE(m_state.CountSessionInterviewEnd(0, false)) << "counted once";
    EXPECT_TRUE(m_state.MarkSessionInterviewStarted(0));
    // Three ends carry code 0, but only this one has a mark before it. Of the two marked
    // interviews, the end with code 5 counts as outbound, started but not completed, and this one
    // as inbound, started and completed.
    EXPECT_TRUE(m_state.CountSessionInterviewEnd(0, true));

    COleDateTime odtIgnored;
    // Only a target for GetSession, which overwrites the zero ids; the checks then read this copy.
    CSession copy(0, 0, odtIgnored);
    ASSERT_TRUE(m_state.GetSession(copy));
    EXPECT_EQ(5, copy.GetSessionId());
    EXPECT_EQ(CString(u"10.0.0.9"), m_state.GetSessionIPAddress());
    EXPECT_EQ(CString(u"desk9"), m_state.GetSessionHostName());
    EXPECT_EQ(1, copy.GetInboundCalls());
    EXPECT_EQ(3, copy.GetOutboundPulseCount());
    EXPECT_EQ(1, copy.GetOutboundInterviewsStarted());
    EXPECT_EQ(0, copy.GetOutboundInterviewsCompleted());
    EXPECT_EQ(1, copy.GetInboundInterviewsStarted());
    EXPECT_EQ(1, copy.GetInboundInterviewsCompleted());
    EXPECT_FALSE(copy.GetAlarm(106, nAlarm));

    // Status timers: waiting 1 -> 18 without a break, selecting in 16, pausing in 2.
    EXPECT_TRUE(m_state.SetSessionStatus(1));
    m_clock.Advance(10 * 1000);
    EXPECT_TRUE(m_state.SetSessionStatus(18));
    m_clock.Advance(5 * 1000);
    EXPECT_TRUE(m_state.SetSessionStatus(16));
    m_clock.Advance(7 * 1000);
    EXPECT_TRUE(m_state.SetSessionStatus(2));
    m_clock.Advance(3 * 1000);
    // Leaving status 2 stops the pause timer. Ready time is 10 + 5 = 15 seconds, since 1 and 18
    // run on the same timer, selecting takes 7 and pausing 3.
    EXPECT_TRUE(m_state.SetSessionStatus(0));
    // The session is fetched again because the earlier copy was taken before the timers ran.
    ASSERT_TRUE(m_state.GetSession(copy));
    EXPECT_NEAR(15.0, copy.GetReadyTimer().GetDuration().GetTotalSeconds(), 0.01);
    EXPECT_NEAR(7.0, copy.GetSelectingNumberTimer().GetDuration().GetTotalSeconds(), 0.01);
    EXPECT_NEAR(3.0, copy.GetPauseTimer().GetDuration().GetTotalSeconds(), 0.01);
}

TEST_F(AgentStateTest, SupervisorSessionIsSavedForcedAndKeepsItsToken)
{
    COleDateTime odtStart;
    auto pSession = std::make_shared<CSessionSupervisor>(9, 7, odtStart);
    pSession->SetToken(u"E-abc");
    // Setting the session saves it at once, as starting an agent session does, and this save
    // begins the interval for the unforced one below.
    ASSERT_TRUE(m_state.SetSupervisorSession(pSession));
    EXPECT_EQ((std::vector<LONG>{-9}), m_services.m_vecSaved);
    EXPECT_TRUE(m_state.SaveSupervisorSession(false));
    EXPECT_EQ(1u, m_services.m_vecSaved.size()) << "within the interval";
    EXPECT_EQ(9, m_state.GetSupervisorSessionId());
    EXPECT_EQ(CString(u"E-abc"), m_state.GetSupervisorSessionToken());
    EXPECT_EQ(-1, m_state.GetSessionId()) << "the two sessions are apart";
    EXPECT_TRUE(m_state.ClearSupervisorSession());
    // The first call removed the session, so the second finds none and answers false.
    EXPECT_FALSE(m_state.ClearSupervisorSession());
}

TEST_F(AgentStateTest, SkillCategoriesAreStoredInReverseAndAppendedToTheCallersArray)
{
    CContactCategoryArray source;
    source.Add(Category(0xA));
    source.Add(Category(0xB));
    source.Add(Category(0xC));
    m_state.AddSkillCategory(Category(1));
    // Without the replace flag the stored category 1 stays in front, and the source is added from
    // its end: C, B, A. The caller's 0xFF remains first, because the getter only appends.
    m_state.SetSkillCategories(source, false);
    CContactCategoryArray out;
    out.Add(Category(0xFF));
    m_state.GetSkillCategories(out);
    EXPECT_EQ((std::vector<CString>{u"0xFF", u"0x01", u"0x0C", u"0x0B", u"0x0A"}), Texts(out));

    m_state.SetSkillCategories(source, true);
    // The caller has to empty the array itself; otherwise the five earlier entries would stay
    // before the new three.
    out.RemoveAll();
    m_state.GetSkillCategories(out);
    EXPECT_EQ((std::vector<CString>{u"0x0C", u"0x0B", u"0x0A"}), Texts(out));
    EXPECT_EQ(3, m_state.GetSkillCategoryCount());
    m_state.ClearSkillCategories();
    EXPECT_EQ(0, m_state.GetSkillCategoryCount());
}

TEST_F(AgentStateTest, QuotaCategoryCacheAnswersWhatWasMarked)
{
    bool bIn = false;
    // The return value tells whether the category was marked at all, and only then does bIn carry
    // the answer. An unmarked category is thus different from one marked as not in the skills.
    EXPECT_FALSE(m_state.GetQuotaCategoryInSkills(Category(2), bIn));
    m_state.MarkQuotaCategoryNotInSkills(Category(2));
    m_state.MarkQuotaCategoryInSkills(Category(3));
    m_state.MarkQuotaCategoryInSkills(Category(4));
    ASSERT_TRUE(m_state.GetQuotaCategoryInSkills(Category(2), bIn));
    EXPECT_FALSE(bIn);
    m_state.MarkQuotaCategoryInSkills(Category(2));
    ASSERT_TRUE(m_state.GetQuotaCategoryInSkills(Category(2), bIn));
    EXPECT_TRUE(bIn) << "a mark overwrites";

    CList<CContactCategory> list;
    list.AddTail(Category(9));
    // Category 2 was marked anew as in the skills, so 2, 3 and 4 are returned. The 9 put in before
    // is gone, unlike the entry kept by GetSkillCategories.
    m_state.GetQuotaCategoriesInSkills(list);
    EXPECT_EQ(3, list.GetCount()) << "the caller's list is emptied first";
    m_state.ClearQuotaCategories();
    EXPECT_FALSE(m_state.GetQuotaCategoryInSkills(Category(3), bIn));
}

TEST_F(AgentStateTest, DumpListsSkillThenQuotaCategoriesInAndNotInSkills)
{
    CString strEmpty;
    // All three headings are written even when there is nothing to list, each with count 0.
    m_state.DumpOutboundCategories(strEmpty, 7);
    EXPECT_EQ(CString(u"\tAgent 7 - outbound skill categories (count: 0):\r\n"
                      u"\tAgent 7 - outbound quota categories in skills (count: 0):\r\n"
                      u"\tAgent 7 - outbound quota categories not in skills (count: 0):\r\n"),
              strEmpty);

    // A category without bytes is a valid entry: it is counted and printed as a bare "0x".
    m_state.AddSkillCategory(CAgentState::GetEmptyCategory());
    m_state.AddSkillCategory(Category(0x1F));
    m_state.MarkQuotaCategoryInSkills(Category(0x02));
    m_state.MarkQuotaCategoryNotInSkills(Category(0x03));
    m_state.MarkQuotaCategoryInSkills(Category(0x04));
    // The dump is appended to the text it is given, so "before" must still be there afterwards.
    CString strText(u"before\r\n");
    m_state.DumpOutboundCategories(strText, 12);
    // The cache is listed in its map order: among one-byte values the larger bytes come first.
    EXPECT_EQ(CString(u"before\r\n"
                      u"\tAgent 12 - outbound skill categories (count: 2):\r\n"
                      u"\t\t0x\r\n"
                      u"\t\t0x1F\r\n"
                      u"\tAgent 12 - outbound quota categories in skills (count: 2):\r\n"
                      u"\t\t0x04\r\n"
                      u"\t\t0x02\r\n"
                      u"\tAgent 12 - outbound quota categories not in skills (count: 1):\r\n"
                      u"\t\t0x03\r\n"),
              strText);
}

TEST_F(AgentStateTest, LiveCallsAreListedOnceAndAnswerWhetherNoneIsLeft)
{
    struct Step {
        LONG nCall;
        bool bEnded;
        bool bEmptyAfter;
        INT_PTR nCountAfter;
    };
    const Step steps[] = {
        {7, true, true, 0},    // an unlisted call that ends changes nothing
        {7, false, false, 1},
        {7, false, false, 1},  // listed once
        {8, false, false, 2},
        {7, true, false, 1},
        {8, true, true, 0},
    };
    for (const Step& s : steps) {
        // The result says whether the list is empty after the update, not whether the update
        // changed something. Ending call 7 while 8 is still listed therefore answers false.
        EXPECT_EQ(s.bEmptyAfter, m_state.UpdateActiveCall(s.nCall, s.bEnded)) << s.nCall << " " << s.bEnded;
        EXPECT_EQ(s.nCountAfter, m_state.GetActiveCallCount());
    }
    m_state.UpdateActiveCall(3, false);
    // Here the result does tell whether the call was found: 4 was never listed, 3 was.
    EXPECT_FALSE(m_state.RemoveActiveCall(4));
    EXPECT_TRUE(m_state.RemoveActiveCall(3));
}

TEST_F(AgentStateTest, AWindowHasOneStatisticsRequestOfEachKindAtATime)
{
    CContactListIdList lists;
    lists.AddTail(3);
    // A request is registered per window and kind, and is passed on to the services only if that
    // window has none of the kind running. Ending it makes room for the next.
    EXPECT_TRUE(m_state.BeginNextCallStatsRequest(100, 1500, 7, lists, false, 7));
    EXPECT_FALSE(m_state.BeginNextCallStatsRequest(100, 1500, 7, lists, false, 7)) << "earlier request runs";
    EXPECT_TRUE(m_state.BeginCallsStatsRequest(100, 1501, 7, lists, COleDateTime(), 7)) << "the other kind";
    EXPECT_TRUE(m_state.BeginNextCallStatsRequest(200, 1500, 7, lists, false, 7));
    EXPECT_EQ((std::vector<ULONGLONG>{100, 1100, 200}), m_services.m_vecRequests) << "refused ones ask nothing";

    EXPECT_FALSE(m_state.EndNextCallStatsRequest(300)) << "unknown window";
    EXPECT_TRUE(m_state.EndNextCallStatsRequest(100));
    EXPECT_FALSE(m_state.EndNextCallStatsRequest(100));
    EXPECT_TRUE(m_state.BeginNextCallStatsRequest(100, 1500, 7, lists, false, 7));
    // Windows 100 and 200 both have a next-call request at this point, and the clearing drops
    // both.
    m_state.ClearNextCallStatsRequests();
    EXPECT_FALSE(m_state.EndNextCallStatsRequest(200));
    EXPECT_TRUE(m_state.EndCallsStatsRequest(100)) << "not cleared with the next-call requests";
}

TEST_F(AgentStateTest, PushRecordsAreKeptPerKindAndClearedTogether)
{
    const COleDateTime odt(2026, 3, 29, 1, 59, 0);
    EXPECT_EQ(-1, m_state.GetTaskPushVersion(5));
    // An unknown id yields a default date, which has the value zero but the status valid. The
    // status therefore cannot tell a missing record from a real one.
    EXPECT_EQ(COleDateTime(), m_state.GetListPushTime(5));
    EXPECT_EQ(COleDateTime::valid, m_state.GetListPushTime(5).GetStatus());
    m_state.SetTaskPushVersion(5, 3);
    m_state.SetListPushTime(5, odt);
    m_state.SetAgentPushVersion(5, 9);
    // The time goes to agent 6 and the version to agent 5, so either can be recorded without the
    // other.
    m_state.SetAgentPushTime(6, odt);
    EXPECT_EQ(3, m_state.GetTaskPushVersion(5));
    EXPECT_EQ(-1, m_state.GetListPushVersion(5)) << "kinds are apart";
    EXPECT_EQ(odt, m_state.GetListPushTime(5));
    // Task 5 has a version but no time, and the time stored for list 5 does not show through.
    EXPECT_EQ(COleDateTime(), m_state.GetTaskPushTime(5));
    EXPECT_EQ(9, m_state.GetAgentPushVersion(5));
    EXPECT_EQ(odt, m_state.GetAgentPushTime(6));
    m_state.ClearPushRecords();
    EXPECT_EQ(-1, m_state.GetTaskPushVersion(5));
    EXPECT_EQ(-1, m_state.GetAgentPushVersion(5));
    EXPECT_EQ(COleDateTime(), m_state.GetAgentPushTime(6));
}
