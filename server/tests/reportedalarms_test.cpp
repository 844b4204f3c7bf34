/*
 * Feeds single reports into the alarm option and checks the alarms that come out: what is inserted
 * through the writer, what the centre updates and shows, and what an agent keeps as running. The
 * fixture's centre and writer record all this, and AdvanceSeconds moves the clock, so durations
 * can be checked exactly. Unread e-mail alarms are raised through their own table and grow older
 * with each CheckAlarms.
 */
#include <gtest/gtest.h>

#include "server/alarms/alarmround.h"
#include "server/tests/alarmtestcentre.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace reportedalarmstest {

namespace {

using namespace alarmtest;

class ReportedAlarms : public CAlarmEngineTest {
public:
    CAlarmOption& Option() { return m_centre.Option(); }
    // EXPECT does not leave the function on failure, so an empty alarm is returned instead of
    // reading the end of an empty list.
    CAlarm LastInserted()
    {
        const std::vector<CAlarm> arr = m_writer.Inserted();
        EXPECT_FALSE(arr.empty());
        return arr.empty() ? CAlarm() : arr.back();
    }
};

TEST_F(ReportedAlarms, OneOffReportsBecomeAlarmsOfTheirKind)
{
    // Gives survey 12 a name, which codes 82 and 84 add to their source. Code 81 passes object id
    // 3 and keeps the plain "WebLive".
    m_centre.m_mapSurveys[12] = u"Customer survey";
    // The "%s%n" row shows that reported text is inserted as it stands and not read as a format.
    // Agent 99 does not exist, so its source is just "Agent".
    const struct {
        std::function<bool(CAlarmOption&)> fnRaise;
        LONG nCode;
        const char* pszTitle;
        const char* pszSource;
        LONG nObjectId;
    } cases[] = {
        {[](CAlarmOption& o) { return o.RaiseTelephonyServerAlarm(55, u"Disk D: 2% free", 2, 5); }, 55,
         "Disk D: 2% free", "Vocatra: Low free disk space", 0},
        {[](CAlarmOption& o) { return o.RaiseTelephonyServerAlarm(51, u"DID 123", 0, 0); }, 51, "DID 123", "Vocatra",
         0},
        {[](CAlarmOption& o) { return o.RaiseTelephonyServerAlarm(57, u"DID 5", 10, 8); }, 57, "DID 5",
         "Vocatra: Max Incomming Calls For DID", 0},
        {[](CAlarmOption& o) { return o.RaiseWebServerAlarm(81, u"2.1", 3, 0, 0); }, 81, "TevraExt.dll version 2.1",
         "WebLive", 3},
        {[](CAlarmOption& o) { return o.RaiseWebServerAlarm(82, u"timeout", 12, 0, 0); }, 82,
         "Error updating survey with new content: timeout", "WebLive - Survey: Customer survey", 12},
        {[](CAlarmOption& o) { return o.RaiseWebServerAlarm(84, u"%s%n", 12, 0, 0); }, 84,
         "Error updating survey resources: %s%n", "WebLive - Survey: Customer survey", 12},
        {[](CAlarmOption& o) { return o.RaiseWebServerAlarm(95, u"http://x", 0, 0, 0); }, 95,
         "Autoupdater: Repeating requests for setups from the same source (http://x).", "WebLive", 0},
        {[](CAlarmOption& o) { return o.RaiseServerAlarm(90, u"", 0, 0); }, 90, "Check log file for errors !", "Qel",
         0},
        {[](CAlarmOption& o) { return o.RaiseServerAlarm(94, u"", 0, 0); }, 94,
         "Slow Database: Executing a GetDate query exceeds the treshold execution time", "Qel", 0},
        {[](CAlarmOption& o) { return o.RaiseReportingServiceAlarm(u"Report 9", u"failed"); }, 701, "failed",
         "Report 9", 0},
        {[](CAlarmOption& o) { return o.RaiseExportServiceAlarm(u"Export", u"disk full"); }, 750, "disk full",
         "Export", 0},
        {[](CAlarmOption& o) { return o.RaiseInterviewerAlarm(804, u"", 99, 0, 0); }, 804,
         "Voip Soft Phone: No speakers found", "Agent", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nCode);
        // Clears what the centre recorded, so each row sees one update and one shown alarm. The
        // writer's list keeps growing, which is why the first row can still be read as element 0
        // after the loop.
        m_centre.ClearRecords();
        ASSERT_TRUE(c.fnRaise(Option()));
        const CAlarm alarm = LastInserted();
        EXPECT_EQ(alarm.GetCode(), c.nCode);
        EXPECT_EQ(U8(alarm.GetName()), c.pszTitle);
        EXPECT_EQ(U8(alarm.GetSource()), c.pszSource);
        EXPECT_EQ(alarm.GetObjectId(), c.nObjectId);
        EXPECT_EQ(alarm.GetTime(), GetAlarmTimeUtc());
        EXPECT_TRUE(CAlarm::Exists(alarm.GetId()));
        EXPECT_EQ(m_centre.Updates(), std::vector<LONG>{alarm.GetId()});
        EXPECT_EQ(m_centre.Shown(), std::vector<LONG>{alarm.GetId()});
    }
    // The last row passed 0 as its value; the first, checked next, passed value 2 and threshold 5.
    EXPECT_EQ(LastInserted().GetValue(), 0);
    EXPECT_EQ(m_writer.Inserted()[0].GetValue(), 2);
    EXPECT_EQ(m_writer.Inserted()[0].GetThreshold(), 5);
    EXPECT_EQ(g_nAsserts, 0);

    // Not recorded: the report is kept for a later round.
    m_writer.FailInsert(true);
    EXPECT_FALSE(Option().RaiseServerAlarm(93, u"", 0, 0));
}

TEST_F(ReportedAlarms, AnInterviewersRunningAlarmsEndWithTheNextOrWithTheEndReport)
{
    auto pAgent = m_centre.Add(m_centre.m_mapAgents, 3, u"Ann Agent");
    ASSERT_TRUE(Option().RaiseInterviewerAlarm(803, u"cpu", 3, 95, 0));
    // The agent keeps one running alarm id per code, and 0 when none is running.
    const LONG nFirst = pAgent->RunningAlarmId(803);
    ASSERT_GT(nFirst, 0);
    EXPECT_TRUE(Stored(nFirst)->GetRunning().IsRunning());
    EXPECT_EQ(U8(Stored(nFirst)->GetSource()), "Ann Agent");

    AdvanceSeconds(20);
    ASSERT_TRUE(Option().RaiseInterviewerAlarm(803, u"cpu", 3, 97, 0));
    const LONG nSecond = pAgent->RunningAlarmId(803);
    ASSERT_GT(nSecond, nFirst);
    // The first ended when the second was recorded for the agent: stopped and written.
    EXPECT_FALSE(Stored(nFirst)->GetRunning().IsRunning());
    ASSERT_EQ(m_writer.PostedOf(nFirst).size(), 1u);
    // The value of an ended alarm is the time it ran in seconds: 20 passed between the two
    // reports.
    EXPECT_EQ(m_writer.PostedOf(nFirst)[0].GetValue(), 20);

    AdvanceSeconds(15);
    m_centre.ClearRecords();
    // Empty text with zero values is the end report for this code. It is not so for every code:
    // 804, in the test above, raises an alarm with the same arguments.
    ASSERT_TRUE(Option().RaiseInterviewerAlarm(803, u"", 3, 0, 0));
    EXPECT_EQ(pAgent->RunningAlarmId(803), 0);
    EXPECT_FALSE(Stored(nSecond)->GetRunning().IsRunning());
    ASSERT_EQ(m_writer.PostedOf(nSecond).size(), 1u);
    // Counted from the second report and not from the first, so 15 and not 35.
    EXPECT_EQ(m_writer.PostedOf(nSecond)[0].GetValue(), 15);
    EXPECT_EQ(m_centre.Updates(), std::vector<LONG>{nSecond});
    EXPECT_EQ(m_writer.Inserted().size(), 2u);  // an end report raises nothing

    // A repeated end report, or one of an agent that does not exist, has nothing to end and is done:
    // kept, it would end the agent's next alarm of the kind.
    EXPECT_TRUE(Option().RaiseInterviewerAlarm(803, u"", 3, 0, 0));
    EXPECT_TRUE(Option().RaiseInterviewerAlarm(806, u"", 44, 0, 0));
    // The end reports above were answered with true and not kept, so this new alarm has to stay
    // running.
    ASSERT_TRUE(Option().RaiseInterviewerAlarm(803, u"cpu", 3, 90, 0));
    EXPECT_TRUE(Stored(pAgent->RunningAlarmId(803))->GetRunning().IsRunning());
    // One write for each of the two ended alarms; the repeated end reports and the new running
    // alarm add none.
    EXPECT_EQ(m_writer.Posted().size(), 2u);
}

TEST_F(ReportedAlarms, UnreadEmailAlarmsAgeWithEveryRound)
{
    // Switches on code 50; the 1 comes back below as a threshold of 3600 seconds, that is, one
    // hour.
    Option().SetFromString(u"50:1;");
    CUnreadEmailAlarms& unread = m_centre.GetUnreadEmailAlarms();
    unread.RaiseUnreadEmailAlarm(&Option(), u"mbx1", 7200, u"3 unread e-mails in mbx1");
    const LONG nId = unread.Lookup(u"mbx1");
    ASSERT_GT(nId, 0);
    const CAlarm inserted = LastInserted();
    EXPECT_EQ(inserted.GetCode(), 50);
    EXPECT_EQ(inserted.GetThreshold(), 3600);
    EXPECT_EQ(U8(inserted.GetSource()), "Vocatra");
    EXPECT_EQ(U8(inserted.GetName()), "3 unread e-mails in mbx1");
    // The age passed in becomes the value at once: 7200 seconds, shown as 02:00:00.
    EXPECT_EQ(Stored(nId)->GetValue(), 7200);
    EXPECT_EQ(Stored(nId)->GetValueText(), CString(u"0 Day(s) 02:00:00"));

    AdvanceSeconds(10);
    CheckAlarms(m_centre);
    // The round adds the time that has passed: 7200 + 10.
    EXPECT_EQ(Stored(nId)->GetValue(), 7210);

    // A report of a key that has its alarm raises no second one.
    unread.RaiseUnreadEmailAlarm(&Option(), u"mbx1", 60, u"again");
    EXPECT_EQ(m_writer.Inserted().size(), 1u);
    // One that could not be recorded leaves no entry; the next report of the key tries again.
    m_writer.FailInsert(true);
    unread.RaiseUnreadEmailAlarm(&Option(), u"mbx2", 60, u"x");
    // Lookup answers -1 for a key without an alarm. Had the failed attempt left an entry, the next
    // report would count as a repeat and raise nothing.
    EXPECT_EQ(unread.Lookup(u"mbx2"), -1);
    m_writer.FailInsert(false);
    unread.RaiseUnreadEmailAlarm(&Option(), u"mbx2", 60, u"x");
    EXPECT_GT(unread.Lookup(u"mbx2"), nId);
    // Without an option no alarm can be raised, and the key must not be entered either.
    unread.RaiseUnreadEmailAlarm(nullptr, u"mbx3", 60, u"x");
    EXPECT_EQ(unread.Lookup(u"mbx3"), -1);
}

}  // namespace

}  // namespace reportedalarmstest
