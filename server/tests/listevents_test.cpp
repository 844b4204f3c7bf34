// List events: the tokens of an event's text, the values an occurrence puts in (integers as digits, every
// other value bound, a literal with placeholders bound whole), the statements a text splits into, the
// check of an event's text, and the statements run on an ODBC data source (in a process of their own,
// with an odbc.ini that names the test's PostgreSQL database).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "db/dbconnection.h"
#include "model/agents/agent.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "server/lists/listevents.h"
#include "server/tests/servertestenv.h"
#include "testsupport/ownprocess.h"
#include "testsupport/tempdir.h"
#include "tevcmn/timetools.h"

using namespace listevents;

namespace {

constexpr char kChildVar[] = "QEL_LIST_EVENTS_CHILD";

CString U(const char* psz) { return CString::FromUtf8(psz); }
std::string S(const CString& str) { return str.ToUtf8(); }

std::string Positions(const CString& strText)
{
    std::vector<CContactListEvent::ParameterPosition> arrPositions;
    const CContactListEvent::ParameterPosition unclosed = CContactListEvent::FindPlaceholders(strText, arrPositions);
    std::string str;
    for (const auto& p : arrPositions) str += std::to_string(p.nBegin) + "-" + std::to_string(p.nEnd) + " ";
    return str + "unclosed " + std::to_string(unclosed.nBegin) + "-" + std::to_string(unclosed.nEnd);
}

// The text, then each parameter as text.
std::string Built(const CString& strStatement, const CPlaceholderValues& arrValues, bool bBind)
{
    const SStatement statement = BuildStatement(strStatement, arrValues, bBind);
    std::string str = S(statement.strSql);
    for (const CDbValue& v : statement.arrParameters) str += " | " + S(CString(v.AsText().c_str()));
    return str;
}

// A list (id 7) with an external id, a name and a score, and a contact of it held by an agent.
class ListEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto pList = std::make_shared<CContactList>(7);
        pList->SetName(U("List 7"));
        std::vector<CContactListField> fields;
        for (auto [psz, nType, nRole] : {std::tuple{"Ref", 4, 1}, std::tuple{"Name", 10, 0}, std::tuple{"Score", 7, 0}, std::tuple{"Vip", 1, 0}}) {
            CContactListField field;
            field.SetName(U(psz));
            field.SetType(nType);
            field.SetSize(nType == 10 ? 50 : 0);
            if (nRole) field.AddRole(static_cast<SHORT>(nRole), 0);
            fields.push_back(field);
        }
        pList->SetFields(fields, false);
        ASSERT_TRUE(CContactList::Add(pList, true));
        m_contact.SetId(12);
        m_contact.SetListId(7);
        m_contact.SetExternalUniqueIdFieldIndex(0);
        m_contact.SetFieldValue(0, _variant_t(static_cast<LONG>(4711)));
        m_contact.SetFieldValue(1, _variant_t(CString(u"O'Brien")));
        m_contact.SetFieldValue(2, _variant_t(2.5));
        _variant_t vip;
        vip.vt = VT_BOOL;
        vip.boolVal = VARIANT_TRUE;
        m_contact.SetFieldValue(3, vip);
        m_contact.SetPhoneNumber(U("5551234"), U("0"));
        m_contact.SetAgentId(33);
        m_contact.SetCallId(900);
    }
    void TearDown() override
    {
        CContactList::EraseAll();
        CAgent::EraseAll();
    }
    CPlaceholderValues Values(int nEventType, LONG nResult = -1)
    {
        CContactListEvent::EventValues values;
        values.nEventType = nEventType;
        values.strEventName = CContactListEventBase::GetEventTypeName(nEventType);
        values.odtEvent = COleDateTime(2024, 5, 6, 7, 8, 9);
        values.odtRespondentEvent = values.odtEvent;
        values.nResultCode = nResult;
        CPlaceholderValues arrValues;
        CollectValues(7, m_contact, values, arrValues);
        return arrValues;
    }

    CContact m_contact;
};

}  // namespace

TEST(ListEventTokens, PlaceholderPositionsAndTheFirstUnclosed)
{
    const struct {
        const char* pszText;
        const char* pszExpected;
    } cases[] = {
        {"SELECT 1", "unclosed -1--1"},
        {"a [X.Y] b [Z]", "2-7 10-13 unclosed -1--1"},
        // A "[" inside a token opens one of its own.
        {"[a[b]", "0-5 2-5 unclosed -1--1"},
        {"[a] [b", "0-3 unclosed 4-6"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.pszExpected, Positions(U(c.pszText))) << c.pszText;
    EXPECT_EQ("it''s", S(CContactListEvent::QuoteValue(U("it's"))));
    EXPECT_EQ("plain", S(CContactListEvent::QuoteValue(U("plain"))));
}

TEST_F(ListEventsTest, IntegersAreWrittenAndEveryOtherValueIsBound)
{
    const CPlaceholderValues values = Values(EventCallResult, 3);
    const struct {
        const char* pszStatement;
        const char* pszExpected;
    } cases[] = {
        {"UPDATE t SET r=[System.ResultCode] WHERE id=[List.ContactID]", "UPDATE t SET r=3 WHERE id=12"},
        {"INSERT INTO TevList[List.ID] VALUES (1)", "INSERT INTO TevList7 VALUES (1)"},
        {"INSERT INTO t VALUES ([ListFields.Name], [List.Phone])", "INSERT INTO t VALUES (?, ?) | O'Brien | 05551234"},
        // A literal that holds placeholders is one value.
        {"SELECT * FROM t WHERE n LIKE '%[ListFields.Name]%' AND x='it''s [List.ContactID]'",
         "SELECT * FROM t WHERE n LIKE ? AND x=? | %O'Brien% | it's 12"},
        {"SELECT '[Name]', [Name], [System.MailNumber]", "SELECT '[Name]', [Name], [System.MailNumber]"},
        // Quoted names and comments are left alone.
        {"SELECT \"[List.Email]\" -- [ListFields.Name]\n", "SELECT \"[List.Email]\" -- [ListFields.Name]\n"},
        {"SELECT [ListFields.Vip], [ListFields.Ref], [ListFields.Score]", "SELECT 1, 4711, ? | 2.5"},
        {"SELECT [System.EventDate] [System.EventTime] [System.AgentID] [System.CallID] [System.EventName]",
         "SELECT ? ? 33 900 ? | 2024-05-06 | 07:08:09 | Call result"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.pszExpected, Built(U(c.pszStatement), values, true)) << c.pszStatement;
    // The check writes the values as literals instead.
    EXPECT_EQ("VALUES ('O''Brien', 12, 'x O''Brien')", Built(U("VALUES ([ListFields.Name], [List.ContactID], 'x [ListFields.Name]')"), values, false));
}

TEST_F(ListEventsTest, TheKindDecidesWhichValuesAnOccurrenceCarries)
{
    // Delivered contacts carry no result: the placeholder stays for the database to refuse.
    EXPECT_EQ("SELECT [System.ResultCode], 33", Built(U("SELECT [System.ResultCode], [System.AgentID]"), Values(EventContactDelivered), true));
    // No agent of that id: empty name and addresses, the id all the same.
    EXPECT_EQ("SELECT ?, ?, 33 |  | ", Built(U("SELECT [System.AgentName], [System.AgentAddress1], [System.AgentID]"),
                                            Values(EventCallResult), true));
    // A mail event has no agent values, but its mail number.
    EXPECT_EQ("SELECT [System.AgentID], -1", Built(U("SELECT [System.AgentID], [System.MailNumber]"), Values(EventInvitationSent), true));
}

TEST(ListEventStatements, AccessTextsEndAtLineBreakAndOthersAtEverySemicolon)
{
    const CString strText = U("INSERT INTO a VALUES (1);\nINSERT INTO b VALUES (';');\r\nDELETE FROM c");
    const std::vector<CString> access = SplitStatements(strText, true);
    ASSERT_EQ(2u, access.size());
    EXPECT_EQ("INSERT INTO a VALUES (1);\nINSERT INTO b VALUES (';')", S(access[0]));
    EXPECT_EQ("DELETE FROM c", S(access[1]));
    const std::vector<CString> other = SplitStatements(strText, false);
    ASSERT_EQ(3u, other.size());
    EXPECT_EQ("INSERT INTO b VALUES (';')", S(other[1]));
    EXPECT_TRUE(SplitStatements(U("  ;\n ; "), false).empty());
}

TEST_F(ListEventsTest, CheckRefusesUnclosedAndUnknownPlaceholdersWhereTheyAre)
{
    CCaptureLog log;
    CString strError;
    LONG nBegin = 0, nEnd = 0;
    EXPECT_FALSE(CContactListEvent::Verify(7, EventContactDelivered, U("SELECT [List.ID"), CString(), strError, nBegin, nEnd));
    EXPECT_EQ("Error in the event code: A placeholder is not closed with ']'", S(strError));
    EXPECT_EQ(7, nBegin);
    EXPECT_EQ(15, nEnd);
    // A delivered contact has no result code to offer.
    EXPECT_FALSE(CContactListEvent::Verify(7, EventContactDelivered, U("SELECT [System.ResultCode]"), CString(), strError, nBegin, nEnd));
    EXPECT_EQ("Unknown placeholder 'System.ResultCode'", S(strError));
    EXPECT_EQ(7, nBegin);
    EXPECT_EQ(26, nEnd);
    // Known placeholders and "[Name]" pass; then the data source is asked, and an empty name opens none.
    EXPECT_FALSE(CContactListEvent::Verify(7, EventCallResult, U("SELECT [Name], [System.ResultCode], [ListFields.Name]"), CString(),
                                           strError, nBegin, nEnd));
    EXPECT_EQ(std::string::npos, S(strError).find("placeholder"));
    EXPECT_FALSE(strError.IsEmpty());
    EXPECT_EQ(-1, nBegin);
    EXPECT_EQ(-1, nEnd);
}

TEST_F(ListEventsTest, ValuesTakenInTheKindsOrderAndTheRespondentsTime)
{
    const COleDateTime odtEvent(2024, 1, 6, 20, 0, 0);
    // Call results: result, sub-result, then the offset in seconds (ten hours).
    const std::vector<_variant_t> call{_variant_t(static_cast<SHORT>(5)), _variant_t(static_cast<SHORT>(2)), _variant_t(static_cast<LONG>(36000))};
    CContactListEvent::EventValues values = MakeEventValues(EventCallResult, m_contact, &call, odtEvent);
    EXPECT_EQ(5, values.nResultCode);
    EXPECT_EQ(2, values.nSubResultCode);
    EXPECT_EQ(-1, values.nMailNumber);
    EXPECT_EQ(COleDateTime(2024, 1, 7, 6, 0, 0), values.odtRespondentEvent);
    // A failed invitation: the mail number, then the result; a shorter array leaves the defaults.
    const std::vector<_variant_t> mail{_variant_t(static_cast<SHORT>(0))};
    m_contact.SetTimeZoneId(CTimeTools::FindTimeZone(u"Europe/Berlin"));
    values = MakeEventValues(EventInvitationFailed, m_contact, &mail, odtEvent);
    EXPECT_EQ(0, values.nMailNumber);
    EXPECT_EQ(-1, values.nResultCode);
    // Other kinds take the contact's zone: Berlin is an hour ahead in winter.
    EXPECT_EQ(COleDateTime(2024, 1, 6, 21, 0, 0), values.odtRespondentEvent);
    const std::vector<_variant_t> bounce{_variant_t(static_cast<SHORT>(1)), _variant_t(CString(u"5.1.1")), _variant_t(CString(u"unknown user"))};
    values = MakeEventValues(EventMailBounced, m_contact, &bounce, odtEvent);
    EXPECT_EQ("5.1.1", S(values.strDsnStatus));
    EXPECT_EQ("unknown user", S(values.strBounceReason));
    EXPECT_TRUE(values.strBounceMail.IsEmpty());

    CPlaceholderValues arrValues;
    values = MakeEventValues(EventCallResult, m_contact, &call, odtEvent);
    CollectValues(7, m_contact, values, arrValues);
    EXPECT_EQ("SELECT ?, ? | 2024-01-07 | 06:00:00", Built(U("SELECT [System.EventDateResponent], [System.EventTimeResponent]"), arrValues, true));
}

// Runs the data-source half in its own process.
TEST(ListEventsExecution, StatementsRunOnTheDataSourceWithTheirValues)
{
    const std::string strSection = PgSqlDataSourceSection("QelEvents");
    if (strSection.empty()) {
        const char* pszCi = std::getenv("CI");
        if (pszCi && std::string(pszCi) == "true") FAIL() << "QEL_TEST_PGSQL is not set";
        GTEST_SKIP() << "QEL_TEST_PGSQL is not set; run under scripts/with-pgsql";
    }
    CTempDir dir;
    std::ofstream(dir.Utf8("user.ini")) << strSection;
    EXPECT_EQ(0, RunTestsInOwnProcess("ListEventsExecutionInItsOwnProcess.*", {{"ODBCINI", dir.Utf8("user.ini")}, {kChildVar, "1"}}))
        << "see the child's output above";
}

TEST(ListEventsExecutionInItsOwnProcess, Statements)
{
    if (!std::getenv(kChildVar)) GTEST_SKIP() << "runs in a process of its own, started by ListEventsExecution";
    CCaptureLog log;
    auto pList = std::make_shared<CContactList>(7);
    pList->SetName(U("List 7"));
    CContactListField field;
    field.SetName(U("Name"));
    field.SetType(10);
    field.SetSize(80);
    pList->SetFields({field}, false);
    ASSERT_TRUE(CContactList::Add(pList, true));
    const std::unique_ptr<CDbConnection> pDb = CDbConnection::Open(U("DSN=QelEvents"));
    const CString strTable = U("qel_event_rows_") + CString::FromUtf8(std::to_string(getpid()));
    pDb->Execute(u"CREATE TABLE " + strTable + u" (contact INT, name VARCHAR(200), result INT)");

    // A value that would end the statement's literal and start one of its own stays a value.
    CContact contact;
    contact.SetId(12);
    contact.SetListId(7);
    contact.SetFieldValue(0, _variant_t(CString(u"x'); DROP TABLE ") + strTable + u"; --"));
    CContactListEvent event(EventCallResult);
    event.SetDSN(U("QelEvents"));
    event.SetActionCode(u"INSERT INTO " + strTable + u" VALUES ([List.ContactID], '[ListFields.Name]', [System.ResultCode]);\r\n"
                        u"INSERT INTO " + strTable + u" VALUES ([List.ContactID], [ListFields.Name], 0)");
    const std::vector<_variant_t> values{_variant_t(static_cast<SHORT>(4)), _variant_t(static_cast<SHORT>(1)), _variant_t(static_cast<LONG>(0))};
    event.Execute(7, contact, &values, COleDateTime(2024, 5, 6, 7, 8, 9));
    // The thread runs what was queued before it ends.
    StopListEventsExecutionThread();
    EXPECT_TRUE(log.Errors().empty()) << (log.Errors().empty() ? std::string() : S(log.Errors()[0]));
    EXPECT_EQ(2, pDb->QueryValue(u"SELECT COUNT(*) FROM " + strTable + u" WHERE name = 'x''); DROP TABLE " + strTable + u"; --'").AsInt64());
    EXPECT_EQ(4, pDb->QueryValue(u"SELECT MAX(result) FROM " + strTable).AsInt64());

    // A failing statement ends the run; the error and the statement are logged with their line breaks
    // indented, and the statements after it do not run.
    event.SetActionCode(u"INSERT INTO no_such_table_here VALUES (1);\r\nDELETE FROM " + strTable);
    event.Execute(7, contact, &values, COleDateTime(2024, 5, 6, 7, 8, 9));
    StopListEventsExecutionThread();
    ASSERT_EQ(1u, log.Errors().size());
    EXPECT_NE(std::string::npos, S(log.Errors()[0]).find("The list event 'Call result' of list 7 failed for contact 12: "));
    EXPECT_NE(std::string::npos, S(log.Errors()[0]).find("Statement: INSERT INTO no_such_table_here VALUES (1)"));
    EXPECT_EQ(2, pDb->QueryValue(u"SELECT COUNT(*) FROM " + strTable).AsInt64());

    // The check runs each statement with sample values and gives the database's error.
    CString strError;
    LONG nBegin = 0, nEnd = 0;
    EXPECT_TRUE(CContactListEvent::Verify(7, EventCallResult,
                                          u"UPDATE " + strTable + u" SET name = [ListFields.Name] WHERE contact = [List.ContactID]", U("QelEvents"),
                                          strError, nBegin, nEnd))
        << S(strError);
    EXPECT_FALSE(CContactListEvent::Verify(7, EventCallResult, U("UPDATE no_such_table_here SET a = 1"), U("QelEvents"), strError, nBegin, nEnd));
    EXPECT_NE(std::string::npos, S(strError).find("no_such_table_here"));
    EXPECT_EQ(2, pDb->QueryValue(u"SELECT COUNT(*) FROM " + strTable).AsInt64());
    pDb->Execute(u"DROP TABLE " + strTable);
    CContactList::EraseAll();
}
