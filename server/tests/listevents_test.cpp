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
#include "server/app/qelapp.h"
#include "server/lists/listevents.h"
#include "server/tests/servertestenv.h"
#include "server/tests/servertestutil.h"
#include "testsupport/ownprocess.h"
#include "testsupport/tempdir.h"
#include "tevcmn/timetools.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace listeventstest {

using namespace listevents;

namespace {

constexpr char kChildVar[] = "QEL_LIST_EVENTS_CHILD";

using servertest::U;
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
        for (auto [psz, nType, nRole] : {std::tuple{"Ref", 4, 1}, std::tuple{"Name", 10, 0}, std::tuple{"Score", 7, 0}, std::tuple{"Vip", 1, 0},
                                           std::tuple{"Fee", 6, 0}}) {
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
        m_contact.SetFieldValue(4, Currency(25000));
        m_contact.SetPhoneNumber(U("5551234"), U("0"));
        m_contact.SetAgentId(33);
        m_contact.SetCallId(900);
    }
    void TearDown() override
    {
        CContactList::EraseAll();
        CAgent::EraseAll();
    }
    static _variant_t Currency(LONGLONG nScaled)
    {
        _variant_t v;
        v.vt = VT_CY;
        v.llVal = nScaled;
        return v;
    }
    CContactListEvent::EventValues Occurrence(int nEventType, LONG nResult = -1)
    {
        CContactListEvent::EventValues values;
        values.nEventType = nEventType;
        values.strEventName = CContactListEventBase::GetEventTypeName(nEventType);
        values.odtEvent = COleDateTime(2024, 5, 6, 7, 8, 9);
        values.odtRespondentEvent = values.odtEvent;
        values.nResultCode = nResult;
        return values;
    }
    CPlaceholderValues Values(int nEventType, LONG nResult = -1)
    {
        CPlaceholderValues arrValues;
        CollectValues(7, m_contact, Occurrence(nEventType, nResult), arrValues);
        return arrValues;
    }
    std::string Filled(const char* pszText, int nEventType)
    {
        CString strText = U(pszText);
        CContactListEvent::ReplacePlaceholders(7, m_contact, strText, Occurrence(nEventType, 3));
        return S(strText);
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
        // A quoted name gets the values as text, its quote doubled; comments keep their placeholders.
        {"CREATE TABLE \"Ev_[List.ID]_[ListFields.Name]\" -- [ListFields.Name]\n", "CREATE TABLE \"Ev_7_O'Brien\" -- [ListFields.Name]\n"},
        {"SELECT `[List.Phone]`", "SELECT `05551234`"},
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

TEST_F(ListEventsTest, TheLoggedTextHasTheValuesWrittenInWithApostrophesDoubled)
{
    auto pAgent = std::make_shared<CAgent>();
    pAgent->SetId(33);
    pAgent->SetUserName(U("ann"));
    pAgent->SetAddress1(U("Street 1"));
    pAgent->SetAddress2(U("Town 'B'"));
    ASSERT_TRUE(CAgent::Add(pAgent, true));
    const struct {
        const char* pszText;
        int nEventType;
        const char* pszExpected;
    } cases[] = {
        {"UPDATE t SET n='[ListFields.Name]', p='[List.Phone]' WHERE id=[List.ContactID]", EventCallResult,
         "UPDATE t SET n='O''Brien', p='05551234' WHERE id=12"},
        {"[ListFields.Vip] [ListFields.Ref] [ListFields.Score] [ListFields.Fee] [List.ExternalID] [List.ID] [List.InterviewID]",
         EventCallResult, "1 4711 2.50000000000000000000 2.5 4711 7 12"},
        {"[System.EventID] [System.EventName] [System.EventDate] [System.EventTime] [System.ResultCode] [System.SubResultCode]",
         EventCallResult, "1 Call result 2024-05-06 07:08:09 3 -1"},
        {"[System.AgentName]|[System.AgentAddress1]|[System.AgentAddress2]|[System.AgentID]|[System.CallID]", EventCallResult,
         "ann|Street 1|Town ''B''|33|900"},
        // What the kind does not carry, and names without a point, stay for the database to judge.
        {"[System.ResultCode] [System.MailNumber] [Name] [System.TaskID] '[System.TaskName]'", EventContactDelivered,
         "[System.ResultCode] [System.MailNumber] [Name] -1 ''"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.pszExpected, Filled(c.pszText, c.nEventType)) << c.pszText;

    // Currency in ten-thousandths, as the English locale writes it.
    const struct {
        LONGLONG nScaled;
        const char* pszExpected;
    } currencies[] = {{25000, "2.5"}, {120000, "12"}, {-12345, "-1.2345"}, {-1, "-0.0001"}, {0, "0"},
                      {INT64_MAX, "922337203685477.5807"}, {INT64_MIN, "-922337203685477.5808"}};
    for (const auto& c : currencies) {
        m_contact.SetFieldValue(4, Currency(c.nScaled));
        EXPECT_EQ(c.pszExpected, Filled("[ListFields.Fee]", EventCallResult)) << c.nScaled;
    }
}

TEST_F(ListEventsTest, TheCheckPutsInSamplesByKindAndFieldType)
{
    auto pList = std::make_shared<CContactList>(8);
    std::vector<CContactListField> fields;
    for (auto [psz, nType] : {std::pair{"Byte", 2}, std::pair{"Born", 8}, std::pair{"Blob", 9}, std::pair{"Memo", 12}, std::pair{"Ch", 18},
                              std::pair{"Stamp", 23}, std::pair{"Odd", 99}}) {
        CContactListField field;
        field.SetName(U(psz));
        field.SetType(nType);
        fields.push_back(field);
    }
    pList->SetFields(fields, false);
    ASSERT_TRUE(CContactList::Add(pList, true));
    const struct {
        LONG nListId;
        int nEventType;
        const char* pszText;
        const char* pszExpected;
    } cases[] = {
        {7, EventCallResult,
         "[System.EventID],[System.EventName],[System.TaskID],[System.TaskName],[System.CallID],[System.AgentID],[System.AgentName],"
         "[System.AgentAddress1],[System.AgentAddress2],[System.ResultCode],[System.SubResultCode],[System.MailNumber]",
         "0,'EventName',0,'TaskName',123,123,'Agent Name','Agent Address 1','Agent Address 2',1,0,[System.MailNumber]"},
        {7, EventMailBounced, "[System.MailNumber],[System.DSNStatus],[System.BounceReason],[System.BounceMail],[System.AgentID],[System.ResultCode]",
         "1,'0.0.0','Bounce Reason','Bounced Mail Content',[System.AgentID],[System.ResultCode]"},
        {7, EventReminderFailed, "[System.MailNumber],[System.ResultCode],[System.SubResultCode]", "1,1,[System.SubResultCode]"},
        {7, EventContactDelivered, "[List.ID],[List.ContactID],[List.InterviewID],[List.Phone],[List.ExternalID],'[List.Email]'",
         "7,0,0,'0','0','sample@example.com'"},
        {7, EventContactDelivered, "[ListFields.Ref],[ListFields.Name],[ListFields.Score],[ListFields.Vip],[ListFields.Fee]",
         "0,'sample text',0,1,0"},
        {8, EventUnsubscribed, "[ListFields.Byte],[ListFields.Born],[ListFields.Blob],[ListFields.Memo],[ListFields.Ch],[ListFields.Stamp],[ListFields.Odd]",
         "0,'2000-12-30 23:59:59',0,'sample text','a','2000-12-30 23:59:59',[ListFields.Odd]"},
    };
    for (const auto& c : cases) {
        CString strText = U(c.pszText);
        CContactListEvent::ReplacePlaceholdersWithSamples(c.nListId, c.nEventType, strText);
        EXPECT_EQ(c.pszExpected, S(strText)) << c.pszText;
    }
    // The dates are now's: UTC, and the server's local time for the respondent's.
    CString strText = U("[System.EventDate] [System.EventTime]|[System.EventDateRespondent] [System.EventTimeRespondent]");
    CContactListEvent::ReplacePlaceholdersWithSamples(7, EventCallResult, strText);
    EXPECT_EQ(-1, strText.Find(u'[')) << S(strText);
    EXPECT_EQ(std::string("'YYYY-MM-DD' 'HH:MM:SS'|'YYYY-MM-DD' 'HH:MM:SS'").size(), static_cast<size_t>(strText.GetLength())) << S(strText);
}

// A window that answers synchronously and takes the result over.
class CVerifyWindows : public IWindowSystem {
public:
    CVerifyWindows() { SetWindowSystem(this); }
    ~CVerifyWindows() override { SetWindowSystem(nullptr); }
    BOOL IsWindow(HWND hWnd) override { return hWnd == m_hWnd; }
    BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    BOOL SendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override
    {
        if (hWnd != m_hWnd) return FALSE;
        const std::unique_ptr<CContactListEvent::VerifyResult> pResult(reinterpret_cast<CContactListEvent::VerifyResult*>(lParam));
        m_strReceived = std::to_string(nMsg) + " " + std::to_string(wParam) + " " + std::to_string(pResult->bSuccess) + " " +
                        std::to_string(pResult->nErrorBegin) + "-" + std::to_string(pResult->nErrorEnd) + " " + S(pResult->strError);
        lResult = 0;
        return TRUE;
    }
    HWND m_hWnd = reinterpret_cast<HWND>(0x50);
    std::string m_strReceived;
};

TEST_F(ListEventsTest, TheCheckSendsItsOutcomeToTheAskingWindow)
{
    CVerifyWindows windows;
    CContactListEvent::VerifyAndNotify(7, EventContactDelivered, U("SELECT [List.Email], [System.ResultCode]"), CString(), 1129, windows.m_hWnd, 0);
    EXPECT_EQ("1129 0 0 21-40 Unknown placeholder 'System.ResultCode'", windows.m_strReceived);
    // No window takes it: the result is freed all the same.
    windows.m_strReceived.clear();
    CContactListEvent::VerifyAndNotify(7, EventContactDelivered, U("SELECT [List.ID"), CString(), 1129, reinterpret_cast<HWND>(0x60), 0);
    EXPECT_TRUE(windows.m_strReceived.empty());
}

// The list's own event reaches the execution thread, whose failure is logged once with the text as it
// would have run, each line break followed by three tabs; no data source of that name exists.
TEST_F(ListEventsTest, AFailedEventIsLoggedWithItsValuesAndIndentedLines)
{
    CCaptureLog log;
    InstallEventExecutor();
    CContactListEvent event(EventCallResult);
    event.SetDSN(U("QelNoSuchEventSource"));
    event.SetActionCode(U("UPDATE t SET n = '[ListFields.Name]';\r\nDELETE FROM u WHERE id = [List.ContactID]"));
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(7);
    ASSERT_TRUE(pList);
    std::const_pointer_cast<CContactList>(pList)->SetEvent(event);
    const std::vector<_variant_t> values{_variant_t(static_cast<SHORT>(4)), _variant_t(static_cast<SHORT>(1)), _variant_t(static_cast<LONG>(0))};
    pList->ExecuteListEvent(EventCallResult, &values, m_contact, COleDateTime(2024, 5, 6, 7, 8, 9));
    // A kind the list has no event for runs nothing; a request without a payload or with another wParam
    // is dropped.
    pList->ExecuteListEvent(EventContactDelivered, nullptr, m_contact, COleDateTime(2024, 5, 6, 7, 8, 9));
    CQelApp::GetListEventsExecutionThread()->PostThreadMessage(WM_LISTEVENTS_EXECUTE, 0, 0);
    CQelApp::GetListEventsExecutionThread()->PostThreadMessage(WM_LISTEVENTS_EXECUTE, 1,
                                                               reinterpret_cast<LPARAM>(new CContactListEventsExecutionThread::Request()));
    EXPECT_EQ(CQelApp::GetListEventsExecutionThread(), CQelApp::GetListEventsExecutionThread());
    StopListEventsExecutionThread();
    CContactList::SetListEventExecutor(nullptr);
    ASSERT_EQ(1u, log.Errors().size());
    const std::string strLine = S(log.Errors()[0]);
    EXPECT_EQ(0u, strLine.find("The list event 'Call result' of list 7 failed for contact 12: ")) << strLine;
    const std::string strStatement = "\r\n\t\tStatement: UPDATE t SET n = 'O''Brien';\r\n\t\t\tDELETE FROM u WHERE id = 12";
    ASSERT_GE(strLine.size(), strStatement.size());
    EXPECT_EQ(strStatement, strLine.substr(strLine.size() - strStatement.size())) << strLine;
    // The error's own line breaks are indented too, and none is left at its end.
    const std::string strError = strLine.substr(0, strLine.size() - strStatement.size());
    for (size_t i = strError.find("\r\n"); i != std::string::npos; i = strError.find("\r\n", i + 1))
        EXPECT_EQ("\r\n\t\t\t", strError.substr(i, 5)) << strLine;
    EXPECT_NE('\n', strError.back());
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
    EXPECT_NE(std::string::npos, S(log.Errors()[0]).find("Statement: INSERT INTO no_such_table_here VALUES (1);\r\n\t\t\tDELETE FROM "));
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

}  // namespace listeventstest
