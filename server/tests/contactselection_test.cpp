// The next contact for an agent through the list database object on both backends: the inputs it gathers,
// the contact it reads, the agent it assigns, and random lists checked against a plain ranking written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "db/ado/adoconnection.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/call.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "platform/timeutil.h"
#include "server/lists/contactlistdb.h"
#include "server/tests/listdbfixture.h"
#include "testsupport/dbtestenv.h"
#include "testsupport/logcapture.h"

namespace {

// The category is the single byte n, so Cat(3) is the byte 03, the same value that Insert writes
// into a category column for 3.
CContactCategory Cat(int n)
{
    CContactCategory c;
    const BYTE b = static_cast<BYTE>(n);
    c.SetBytes(&b, 1);
    return c;
}

// One row of the list table as the ranking reads it.
struct SRow {
    // The tests fill rows with designated initialisers, which must follow the order of
    // declaration, so moving a field here breaks them at compile time. The defaults describe a
    // regular contact that can be called: category 1, skill 1, no time, no agent.
    int nId = 0;
    double dPriority = 1;  // TevPriority; the trigger turns it into the working priority
    int nImportance = -1;  // -1: no appointment
    int nCallNow = 0;
    int nCategory = 1;
    int nReached = 0;
    int nSkill = 1;
    int nCallCount = 0;
    // Keeps a row out of the first candidate altogether, and out of the regular one unless the
    // contact was never called.
    int nOverCallback = 0;
    int nAgent = 0;        // appointment agent
    int nAgoMinutes = -1000;  // time available that many minutes before now (negative: in the future); -1000: none
    int nInCall = 0;
    // A last result of 0 takes the contact out of the selection, so no result has to be NULL in
    // the table and not 0.
    int nLastResult = -1;  // -1: none
    double dWorking = 0;   // read back after the trigger ran
};

class ContactSelectionTest : public CListDbTest {
protected:
    std::vector<CContactListField> Fields() const override { return {Field("Name", 10, 50), Field("Phone", 10, 20, 2)}; }
    void SetUp() override
    {
        CListDbTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be asked for here before Exec uses the database.
        if (HasFatalFailure() || IsSkipped()) return;
        Exec(U("CREATE TABLE \"AgentsLoggedOn\" (\"AgentId\" INT NOT NULL PRIMARY KEY, \"OutboundTaskId\" INT)"));
    }

    // Writes the row into TevList7 and turns the markers for "none" into NULL: -1 for importance
    // and last result, -1000 for the time. The phone number is 55 followed by the id, so contact 2
    // has 552 and a test can tell from the number which row was read.
    void Insert(const SRow& r)
    {
        // The backends write a binary literal differently: 1 becomes '\x01'::bytea on PostgreSQL
        // and X'01' on the other.
        auto bytes = [&](int n) {
            CString str;
            str.Format(m_bPg ? u"'\\x%02x'::bytea" : u"X'%02x'", n);
            return str;
        };
        CString strAvailable = u"NULL";
        // Minutes count back from m_odtNow: 20 gives 11:40:00 and -10 gives 12:10:00. The format
        // stops at the seconds, so the milliseconds are added as text.
        if (r.nAgoMinutes != -1000)
            strAvailable = u"'" + (m_odtNow - COleDateTimeSpan(0, 0, r.nAgoMinutes, 0)).Format(u"%Y-%m-%d %H:%M:%S") + u".000'";
        CString str;
        // The GetString pointers belong to temporaries that live until this statement ends.
        // Pulling an argument out into a pointer variable would leave it dangling.
        str.Format(u"INSERT INTO \"TevList7\" (\"TevInterview\",\"TevPriority\",\"TevAppImportance\",\"TevCallNow\","
                   u"\"TevQuotaCategory\",\"TevQuotaReached\",\"TevSkillCategory\",\"TevCallCount\",\"TevIsOverCallback\","
                   u"\"TevAppAgentId\",\"TevTimeAvailableUTC\",\"TevInCall\",\"TevLastTelephonyResult\",\"Phone\") "
                   u"VALUES (%d,%g,%s,%d,%s,%d,%s,%d,%d,%d,%s,%d,%s,'55%d')",
                   r.nId, r.dPriority, r.nImportance < 0 ? u"NULL" : Num(r.nImportance).GetString(), r.nCallNow,
                   bytes(r.nCategory).GetString(), r.nReached, bytes(r.nSkill).GetString(), r.nCallCount,
                   r.nOverCallback, r.nAgent, strAvailable.GetString(), r.nInCall,
                   r.nLastResult < 0 ? u"NULL" : Num(r.nLastResult).GetString(), r.nId);
        Exec(str);
    }

    // The trigger computes this value, so the row must have been inserted before. Reading it back
    // keeps the trigger's formula out of the tests.
    double WorkingPriority(int nId)
    {
        return m_pConn->QueryValue(U("SELECT \"TevTelephonyWorkingPriority\" FROM \"TevList7\" WHERE \"TevInterview\"=") + Num(nId))
            .AsDouble();
    }

    // Blocked categories stay empty unless the caller adds some. The time set here is the one that
    // decides which contacts are due, so a test moves the selection in time by overwriting it.
    CContactListDB::STelephonySelectionInputs Inputs(std::vector<LONG> inUse = {}, std::vector<int> skills = {1})
    {
        CContactListDB::STelephonySelectionInputs in;
        in.arrContactIdsInUse = std::move(inUse);
        for (int n : skills) in.arrSkillCategories.push_back(Cat(n));
        in.odtCategorySizeNow = m_odtNow;
        return in;
    }

    // A fixed time instead of the clock: rows and selections are both placed relative to it, so
    // "exactly at its time" can be tested to the second.
    const COleDateTime m_odtNow{2026, 3, 2, 12, 0, 0};
};

TEST_P(ContactSelectionTest, ChoosesReadsAndAssignsTheAgent)
{
    auto pSettings = std::make_shared<CAppointmentSettings>();
    // With this type and the 30 minutes below, agent 9's appointment is still closed to agent 5 at
    // 20 minutes past its time and open at 40.
    pSettings->SetCallbackType(0);
    pSettings->SetReleaseTime(COleDateTimeSpan(0, 0, 30, 0));  // released 30 minutes past its time
    m_pList->SetAppointmentSettings(pSettings);
    const std::vector<CContactCategory> allowed{Cat(1)};

    struct Case {
        const char* pszName;
        std::vector<SRow> rows;
        LONG nAgent;
        // Two separate ways to exclude contacts: inUse travels in the selection inputs, extra is
        // the optional list argument of the call.
        std::vector<LONG> inUse, extra;
        std::vector<int> skills;
        int nExpected;      // 0: none
        LONG nExpectedAgent;  // the contact's agent afterwards; the caller put 77 there
    };
    // In the case with handed out ids, contact 1 (priority 9) and contact 2 (priority 8) would
    // both come before contact 3. Contact 1 is in both lists and twice in the second, contact 2
    // only in the second, so 3 is left as the answer.
    const Case cases[] = {
        {"nothing callable", {{.nId = 1, .nAgoMinutes = -10}, {.nId = 2, .nLastResult = 0}}, 5, {}, {}, {1}, 0, 0},
        {"a regular contact gets no agent", {{.nId = 1}}, 5, {}, {}, {1}, 1, 0},
        {"the agent's own appointment gets the agent", {{.nId = 2, .nImportance = 0, .nAgent = 5, .nAgoMinutes = 20}}, 5, {}, {}, {1}, 2, 5},
        {"a released appointment keeps the caller's agent", {{.nId = 2, .nImportance = 0, .nAgent = 9, .nAgoMinutes = 40}}, 5, {}, {}, {1}, 2, 77},
        {"another agent's appointment not yet released", {{.nId = 2, .nImportance = 0, .nAgent = 9, .nAgoMinutes = 20}}, 5, {}, {}, {1}, 0, 0},
        {"agent 0: skills do not restrict", {{.nId = 1, .nSkill = 3}}, 0, {}, {}, {}, 1, 0},
        {"agent 0: an appointment agent's contact is left", {{.nId = 2, .nImportance = 0, .nAgent = 9, .nAgoMinutes = 20}}, 0, {}, {}, {}, 0, 0},
        {"the agent's skills restrict", {{.nId = 1, .nSkill = 3}}, 5, {}, {}, {1}, 0, 0},
        {"handed out and extra ids are left, repeated ones once", {{.nId = 1, .dPriority = 9}, {.nId = 2, .dPriority = 8}, {.nId = 3}},
         5, {1}, {1, 2, 1}, {1}, 3, 0},
        {"the selection time is the list's count time", {{.nId = 1, .nAgoMinutes = 0}}, 5, {}, {}, {1}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The cases use the same ids again, so each one relies on Open to give a list without the
        // rows of the case before.
        CTestListDB& db = Open();
        for (const SRow& r : c.rows) Insert(r);
        CContact contact;
        // A mark that shows what the selection did with the agent: 0 means it was cleared, 5 that
        // the asking agent was assigned, 77 that it was left alone.
        contact.SetAgentId(77);
        // An empty extra list is passed as a null pointer, so most cases also cover the call
        // without the optional list.
        const bool b = db.GetContactForTelephony(&allowed, c.nAgent, contact, c.extra.empty() ? nullptr : &c.extra, false,
                                                 Inputs(c.inUse, c.skills));
        EXPECT_EQ(c.nExpected != 0, b) << contact.GetId();
        // After a false return the contact's content is not checked, so nothing here promises what
        // it holds then.
        if (c.nExpected) {
            EXPECT_EQ(c.nExpected, contact.GetId());
            EXPECT_EQ(U("55") + Num(c.nExpected), contact.GetPhoneNumberWithPrefix());
            EXPECT_DOUBLE_EQ(WorkingPriority(c.nExpected), contact.GetTelephonyWorkingPriority());
            EXPECT_EQ(c.nExpectedAgent, contact.GetAgentId());
        }
        EXPECT_EQ(CString(), db.m_strErrors);
    }
    EXPECT_TRUE(m_log.Lines().empty());
}

// The appointment-release rules live in what the database runs: a change of settings followed by a new
// initialisation, without a verification of the table, must reach the next selection, and so must a
// selection whose database lost its copy of them.
TEST_P(ContactSelectionTest, SelectionFollowsSettingsChangedSinceTheVerification)
{
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(0);
    m_pList->SetAppointmentSettings(pSettings);
    CTestListDB& db = Open();
    Insert({.nId = 2, .nImportance = 0, .nAgent = 9, .nAgoMinutes = 20});
    const std::vector<CContactCategory> allowed{Cat(1)};
    CContact contact;
    // The appointment is 20 minutes past its time but belongs to agent 9, and under callback type
    // 0 agent 5 does not get it.
    EXPECT_FALSE(db.GetContactForTelephony(&allowed, 5, contact, nullptr, false, Inputs()));

    auto pReleasing = std::make_shared<CAppointmentSettings>();
    pReleasing->SetCallbackType(3);  // released to other agents at once
    m_pList->SetAppointmentSettings(pReleasing);
    // The settings are changed on the list object first and Initialize comes after, before the
    // next selection. The same order is used below to take the release back.
    db.Initialize(true, false);
    ASSERT_TRUE(db.GetContactForTelephony(&allowed, 5, contact, nullptr, false, Inputs()));
    EXPECT_EQ(2, contact.GetId());

    // The way back matters as much: a release rule that stayed in the database would still hand
    // agent 9's appointment to agent 5.
    m_pList->SetAppointmentSettings(pSettings);
    db.Initialize(true, false);
    EXPECT_FALSE(db.GetContactForTelephony(&allowed, 5, contact, nullptr, false, Inputs()));
    if (m_bPg) {
        // Dropped behind the object's back: reported once, made again at the next selection.
        Exec(U("DROP FUNCTION \"TevList7_Select\""));
        // Asked for agent 9, who owns the appointment. The release settings cannot refuse it to
        // him, so a false here comes from the dropped function.
        EXPECT_FALSE(db.GetContactForTelephony(&allowed, 9, contact, nullptr, false, Inputs()));
        EXPECT_NE(CString(), db.m_strErrors);
        // Emptied so that the check at the end sees only errors reported after the function was
        // made again.
        db.m_strErrors.Empty();
        ASSERT_TRUE(db.GetContactForTelephony(&allowed, 9, contact, nullptr, false, Inputs()));
        EXPECT_EQ(2, contact.GetId());
    }
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactSelectionTest, InCallMarkTakesTheContactOutAndSwitchesItsMode)
{
    CTestListDB& db = Open();
    // The priorities 9, 5 and 1 put contact 3 last. It can be the answer below only if both
    // contacts ahead of it are really out.
    Insert({.nId = 1, .dPriority = 9});
    Insert({.nId = 2, .dPriority = 5});
    Insert({.nId = 3});
    Exec(U("UPDATE \"TevList7\" SET \"TevMode\"=2 WHERE \"TevInterview\"=2"));
    const std::vector<CContactCategory> allowed{Cat(1)};
    CContact contact;

    // The last argument decides whether the mode is switched along with the mark: with true
    // contact 1 ends in mode 1, with false contact 2 further down stays in mode 2.
    EXPECT_TRUE(db.SetContactInCall(1, true, true));
    ASSERT_TRUE(db.GetContactForTelephony(&allowed, 5, contact, nullptr, false, Inputs()));
    EXPECT_EQ(3, contact.GetId());  // 1 is in call, 2 is on the web channel
    EXPECT_EQ(1, m_pConn->QueryValue(U("SELECT \"TevMode\" FROM \"TevList7\" WHERE \"TevInterview\"=1")).AsInt64());
    EXPECT_EQ(1, m_pConn->QueryValue(U("SELECT \"TevInCall\" FROM \"TevList7\" WHERE \"TevInterview\"=1")).AsInt64());

    // Brief contacts keep their channel mode.
    EXPECT_TRUE(db.SetContactInCall(2, true, false));
    EXPECT_EQ(2, m_pConn->QueryValue(U("SELECT \"TevMode\" FROM \"TevList7\" WHERE \"TevInterview\"=2")).AsInt64());
    EXPECT_TRUE(db.SetContactInCall(1, false, true));
    EXPECT_FALSE(db.SetContactInCall(99, true, true));  // no row: false without a report
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactSelectionTest, CallsAreWrittenOnceAndTheCycleIsReadBack)
{
    CTestListDB& db = Open();
    Insert({.nId = 1});
    CContact contact;
    contact.SetId(1);
    // Midnight on the day of the calls, so every call in this test lies after it. The call time
    // alone therefore cannot tell the old cycle from the new one.
    const COleDateTime odtRecover(2026, 3, 1, 0, 0, 0);
    // Writes one call and gives the history as "minute:result:call id;" with the contact's call count.
    auto write = [&](bool bUpdate, LONG nCallId, int nMinute, SHORT nResult) {
        CCall call;
        call.SetCallId(nCallId);
        call.SetTime(COleDateTime(2026, 3, 1, 9, nMinute, 0));
        call.SetResult(nResult);
        call.SetAgentId(11);
        call.SetTelephone(U("0301 555"));
        std::vector<CCall> history;
        EXPECT_TRUE(db.WriteCallGetHistory(bUpdate, contact, call, history));
        // The call keeps the contact's recovery time; a contact never recovered gives the zero date.
        const COleDateTime odtExpected = contact.GetRecoverTime().GetStatus() == COleDateTime::null ? COleDateTime(0.0)
                                                                                                    : contact.GetRecoverTime();
        // WriteCallGetHistory fills the recovery time into the call it is given, so the call is
        // compared after the write and not before.
        EXPECT_EQ(odtExpected, call.GetRecoverTime());
        // The string keeps the order in which the history was returned, so the comparisons below
        // check the sorting as well as the content.
        std::string str;
        for (const CCall& c : history) {
            EXPECT_EQ(11, c.GetAgentId());
            EXPECT_EQ(U("0301 555"), c.GetTelephone());
            str += std::to_string(c.GetTime().GetMinute()) + ":" + std::to_string(c.GetResult()) + ":" +
                   std::to_string(c.GetCallId()) + ";";
        }
        // The count is set on the contact by the same call that reads the history, and it covers
        // the current cycle only: 4 after call 56, then 1 after the recovery.
        EXPECT_EQ(static_cast<LONG>(history.size()), contact.GetCallCount());
        return str;
    };
    // The call is written with id 0, and the history returned at once already contains it.
    EXPECT_EQ("30:4:0;", write(false, 0, 30, 4));
    EXPECT_EQ("10:4:0;30:4:0;", write(false, 0, 10, 4));  // call id 0 always writes
    // From here on an id above 0 identifies the call: 55 gets one row, which the next steps try to
    // write again and then rewrite.
    EXPECT_EQ("10:4:0;30:4:0;40:5:55;", write(false, 55, 40, 5));
    EXPECT_EQ("10:4:0;30:4:0;40:5:55;", write(false, 55, 50, 6));  // an id already written is not written again
    EXPECT_EQ("10:4:0;30:4:0;45:7:55;", write(true, 55, 45, 7));    // the update form rewrites it
    EXPECT_EQ("10:4:0;30:4:0;45:7:55;50:8:56;", write(true, 56, 50, 8));  // or writes a call it does not find
    // A recovered contact reads only the calls of its new cycle.
    contact.SetRecoverTime(odtRecover);
    // The four earlier calls at 9:10 to 9:50 are also later than the new recovery time, yet only
    // call 57 comes back. They were written with the zero date as recovery time, and that keeps
    // them out.
    EXPECT_EQ("20:3:57;", write(false, 57, 20, 3));

    // A call in no shift (0 or below) has none in its row, in both forms; the history reads it as 0.
    const struct {
        // Call 62 appears twice: written with shift 2, then updated to 0, which must clear the
        // stored 2 to NULL. Call 63 goes through the update form without an existing row, so it is
        // inserted with shift 3.
        bool bUpdate;
        LONG nCallId;
        LONG nShift;
        const char* pszColumn;
    } shifts[] = {{false, 60, 0, "NULL"}, {false, 61, -1, "NULL"}, {false, 62, 2, "2"}, {true, 62, 0, "NULL"}, {true, 63, 3, "3"}};
    for (const auto& c : shifts) {
        SCOPED_TRACE(c.nCallId);
        CCall call;
        call.SetCallId(c.nCallId);
        // Gives each write its own minute: 60, 61 and 62 become 10:00, 10:01 and 10:02, and the
        // updates of 62 and 63 become 10:12 and 10:13.
        call.SetTime(COleDateTime(2026, 3, 1, 10, static_cast<int>(c.nCallId - 60 + (c.bUpdate ? 10 : 0)), 0));
        call.SetResult(4);
        call.SetShift(c.nShift);
        std::vector<CCall> history;
        ASSERT_TRUE(db.WriteCallGetHistory(c.bUpdate, contact, call, history)) << db.m_strErrors.ToUtf8();
        // Read straight from the table, because the history gives 0 for a missing shift and would
        // not show whether the column holds NULL or 0.
        const CDbValue v = Value(U("SELECT \"TevShift\" FROM \"TevCall7\" WHERE \"CallID\"=") + Num(c.nCallId));
        EXPECT_EQ(U(c.pszColumn), v.IsNull() ? U("NULL") : CString(v.AsText()));
        for (const CCall& read : history) {
            // The history also holds call 57 and the calls of earlier rounds, which have other
            // shifts, so only the call just written is compared.
            if (read.GetCallId() == c.nCallId) {
                EXPECT_EQ(c.nShift > 0 ? c.nShift : 0, read.GetShift());
            }
        }
    }
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactSelectionTest, DatabaseErrorsAreReportedAndCloseTheConnection)
{
    CTestListDB& db = Open();
    Insert({.nId = 1});
    const std::vector<CContactCategory> allowed{Cat(1)};
    CContact contact;
    // One selection that works comes first, so the connection is open and the failures below can
    // be put down to the dropped tables.
    ASSERT_TRUE(db.GetContactForTelephony(&allowed, 5, contact, nullptr, false, Inputs()));
    ASSERT_TRUE(db.GetListConnection().IsOpen());
    Exec(U("DROP TABLE \"TevList7\""));

    EXPECT_FALSE(db.GetContactForTelephony(&allowed, 5, contact, nullptr, false, Inputs()));
    // The report starts with the class and method, which is how the tests tell the failing call
    // apart.
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::GetContactForTelephony: "))) << db.m_strErrors.ToUtf8();
    EXPECT_FALSE(db.GetListConnection().IsOpen());  // the next guard opens a fresh one
    db.m_strErrors.Empty();
    // A missing table is reported, unlike a missing row, for which the same method returns false
    // without a word.
    EXPECT_FALSE(db.SetContactInCall(1, true, true));
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::SetContactInCall: ")));
    db.m_strErrors.Empty();
    CCall call;
    // The id has to appear in the error text below, so that a call that could not be written can
    // be found from the report.
    call.SetCallId(42);
    std::vector<CCall> history;
    Exec(U("DROP TABLE \"TevCall7\""));
    EXPECT_FALSE(db.WriteCallGetHistory(false, contact, call, history));
    EXPECT_NE(-1, db.m_strErrors.Find(U("CContactListDB::WriteCallGetHistory: Call ID 42 - ")));
    EXPECT_TRUE(history.empty());
}

// The three candidates and the choice between them, written plainly from the ranking rules.
std::optional<std::pair<int, double>> Reference(const std::vector<SRow>& rows, const std::vector<int>& allowed,
                                                const std::vector<int>& blocked, const std::vector<int>& skills,
                                                const std::vector<LONG>& inUse, int nAgent, bool bFirstUnused)
{
    // Generic over the set, because the categories and skills are int vectors and the ids in use
    // are LONG.
    auto in = [](const auto& set, int n) { return std::find(set.begin(), set.end(), n) != set.end(); };
    // Conditions that all candidates share. A time equal to the selection time already counts as
    // come, and skills matter only for an agent above 0. Release is not modelled: a row of another
    // agent is out however late it is, so the tests that compare with this ranking set callback
    // type 0 and no release time.
    auto common = [&](const SRow& r) {
        return (nAgent <= 0 || in(skills, r.nSkill)) && r.nLastResult != 0 && (r.nAgoMinutes == -1000 || r.nAgoMinutes >= 0) && r.dWorking > 0 &&
               r.nInCall == 0 && !in(inUse, r.nId) && (r.nAgent <= 0 || r.nAgent == nAgent);
    };
    // The highest working priority wins and equal ones go to the lower id: contacts 7 and 3, both
    // at 4, give 3. The result is empty when no row passes.
    auto best = [&](auto pred) {
        std::optional<std::pair<int, double>> b;
        for (const SRow& r : rows)
            if (common(r) && pred(r) && (!b || r.dWorking > b->second || (r.dWorking == b->second && r.nId < b->first)))
                b = std::make_pair(r.nId, r.dWorking);
        return b;
    };
    // First candidate: call-now contacts and appointments. Reached quotas and blocked categories
    // hold back an appointment but not a call-now contact, and neither needs to be in an allowed
    // category.
    auto c1 = best([&](const SRow& r) {
        return (r.nCallNow == 1 || (r.nImportance >= 0 && r.nReached == 0 && !in(blocked, r.nCategory))) && r.nOverCallback == 0;
    });
    // Second candidate: any row in an allowed category, so an appointment or call-now contact can
    // be found here as well. With no allowed categories there is no such candidate.
    auto regular = [&](const SRow& r) {
        return in(allowed, r.nCategory) && (r.nOverCallback == 0 || r.nCallCount == 0);
    };
    auto c2 = best(regular);
    // Never-called contacts are preferred only while both candidates are below 10000. The best of
    // them then replaces the regular candidate without being compared with it, and gets 5000 on
    // top: at 1 it competes as 5001 and beats a first candidate at 800. The raised value is also
    // the priority the contact must report.
    if (bFirstUnused && c2 && c2->second < 10000 && (!c1 || c1->second < 10000)) {
        if (auto c3 = best([&](const SRow& r) { return regular(r) && r.nCallCount == 0; }))
            c2 = std::make_pair(c3->first, c3->second + 5000);
    }
    // The first candidate must be strictly higher, so on equal priority the regular one is taken.
    if (c1 && (!c2 || c1->second > c2->second)) return c1;
    return c2;
}

TEST_P(ContactSelectionTest, RandomListsChooseWhatThePlainRankingChooses)
{
    // The seed is fixed and the numbers are reduced with a plain modulo, not a library
    // distribution, so every platform and backend gets the same lists. An additional pick anywhere
    // changes all draws after it.
    std::mt19937 rng(20261218);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(0);  // no release: an appointment belongs to its agent
    m_pList->SetAppointmentSettings(pSettings);
    for (int nList = 0; nList < 12; ++nList) {
        SCOPED_TRACE(nList);
        CTestListDB& db = Open();
        std::vector<SRow> rows;
        for (int i = 1; i <= 40; ++i) {
            SRow r;
            r.nId = i;
            // Only four priorities for forty rows, so ties are frequent and the rule of the lower
            // id is really used.
            r.dPriority = 1 + pick(4);
            r.nImportance = pick(4) == 0 ? pick(3) : -1;
            r.nCallNow = pick(12) == 0;
            r.nCategory = 1 + pick(3);
            r.nReached = pick(5) == 0;
            r.nSkill = 1 + pick(2);
            r.nCallCount = pick(3);
            r.nOverCallback = pick(6) == 0;
            // A fifth of the rows belong to agent 4 or 5. The rounds ask for agent 4 or 0, so
            // agent 5's rows must never be chosen.
            r.nAgent = pick(5) == 0 ? 4 + pick(2) : 0;
            // A quarter of the rows lie five minutes ahead, the others 0 to 89 minutes back, which
            // includes rows exactly at the selection time.
            r.nAgoMinutes = pick(4) == 0 ? -5 : pick(90);
            r.nInCall = pick(10) == 0;
            r.nLastResult = pick(10) == 0 ? 0 : -1;
            Insert(r);
            // Must follow the insert, as the trigger makes the value. The ranking then starts from
            // the same numbers as the database, and only the choice is compared.
            r.dWorking = WorkingPriority(i);
            rows.push_back(r);
        }
        // A selection does not mark its contact as in call, so all rounds work on the same rows.
        for (int nRound = 0; nRound < 6; ++nRound) {
            // In about a quarter of the rounds nothing is allowed, which leaves only appointments
            // and call-now contacts to choose from.
            const std::vector<int> allowed = pick(4) ? std::vector<int>{1, 2} : std::vector<int>{};
            const std::vector<int> blocked = pick(2) ? std::vector<int>{3} : std::vector<int>{};
            // The same skill that Inputs passes by default. The two have to agree, or the ranking
            // and the database would answer different questions.
            const std::vector<int> skills{1};
            std::vector<LONG> inUse;
            for (int k = 0; k < 3; ++k) inUse.push_back(1 + pick(40));
            // The three draws can repeat an id, so the list is sorted and cut to distinct ids, as
            // unique removes only neighbours.
            std::sort(inUse.begin(), inUse.end());
            inUse.erase(std::unique(inUse.begin(), inUse.end()), inUse.end());
            // Agent 0 still passes skill 1 in the inputs, so these rounds also check that the
            // skills are ignored for him.
            const int nAgent = pick(3) ? 4 : 0;
            const bool bFirstUnused = pick(2);
            const auto expected = Reference(rows, allowed, blocked, skills, inUse, nAgent, bFirstUnused);

            std::vector<CContactCategory> allowedCats, blockedCats;
            for (int n : allowed) allowedCats.push_back(Cat(n));
            auto in = Inputs(inUse);
            for (int n : blocked) in.arrBlockedCategories.push_back(Cat(n));
            CContact contact;
            const bool b = db.GetContactForTelephony(&allowedCats, nAgent, contact, nullptr, bFirstUnused, in);
            // An assertion, because the ids below can be compared only when both sides agree on
            // whether there is a contact.
            ASSERT_EQ(expected.has_value(), b) << nRound;
            if (expected) {
                EXPECT_EQ(expected->first, contact.GetId()) << nRound;
                EXPECT_DOUBLE_EQ(expected->second, contact.GetTelephonyWorkingPriority()) << nRound;
            }
        }
        EXPECT_EQ(CString(), db.m_strErrors);
    }
}

// The due flag only steers the search. Rows get flags that disagree with their times in every way a
// sweep that lags or a clock that differs can leave them; the choice must still be the plain ranking's.
class ContactSelectionDueTest : public ContactSelectionTest {
protected:
    // -1 leaves the trigger's value; 2 writes NULL.
    void SetDue(int nId, int nDue)
    {
        // Has to come after Insert, whose trigger sets the flag itself and would replace a value
        // written earlier.
        if (nDue < 0) return;
        Exec(U("UPDATE \"TevList7\" SET \"TevDue\"=") + (nDue == 2 ? U("NULL") : Num(nDue)) + U(" WHERE \"TevInterview\"=") + Num(nId));
    }
    std::optional<int> Due(int nId)
    {
        // NULL comes back as an empty optional, which equals neither 0 nor 1, so an unset flag
        // fails either expectation.
        const CDbValue v = m_pConn->QueryValue(U("SELECT \"TevDue\" FROM \"TevList7\" WHERE \"TevInterview\"=") + Num(nId));
        if (v.IsNull()) return std::nullopt;
        return static_cast<int>(v.AsInt64());
    }
    // The choice at odtAt through the object, as the request thread makes it.
    int Select(CTestListDB& db, const COleDateTime& odtAt, bool bFirstUnused = false)
    {
        // Always agent 5 with skill 1, category 1 and no excluded ids; only the time and the
        // preference for never-called contacts vary. No contact is returned as 0, which no row
        // uses as its id.
        const std::vector<CContactCategory> allowed{Cat(1)};
        auto in = Inputs();
        in.odtCategorySizeNow = odtAt;
        CContact contact;
        return db.GetContactForTelephony(&allowed, 5, contact, nullptr, bFirstUnused, in) ? contact.GetId() : 0;
    }
};

TEST_P(ContactSelectionDueTest, TriggersSetTheFlagFromTheNextCallTime)
{
    CTestListDB& db = Open();
    // Far from any clock the database may read: 2000 has come, 2100 has not.
    Exec(U("INSERT INTO \"TevList7\" (\"TevInterview\",\"TevTimeAvailableUTC\",\"Phone\") VALUES "
           "(1,NULL,'1'),(2,'2000-01-01 00:00:00.000','2'),(3,'2100-01-01 00:00:00.000','3')"));
    // A contact without a time counts as due, like one whose time has passed.
    EXPECT_EQ(1, Due(1));
    EXPECT_EQ(1, Due(2));
    EXPECT_EQ(0, Due(3));
    Exec(U("UPDATE \"TevList7\" SET \"TevTimeAvailableUTC\"=NULL WHERE \"TevInterview\"=3"));
    EXPECT_EQ(1, Due(3));
    // One statement changes two rows, so the trigger has to handle every row of an update and not
    // just one.
    Exec(U("UPDATE \"TevList7\" SET \"TevTimeAvailableUTC\"='2100-01-01 00:00:00.000' WHERE \"TevInterview\" IN (1,2)"));
    EXPECT_EQ(0, Due(1));
    EXPECT_EQ(0, Due(2));
    // Other columns leave it; a priority write does too.
    SetDue(3, 0);
    // Contact 3 has no time since the update above, so a recalculation would set its flag to 1.
    // That it stays 0 shows the trigger leaves the flag alone here.
    Exec(U("UPDATE \"TevList7\" SET \"TevPriority\"=4, \"TevInCall\"=0 WHERE \"TevInterview\"=3"));
    EXPECT_EQ(0, Due(3));
    EXPECT_EQ(CString(), db.m_strErrors);
}

TEST_P(ContactSelectionDueTest, FlagsThatDisagreeWithTheTimeChangeNoChoice)
{
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(0);
    m_pList->SetAppointmentSettings(pSettings);
    struct SFlagged {
        SRow row;
        int nDue;  // -1 the trigger's, 2 NULL
    };
    struct Case {
        const char* pszName;
        std::vector<SFlagged> rows;
        bool bFirstUnused;
        int nExpected;
    };
    // Can be called at any time and was called before, so it is the answer whenever contact 1 must
    // not be chosen, and it gains nothing from the preference for never-called contacts.
    const SRow regular{.nId = 2, .nCallCount = 1};
    // Most cases come in pairs that differ in flag or time. In the last but three, contact 1 has
    // priority 1 against 800 and wins only through the 5000 that never-called contacts receive;
    // one minute before its time it must lose again, although its flag is set.
    const Case cases[] = {
        {"an appointment whose time came after its flag was cleared", {{{.nId = 1, .nImportance = 0, .nCallCount = 1, .nAgoMinutes = 5}, 0}, {regular, 1}}, false, 1},
        {"an appointment flagged before its time", {{{.nId = 1, .nImportance = 0, .nCallCount = 1, .nAgoMinutes = -10}, 1}, {regular, 1}}, false, 2},
        {"an appointment at its time, flag clear", {{{.nId = 1, .nImportance = 0, .nCallCount = 1, .nAgoMinutes = 0}, 0}, {regular, 1}}, false, 1},
        {"an appointment at its time, flag set", {{{.nId = 1, .nImportance = 0, .nCallCount = 1, .nAgoMinutes = 0}, 1}, {regular, 1}}, false, 1},
        {"an appointment a minute ahead, flag set", {{{.nId = 1, .nImportance = 0, .nCallCount = 1, .nAgoMinutes = -1}, 1}, {regular, 1}}, false, 2},
        {"a call-now contact whose time came, flag clear", {{{.nId = 1, .nCallNow = 1, .nCallCount = 1, .nAgoMinutes = 1}, 0}, {regular, 1}}, false, 1},
        {"a regular contact whose time came, flag clear", {{{.nId = 1, .dPriority = 9, .nCallCount = 1, .nAgoMinutes = 1}, 0}, {regular, 1}}, false, 1},
        {"an unset flag", {{{.nId = 1, .dPriority = 9, .nCallCount = 1, .nAgoMinutes = 1}, 2}, {regular, 1}}, false, 1},
        {"a never-called contact whose time came, flag clear",
         {{{.nId = 1, .dPriority = 1, .nAgoMinutes = 1}, 0}, {{.nId = 2, .dPriority = 800, .nCallCount = 1}, 1}}, true, 1},
        {"a never-called contact flagged before its time",
         {{{.nId = 1, .dPriority = 1, .nAgoMinutes = -1}, 1}, {{.nId = 2, .dPriority = 800, .nCallCount = 1}, 1}}, true, 2},
        {"nothing callable: every time ahead, flags clear",
         {{{.nId = 1, .nImportance = 0, .nAgoMinutes = -10}, 0}, {{.nId = 2, .nAgoMinutes = -1}, 0}}, false, 0},
        {"nothing callable: every time ahead, flags set",
         {{{.nId = 1, .nImportance = 0, .nAgoMinutes = -10}, 1}, {{.nId = 2, .nAgoMinutes = -1}, 1}}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTestListDB& db = Open();
        for (const SFlagged& f : c.rows) {
            Insert(f.row);
            SetDue(f.row.nId, f.nDue);
        }
        // The command alone, without the sweep that the object runs before its first selection.
        std::vector<SRow> rows;
        for (const SFlagged& f : c.rows) {
            rows.push_back(f.row);
            rows.back().dWorking = WorkingPriority(f.row.nId);
        }
        const auto expected = Reference(rows, {1}, {}, {1}, {}, 5, c.bFirstUnused);
        // Checks the case itself first: if the ranking and the expected id disagree, the table
        // above is wrong and the database is not to blame.
        ASSERT_EQ(c.nExpected, expected ? expected->first : 0) << "the plain ranking disagrees with the case";
        CADOCommand& cmd = db.GetSelectionCommand();
        // Parameters are bound by position, and n++ walks through them in the command's order, so
        // one added to the command has to be added at the same place here.
        SHORT n = 0;
        cmd.SetParameterDateTime(n++, m_odtNow);
        const BYTE one = 1;
        // Three groups of the same shape, the middle one for the blocked categories. It is bound
        // as NULL with a closing 0, while the other two carry category byte 1 and a closing 1.
        for (int k = 0; k < 3; ++k) {
            const bool bBlocked = k == 1;
            cmd.SetParameterLong(n++, 1);
            if (bBlocked)
                cmd.SetParameterNull(n++);
            else
                cmd.SetParameterBinary(n++, &one, 1);
            cmd.SetParameterLong(n++, bBlocked ? 0 : 1);
        }
        cmd.SetParameterList(n++, std::vector<LONG>());
        cmd.SetParameterLong(n++, 0);
        cmd.SetParameterBool(n++, false);
        cmd.SetParameterLong(n++, 5);
        cmd.SetParameterLong(n++, c.bFirstUnused ? 1 : 0);
        CADOConnection connection(m_pAdo);
        auto pRs = cmd.ExecuteQuery(connection);
        // The command answers with a row even when nothing can be called; the id in it is then 0.
        ASSERT_FALSE(pRs->IsEOF());
        // The default of -1 is an id that no case expects, so a missing value cannot pass as "no
        // contact".
        EXPECT_EQ(c.nExpected, CADODatabase::GetFieldLong(*pRs, 0, -1));
        pRs->Close();
        // Through the object, after its sweep, the same.
        EXPECT_EQ(c.nExpected, Select(db, m_odtNow, c.bFirstUnused));
        EXPECT_EQ(CString(), db.m_strErrors);
    }
}

// Times around the selection time, flags at random: what the search steers by must not change the choice,
// before the sweep and after it.
TEST_P(ContactSelectionDueTest, RandomFlagsAroundTheSelectionTimeChooseWhatThePlainRankingChooses)
{
    std::mt19937 rng(20261219);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(0);
    m_pList->SetAppointmentSettings(pSettings);
    for (int nList = 0; nList < 6; ++nList) {
        SCOPED_TRACE(nList);
        CTestListDB& db = Open();
        std::vector<SRow> rows;
        for (int nId = 1; nId <= 30; ++nId) {
            const int nKind = pick(4);  // 0 appointment, 1 call-now, 2 and 3 regular
            // Times lie within four minutes of m_odtNow on either side, close enough that moving
            // the selection by a minute changes which rows are due. About one row in seven has no
            // time.
            SRow r{.nId = nId, .dPriority = 1.0 + pick(5), .nImportance = nKind == 0 ? pick(3) : -1, .nCallNow = nKind == 1,
                   .nCategory = 1 + pick(2), .nCallCount = pick(2), .nAgoMinutes = pick(7) == 0 ? -1000 : pick(9) - 4};
            Insert(r);
            // The flag is drawn without looking at the time: NULL in a third of the rows,
            // otherwise 0 or 1.
            SetDue(nId, pick(3) == 0 ? 2 : pick(2));
            r.dWorking = WorkingPriority(nId);
            rows.push_back(r);
        }
        for (int nRound = 0; nRound < 8; ++nRound) {
            // Half of the rounds sweep first: up to a minute before or after the selection time.
            const COleDateTime odtAt = m_odtNow + COleDateTimeSpan(0, 0, pick(3) - 1, 0);
            // The sweep's time is drawn apart from the selection's. A sweep at 12:01 can flag a
            // contact that a selection at 12:00 must still refuse, and one at 11:59 leaves
            // contacts unflagged that the selection must find.
            if (nRound % 2) {
                EXPECT_TRUE(db.SweepDueContacts(m_odtNow + COleDateTimeSpan(0, 0, pick(3) - 1, 0)));
            }
            std::vector<SRow> shifted = rows;
            // The ranking counts minutes from its own selection time. For a selection at 12:01 the
            // shift is 1, so a row at -1, due at 12:01, becomes 0 and can be called.
            const int nShift = static_cast<int>((odtAt - m_odtNow).GetTotalMinutes());
            for (SRow& r : shifted) {
                // The mark for "no time" must not move: -999 would be read as a time far ahead and
                // the row would drop out.
                if (r.nAgoMinutes != -1000) r.nAgoMinutes += nShift;
            }
            const bool bFirstUnused = pick(2);
            const auto expected = Reference(shifted, {1}, {}, {1}, {}, 5, bFirstUnused);
            EXPECT_EQ(expected ? expected->first : 0, Select(db, odtAt, bFirstUnused)) << nRound;
        }
        EXPECT_EQ(CString(), db.m_strErrors);
    }
}

TEST_P(ContactSelectionDueTest, AContactBecomesDueBetweenSelectionsAndTheSweepFlagsIt)
{
    CTestClock clock;  // the sweep's period runs on the process clock
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(0);
    m_pList->SetAppointmentSettings(pSettings);
    CTestListDB& db = Open();
    Insert({.nId = 1, .nImportance = 0, .nCallCount = 1, .nAgoMinutes = -10});  // appointment in 10 minutes
    Insert({.nId = 2, .nCallCount = 1});
    // Due at 12:20 and with the highest priority, so it would be chosen at once if a selection let
    // it through before its time.
    Insert({.nId = 3, .dPriority = 9, .nCallCount = 1, .nAgoMinutes = -20});
    // As the triggers would have set them at the list's time.
    SetDue(1, 0);
    SetDue(2, 1);
    SetDue(3, 0);

    // Contacts 1 and 3 are still ahead. This first selection also runs the sweep, and the period
    // that follows starts from it.
    EXPECT_EQ(2, Select(db, m_odtNow));
    const COleDateTime odtLater = m_odtNow + COleDateTimeSpan(0, 0, 11, 0);
    // Within the sweep's period: found without its flag.
    EXPECT_EQ(1, Select(db, odtLater));
    // The flag is still 0, so the selection found the appointment by its time and did not sweep.
    EXPECT_EQ(0, Due(1));
    // Once the period is over the next selection sweeps: the appointment's flag is set, the later contact's not.
    clock.Advance(static_cast<DWORD>(CContactListDB::kDueSweepPeriodMs));
    EXPECT_EQ(1, Select(db, odtLater));
    EXPECT_EQ(1, Due(1));
    // Contact 3 is due at 12:20 and the sweep ran for 12:11, so its flag must stay clear.
    EXPECT_EQ(0, Due(3));
    EXPECT_EQ(1, Due(2));
    // The sweep on its own sets exactly the contacts whose time has come, and an empty one writes nothing.
    EXPECT_TRUE(db.SweepDueContacts(m_odtNow + COleDateTimeSpan(0, 0, 20, 0)));
    // The sweep ran for 12:20, exactly this contact's time, so a time equal to the sweep's counts
    // as come.
    EXPECT_EQ(1, Due(3));
    EXPECT_TRUE(db.SweepDueContacts(m_odtNow + COleDateTimeSpan(0, 0, 20, 0)));
    // Contact 3 now has its flag and the higher priority, but at 12:11 its time has not come, so
    // the appointment is still chosen.
    EXPECT_EQ(1, Select(db, odtLater));
    EXPECT_EQ(CString(), db.m_strErrors);
}

}  // namespace

// The parameterised tests run only through these lines. The derived fixture needs its own, and the
// tests of the base fixture are not repeated under it.
QEL_INSTANTIATE_BACKENDS(ContactSelectionTest);
QEL_INSTANTIATE_BACKENDS(ContactSelectionDueTest);
