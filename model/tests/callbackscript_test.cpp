// Callback scripts: the variable table and its placeholder check, the declarations the variables a script
// uses are given, the run with its error messages and the values it hands back to the contact, the System
// object's time-zone functions, and the list's run of its script after the history update.
#include <gtest/gtest.h>

#include "infra/script/scriptengine.h"
#include "model/agents/agent.h"
#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/callbackscript.h"
#include "model/contacts/callbackscriptobjects.h"
#include "model/contacts/contact.h"
#include "model/core/objecttype.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tests/listfieldtestutil.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace {

// The log texts expected below contain this number written out as 41, so a change here has to be
// made there as well.
constexpr LONG kListId = 41;

using listfieldtest::Field;

// The time is in UTC. The derivation says which of the contact's numbers the call went to, and so
// which calls belong to the current one.
CCall Call(const COleDateTime& odt, SHORT nResult, LONG nDerivation, LONG nAgentId = 0)
{
    CCall call;
    call.SetTime(odt);
    call.SetResult(nResult);
    call.SetDerivation(nDerivation);
    call.SetAgentId(nAgentId);
    return call;
}

// To the second, as the declarations carry times.
std::string TimeText(const COleDateTime& odt)
{
    return CTimeTools::Format(odt).ToUtf8();
}

// Both are looked up during static initialisation, before any test runs, so the lookup can't
// depend on the clock or the zone that the fixture sets.
const LONG kBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
const LONG kNewYork = CTimeTools::FindTimeZone(u"America/New_York");

// A stored list with a phone, an e-mail and two other fields, its callback options with one shift.
class CallbackScriptTest : public ::testing::Test {
protected:
    // The list has to be registered before a script is prepared, because the script knows its
    // owner only by id and type and looks it up when needed.
    void SetUp() override
    {
        auto pList = std::make_shared<CContactList>(kListId);
        pList->SetName(u"Callers");
        // The positions matter to all the tests: 0 Phone, 1 Mail, 2 Home phone, 3 Age, 4 Mobile.
        // The contact's field values below use the same indexes, and the codes of list fields
        // follow them too.
        pList->SetFields({Field(u"Phone", 10, CContactListField::ROLE_PHONE_NUMBER), Field(u"Mail", 10, CContactListField::ROLE_EMAIL_ADDRESS),
                          Field(u"Home phone", 10), Field(u"Age", 4), Field(u"Mobile", 10, CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER)},
                         false);
        pList->SetOverrideTargetCallbackOptions(true);
        // Result code 4 is given values of its own, so that the configuration arrays can be
        // checked at index 3, one below the code.
        m_pOptions->SetAttempts(4, 3);
        m_pOptions->SetDelay(4, 1, 2, 30);
        m_pOptions->SetDelaySuspend(4, true);
        CShift shift;
        shift.SetShiftNumber(1);
        // In this four-argument form the weekday is the second argument; 0 is Monday.
        shift.AddShiftNode(CShiftNode(1, 0, 13 * 60, 15 * 60));  // Mondays 13:00 to 15:00, the contact's time
        CShiftArray shifts;
        shifts.Add(shift);
        m_pOptions->SetShifts(shifts);
        // The list shares this object with the fixture. Tests that need other options copy it
        // first instead of changing it under the registered list.
        pList->SetCallbackOptions(m_pOptions);
        // A failed assertion here makes gtest skip the test body, so no test runs without its
        // list.
        ASSERT_TRUE(CContactList::Add(pList, true));

        m_contact.SetId(12);
        m_contact.SetListId(kListId);
        m_contact.SetPhoneFieldIndex(0);
        m_contact.SetEmailFieldIndex(1);
        // The number is kept twice, as the value of the phone field and as the contact's current
        // phone number. Both start equal, so a test can tell which of them a script changed.
        m_contact.SetFieldValue(0, _variant_t(CString(u"030 1234")));
        m_contact.SetPhoneNumber(u"030 1234");
        m_contact.SetFieldValue(1, _variant_t(CString(u"a@b.example")));
        m_contact.SetFieldValue(2, _variant_t(CString(u"040 99")));
        m_contact.SetFieldValue(3, _variant_t(static_cast<int32_t>(44)));
        m_contact.SetTimeZoneId(kBerlin);
        // 0.25 has an exact binary form, so it passes through the eight decimals of a declaration
        // unchanged.
        m_contact.SetPriority(0.25);
    }
    // The registry of lists is shared by the whole process; clearing it lets the next test add a
    // list with the same id.
    void TearDown() override { CContactList::EraseAll(); }

    // Prepares the script for the stored list and runs it on the contact.
    bool Run(const CString& strScript, CString& strError)
    {
        // A text that can't be prepared is never run, and strError then holds the message of the
        // preparation instead of that of the run.
        if (!m_script.Prepare(strScript, strError)) return false;
        return m_script.Run(m_contact, m_history, strError);
    }

    // Set in UTC. Berlin is one hour ahead at this date, as summer time has not begun yet.
    CTestClock m_clock{2026, 3, 2, 9, 0, 0};  // a Monday, 10:00 in Berlin
    // The local zone of the process is neither UTC nor the contact's zone, so a conversion that
    // used it by mistake would shift the times by hours and fail the comparisons.
    CScopedTimeZone m_zone{"America/Chicago"};
    std::shared_ptr<CCallbackOptions> m_pOptions = std::make_shared<CCallbackOptions>();
    // Built before SetUp registers the list. That works because the owner is looked up on use, not
    // in the constructor.
    CCallbackScript m_script{kListId, static_cast<SHORT>(EObjectType::ContactList)};
    CContact m_contact;
    // One call, a day before the clock's time, is the history a script sees unless a test replaces
    // it.
    std::vector<CCall> m_history{Call(COleDateTime(2026, 3, 1, 8, 0, 0), 4, 0)};
};

TEST_F(CallbackScriptTest, VariableTableInItsOrderWithTheListsFields)
{
    // The table is a flat list in which a header entry opens each group and the variables follow
    // it.
    std::vector<CCallbackScriptParameter> table;
    CCallbackScript::GetParameters(m_script.GetOwner(), table);
    // Headers and the group sizes: 20 contact values, the list's 5 fields, 16, 9, 5 and 4.
    std::vector<std::pair<CString, size_t>> groups;
    // The first entry must be a header: counting a variable before any group exists would call
    // back() on an empty vector.
    for (const CCallbackScriptParameter& entry : table) {
        if (entry.IsHeader())
            groups.emplace_back(entry.GetName(), 0);
        else
            ++groups.back().second;
    }
    const std::vector<std::pair<CString, size_t>> expected = {
        {u"Contact", 20}, {u"ListFields", 5}, {u"CallHistory", 16}, {u"FullCallHistory", 9}, {u"Configuration", 5}, {u"Result", 4}};
    // Order counts as well as size, because declarations and read-back go through the table in
    // this order.
    EXPECT_EQ(groups, expected);
    // Index 0 is the Contact header, so its 20 variables are at 1 to 20. The header ListFields is
    // at 21 and the fields start at 22, which puts the third one, Home phone, at 24.
    EXPECT_EQ(table[1].GetName(), CString(u"Contact.ID"));
    EXPECT_EQ(table[20].GetName(), CString(u"Contact.TimeZoneID"));
    EXPECT_EQ(table[24].GetName(), CString(u"ListFields.Home phone"));
    // The dot and the space are dropped, since a script variable can't contain them.
    EXPECT_EQ(table[24].GetVariableName(), CString(u"varListFieldsHomephone"));
    EXPECT_EQ(table.back().GetName(), CString(u"Result.CallBackTime"));

    // Without an owner there are no list fields.
    table.clear();
    CCallbackScript::GetParameters(nullptr, table);
    // The sizes without the list's fields add up to 20 + 16 + 9 + 5 + 4 = 54, and five headers
    // make 59. The ListFields header disappears together with its fields.
    EXPECT_EQ(table.size(), 59u);
    EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const auto& e) { return e.GetName() == u"ListFields"; }), 0);
}

// The check skips string literals and comments opened by an apostrophe. REM is no comment to it:
// the known name after REM passes, the unknown one fails. A name runs from "[" to the first "]",
// so "[[Contact.ID]]" yields "[Contact.ID". The header Contact is not a variable and counts as
// unknown, and Foo and foo are reported once, in the first spelling.
TEST_F(CallbackScriptTest, PlaceholderCheck)
{
    const CCallbackScript::OwnerPtr pOwner = m_script.GetOwner();
    const struct {
        const char16_t* pszScript;
        bool bValid;
        const char16_t* pszUnknown;  // the list of the message, or the text of an unclosed "["
    } cases[] = {
        {u"x = [Contact.Phone] & [ListFields.Home phone]", true, nullptr},
        {u"x = [contact.phone]", true, nullptr},  // letter case ignored by the check
        {u"x = \"[Nothing]\" ' [Either]\nREM [Contact.ID]", true, nullptr},
        {u"REM [Neither]", false, u"Neither"},
        {u"x = [[Contact.ID]]", false, u"[Contact.ID"},
        {u"x = [Contact] + [Foo] + [foo] + [Bar]", false, u"Contact, Foo, Bar"},
        {u"x = 1\ny = [Contact.ID\n", false, u"Line: 2"},
    };
    for (const auto& c : cases) {
        CString strError;
        EXPECT_EQ(CCallbackScript::CheckPlaceholders(c.pszScript, pOwner, strError), c.bValid) << CString(c.pszScript).ToUtf8();
        // Valid texts have nothing to look for, so the message is examined only when a case names
        // an expected part.
        if (c.pszUnknown) {
            EXPECT_NE(strError.Find(c.pszUnknown), -1) << strError.ToUtf8();
        }
    }
}

TEST_F(CallbackScriptTest, PreparationRecordsWhatIsUsedAndReadBack)
{
    CString strError;
    // The result variable is named first and the contact's id second, so the order of the codes
    // below can't come from the text.
    ASSERT_TRUE(m_script.Prepare(u"x = [Result.CallBackShift] + [Contact.ID] + [CallHistory.arrCallResult](0)\n"
                                 u"y = [contact.priority] & [ListFields.Age] ' [Contact.Phone]",
                                 strError))
        << strError.ToUtf8();
    EXPECT_TRUE(m_script.IsPrepared());
    // In table order; a placeholder spelled in another case stays as it is; comments are substituted too.
    EXPECT_EQ(m_script.GetUsedCodes(), (std::vector<int>{0, 2, 1003, 2000, 5001}));
    // Contact.ID (0) and the call results (2000) are input only; the phone, the field Age and the
    // callback shift go back to the contact after the run. Code 1003 is the fourth list field,
    // 1000 plus its index 3.
    EXPECT_EQ(m_script.GetReadBackCodes(), (std::vector<int>{2, 1003, 5001}));
    // The array keeps its index behind the placeholder, and its "arr" moves to the front of the
    // variable name.
    EXPECT_EQ(m_script.GetScriptText(), CString(u"x = varResultCallBackShift + varContactID + arrCallHistoryCallResult(0)\n"
                                                u"y = [contact.priority] & varListFieldsAge ' varContactPhone"));

    // A text that fails the check leaves the last program but unprepared.
    EXPECT_FALSE(m_script.Prepare(u"[Nope]", strError));
    // Codes remain after a failed preparation, so IsPrepared, not a filled list, tells whether the
    // script can be run.
    EXPECT_FALSE(m_script.IsPrepared());
    EXPECT_EQ(m_script.GetUsedCodes().size(), 5u);
}

TEST(CallbackScriptDeclarations, Writers)
{
    // An index of -1 means a plain variable, which gets its Dim line and then the value. An index
    // from 0 up assigns one array element and writes no Dim, as the array is declared separately.
    EXPECT_EQ(CCallbackScript::DeclareLong(u"varA", -1, -7), CString(u"\nDim varA\nvarA = -7"));
    // Quotes are doubled, and line breaks and tabs become constants joined with &, so the literal
    // stays on one source line. CR followed by LF turns into one vbCrLf, while a lone CR or LF
    // gets its own constant.
    EXPECT_EQ(CCallbackScript::DeclareString(u"arrB", 2, u"a\"b\r\nc\rd\ne\tf"),
              CString(u"\narrB(2) = \"a\"\"b\" & vbCrLf & \"c\" & vbCr & \"d\" & vbLf & \"e\" & vbTab & \"f\""));
    EXPECT_EQ(CCallbackScript::DeclareBool(u"varC", 0, true), CString(u"\nvarC(0) = True"));
    // Doubles are written with eight decimals and a point, so a longer fraction is cut there.
    EXPECT_EQ(CCallbackScript::DeclareDouble(u"varD", -1, 1.5), CString(u"\nDim varD\nvarD = 1.50000000"));
    EXPECT_EQ(CCallbackScript::DeclareDate(u"varE", -1, COleDateTime(2026, 3, 4, 5, 6, 7)),
              CString(u"\nDim varE\nvarE = dateserial(2026,03,04) + timeserial(05,06,07)"));
    // A null date still needs its Dim line, because the program runs under Option Explicit;
    // without an assignment the variable stays Empty.
    EXPECT_EQ(CCallbackScript::DeclareDate(u"varE", -1, NullDateTime()), CString(u"\nDim varE"));
    // An array element is already Empty once the array is declared, so a null date adds no text at
    // all.
    EXPECT_EQ(CCallbackScript::DeclareDate(u"arrE", 3, NullDateTime()), CString());
    // Each type gets a literal that VBScript reads back: the unsigned and 64-bit cases lie beyond
    // a 32-bit signed number, so narrowing on the way would show. Empty and Null both end as a
    // declared variable without a value.
    const struct {
        _variant_t value;
        const char16_t* pszText;
    } variants[] = {
        {_variant_t(), u"\nDim v"},
        {_variant_t::Null(), u"\nDim v"},
        {_variant_t(static_cast<SHORT>(-3)), u"\nDim v\nv = -3"},
        {_variant_t(static_cast<uint32_t>(4000000000u)), u"\nDim v\nv = 4000000000"},
        {_variant_t(static_cast<int64_t>(-9000000000LL)), u"\nDim v\nv = -9000000000"},
        {_variant_t(2.25f), u"\nDim v\nv = 2.25000000"},
        {_variant_t(CString(u"x\"y")), u"\nDim v\nv = \"x\"\"y\""},
        {_variant_t(true), u"\nDim v\nv = True"},
        {_variant_t(COleDateTime(2026, 1, 2, 3, 4, 5)), u"\nDim v\nv = dateserial(2026,01,02) + timeserial(03,04,05)"},
        {_variant_t::Byte(7), u""},  // no script form: not declared
    };
    for (const auto& c : variants)
        EXPECT_EQ(CCallbackScript::DeclareVariant(u"v", -1, c.value), CString(c.pszText)) << CString(c.pszText).ToUtf8();
    EXPECT_EQ(CCallbackScript::DeclareVariant(u"a", 1, _variant_t::Null()), CString());
    // Option Explicit comes first, so a misspelt variable fails at run time. The declarations
    // stand before the author's text, which is why the reported line numbers have to be reduced by
    // the lines in front of it.
    EXPECT_EQ(CCallbackScript::BuildProgram(u"\nDim a\na = 1", u"b = a"), CString(u"Option Explicit\n\nDim a\na = 1\n\nb = a\n"));
}

TEST_F(CallbackScriptTest, DeclarationsOfTheCurrentDerivationAndTheWholeHistory)
{
    // Two calls with derivation 0, then two with derivation 1. The CallHistory variables cover
    // just the last two, with results 6 and 7, while FullCallHistory covers all four.
    m_history = {Call(COleDateTime(2026, 2, 27, 8, 0, 0), 4, 0), Call(COleDateTime(2026, 2, 27, 9, 0, 0), 5, 0),
                 Call(COleDateTime(2026, 2, 28, 8, 0, 0), 6, 1), Call(COleDateTime(2026, 3, 1, 8, 0, 0), 7, 1)};
    // The last call took place at 08:00 UTC and the offset is in minutes, so its local time is
    // declared as 09:00. The calls without such an offset are not asked for their time here.
    m_history[3].SetRespondentUTCOffset(60);
    // 16:00 UTC is 17:00 in Berlin; the script sees the contact's local time.
    m_contact.SetAppointmentTime(COleDateTime(2026, 3, 3, 16, 0, 0));
    CString strError;
    // Placeholders alone are no runnable program. Preparing checks and replaces the placeholders
    // without running anything, so this is enough to look at the declarations.
    ASSERT_TRUE(m_script.Prepare(u"[Contact.CallCount] [CallHistory.arrCallResult] [CallHistory.LastCallTime] "
                                 u"[FullCallHistory.arrCallDerivation] [Contact.AppointmentTime] [Contact.TimeZoneID] "
                                 u"[Contact.Priority]",
                                 strError));
    CString strDeclarations;
    m_script.BuildDeclarations(m_contact, m_history, strDeclarations);
    // The declarations come in table order, not in that of the text, so Priority precedes
    // AppointmentTime. A VBScript bound is the highest index: arrays (1) and (3) hold two and four
    // elements.
    EXPECT_EQ(strDeclarations,
              CString(u"\nDim varContactCallCount\nvarContactCallCount = 2"
                      u"\nDim varContactPriority\nvarContactPriority = 0.25000000"
                      u"\nDim varContactAppointmentTime\nvarContactAppointmentTime = dateserial(2026,03,03) + timeserial(17,00,00)"
                      u"\nDim varContactTimeZoneID\nvarContactTimeZoneID = \"Europe/Berlin\""
                      u"\nDim arrCallHistoryCallResult(1)\narrCallHistoryCallResult(0) = 6\narrCallHistoryCallResult(1) = 7"
                      u"\nDim varCallHistoryLastCallTime\nvarCallHistoryLastCallTime = dateserial(2026,03,01) + timeserial(09,00,00)"
                      u"\nDim arrFullCallHistoryCallDerivation(3)\narrFullCallHistoryCallDerivation(0) = 0"
                      u"\narrFullCallHistoryCallDerivation(1) = 0\narrFullCallHistoryCallDerivation(2) = 1"
                      u"\narrFullCallHistoryCallDerivation(3) = 1"));

    // One call: the arrays hold it alone. No calls: the declarations end at the first history variable.
    m_history.resize(1);
    // Emptied before each build, so that text from the previous history can't satisfy the searches
    // that follow.
    strDeclarations.Empty();
    m_script.BuildDeclarations(m_contact, m_history, strDeclarations);
    EXPECT_NE(strDeclarations.Find(u"varContactCallCount = 1"), -1);
    EXPECT_NE(strDeclarations.Find(u"Dim arrCallHistoryCallResult(0)\narrCallHistoryCallResult(0) = 4"), -1);
    // With no calls there is no valid bound for the arrays, and none of the history variables is
    // declared. The contact's variables come earlier in the table and are still there.
    m_history.clear();
    strDeclarations.Empty();
    m_script.BuildDeclarations(m_contact, m_history, strDeclarations);
    EXPECT_NE(strDeclarations.Find(u"varContactTimeZoneID"), -1);
    EXPECT_EQ(strDeclarations.Find(u"CallHistory"), -1);
}

TEST_F(CallbackScriptTest, ConfigurationArraysFromTheOptionsInForce)
{
    CString strError;
    // All four arrays have one element per result code 1 to 29, with code n at index n - 1. The
    // values set for code 4 are therefore expected at index 3.
    ASSERT_TRUE(m_script.Prepare(u"[Configuration.arrMaxCallAttempts] [Configuration.arrIsCallBackDelay] "
                                 u"[Configuration.arrIsCallBackDelaySuspend] [Configuration.arrCallBackDelay]",
                                 strError));
    CString strDeclarations;
    m_script.BuildDeclarations(m_contact, m_history, strDeclarations);
    EXPECT_NE(strDeclarations.Find(u"\nDim arrConfigurationMaxCallAttempts(28)\narrConfigurationMaxCallAttempts(0) = "), -1);
    EXPECT_NE(strDeclarations.Find(u"\narrConfigurationMaxCallAttempts(3) = 3"), -1);
    // The delay is given in minutes, 1440 + 120 + 30, although the name of the array suggests a
    // yes or no.
    EXPECT_NE(strDeclarations.Find(u"\narrConfigurationIsCallBackDelay(3) = 1590"), -1);  // 1 day 2:30
    EXPECT_NE(strDeclarations.Find(u"\narrConfigurationIsCallBackDelaySuspend(3) = True"), -1);
    // The same delay as before, this time as a double.
    EXPECT_NE(strDeclarations.Find(u"\narrConfigurationCallBackDelay(3) = 1590.00000000"), -1);
    // Index 28 must exist and index 29 must not: a script that loops up to UBound stays within the
    // 29 codes.
    EXPECT_NE(strDeclarations.Find(u"\narrConfigurationCallBackDelay(28) = "), -1);
    EXPECT_EQ(strDeclarations.Find(u"(29)"), -1);
}

TEST_F(CallbackScriptTest, RunAppliesWhatTheScriptChanged)
{
    CString strError;
    // Touches one variable of each kind: texts, a list field used on both sides, Null, a number
    // and flags. A single run has to carry all of them back.
    ASSERT_TRUE(Run(u"[Contact.Phone] = \"0171 5\"\n[Contact.Email] = \"c@d.example\"\n[ListFields.Age] = [ListFields.Age] + 1\n"
                    u"[ListFields.Home phone] = Null\n[Contact.AppointmentImportance] = 3\n[Contact.ManualAppointment] = True\n"
                    u"[Result.IsOverCallback] = True",
                    strError))
        << strError.ToUtf8();
    // Setting the phone changes the current number and the phone field together, so that the two
    // don't drift apart.
    EXPECT_EQ(m_contact.GetPhoneNumber(), CString(u"0171 5"));
    EXPECT_EQ(m_contact.GetFieldValue(0).GetString(), CString(u"0171 5"));
    EXPECT_EQ(m_contact.GetEmailAddress(), CString(u"c@d.example"));
    EXPECT_EQ(m_contact.GetFieldValue(3).lVal, 45);
    // Null from the script clears the field to VT_NULL; it doesn't become an empty text.
    EXPECT_EQ(m_contact.GetFieldValue(2).vt, VT_NULL);
    EXPECT_EQ(m_contact.GetAppointmentImportance(), 3);
    EXPECT_TRUE(m_contact.IsAppointmentManual());
    EXPECT_TRUE(m_contact.IsOverCallBack());

    // A variable only read is still written back, as its declaration gave it.
    m_contact.SetPriority(1.0 / 3.0);
    ASSERT_TRUE(Run(u"Dim p\np = [Contact.Priority]", strError)) << strError.ToUtf8();
    // One third was declared with eight decimals, and that shortened value comes back. Merely
    // reading a variable can thus cost precision.
    EXPECT_EQ(m_contact.GetPriority(), 0.33333333);
}

TEST_F(CallbackScriptTest, ShiftPercentageAndCallbackTimeRules)
{
    CString strError;
    // An arbitrary valid time that none of the scripts produces, so keeping it can be told from
    // setting it.
    const COleDateTime odtBefore(2026, 3, 5, 12, 0, 0);
    // Percentages from 0 to 99 are accepted; 100 and -1 are logged and the old 20 stays. For the
    // time, a text or a number that is not a date is ignored, while Empty and Null clear it. None
    // of these makes the run itself fail.
    const struct {
        const char16_t* pszScript;
        LONG nPercentage;
        bool bTimeKept;  // else null
    } cases[] = {
        {u"[Result.CallBackShiftPercentage] = 100", 20, true}, {u"[Result.CallBackShiftPercentage] = -1", 20, true},
        {u"[Result.CallBackShiftPercentage] = 99", 99, true},  {u"[Result.CallBackShiftPercentage] = 0", 0, true},
        {u"[Result.CallBackTime] = \"soon\"", 20, true},       {u"[Result.CallBackTime] = 5", 20, true},
        {u"[Result.CallBackTime] = Empty", 20, false},         {u"[Result.CallBackTime] = Null", 20, false},
    };
    // Created before the loop so that it collects the messages of all the cases, which are counted
    // together at the end.
    CMemoryAppLog log;
    for (const auto& c : cases) {
        // Both values are set anew for each case, because the case before may have changed them.
        m_contact.SetLastTelephonyShiftPercentage(20);
        m_contact.SetTimeTelephonyAvailable(odtBefore);
        ASSERT_TRUE(Run(c.pszScript, strError)) << strError.ToUtf8();
        EXPECT_EQ(m_contact.GetLastTelephonyShiftPercentage(), c.nPercentage) << CString(c.pszScript).ToUtf8();
        EXPECT_EQ(m_contact.GetTimeTelephonyAvailable().GetStatus() == COleDateTime::valid, c.bTimeKept) << CString(c.pszScript).ToUtf8();
    }
    // The invalid value, the contact and the list are all named in the message. One hit each shows
    // that 99 and 0 were not reported.
    EXPECT_EQ(log.CountContaining(u"Invalid shift percentage (100) specified in callback script for contact 12 in list 41."), 1u);
    EXPECT_EQ(log.CountContaining(u"Invalid shift percentage (-1)"), 1u);
}

TEST_F(CallbackScriptTest, CallbackTimeIsTheContactsLocalTime)
{
    CString strError;
    // 18:30 in Berlin is 17:30 UTC; shift 0 is no shift: no recomputation.
    ASSERT_TRUE(Run(u"[Result.CallBackTime] = dateserial(2026,3,6) + timeserial(18,30,0)", strError)) << strError.ToUtf8();
    EXPECT_EQ(TimeText(m_contact.GetTimeTelephonyAvailable()), "2026-03-06 17:30:00");
    // Read back unchanged it stays.
    ASSERT_TRUE(Run(u"Dim t\nt = [Result.CallBackTime]", strError)) << strError.ToUtf8();
    // The time is converted to Berlin time for the declaration and back to UTC afterwards. The two
    // conversions must cancel out to the second, or each run would move the callback.
    EXPECT_EQ(TimeText(m_contact.GetTimeTelephonyAvailable()), "2026-03-06 17:30:00");
}

TEST_F(CallbackScriptTest, AnotherShiftMovesTheCallbackIntoItsNextPeriod)
{
    CString strError;
    // Starts without a callback time, so the one found afterwards can only come from the shift's
    // period.
    m_contact.SetTimeTelephonyAvailable(NullDateTime());
    // Monday 13:00 to 15:00 Berlin (12:00 to 14:00 UTC), half-way in: 13:00 UTC.
    ASSERT_TRUE(Run(u"[Result.CallBackShift] = 1\n[Result.CallBackShiftPercentage] = 50", strError)) << strError.ToUtf8();
    EXPECT_EQ(m_contact.GetShiftAvailable(), 1);
    EXPECT_EQ(TimeText(m_contact.GetTimeTelephonyAvailable()), "2026-03-02 13:00:00");
    // Late in the period: not before now.
    m_clock.Advance(4 * 3600 * 1000 + 30 * 60 * 1000);  // 13:30 UTC
    // The shift goes back to 0 so that the script's 1 is a change once more; the time is worked
    // out from the period when the shift becomes another one.
    m_contact.SetShiftAvailable(0);
    m_contact.SetTimeTelephonyAvailable(NullDateTime());
    ASSERT_TRUE(Run(u"[Result.CallBackShift] = 1\n[Result.CallBackShiftPercentage] = 10", strError)) << strError.ToUtf8();
    // Ten percent of the 120 minutes would be 12:12 UTC, which is past at 13:30, so the current
    // time is used instead.
    EXPECT_EQ(TimeText(m_contact.GetTimeTelephonyAvailable()), "2026-03-02 13:30:00");
    // A shift the options do not have keeps the time.
    ASSERT_TRUE(Run(u"[Result.CallBackShift] = 7", strError)) << strError.ToUtf8();
    // The unknown shift has no period to compute from, so the time set by the run before is still
    // there.
    EXPECT_EQ(TimeText(m_contact.GetTimeTelephonyAvailable()), "2026-03-02 13:30:00");
}

TEST_F(CallbackScriptTest, TimeZoneByIdAndByNameTheNameWins)
{
    CString strError;
    // The script sets both variables to different zones. The name is found whatever its letter
    // case and overrides the number.
    ASSERT_TRUE(Run(u"[Contact.TimeZone] = System.GetTimeZoneForRegion(\"Asia/Tokyo\")\n[Contact.TimeZoneID] = \"america/new_york\"",
                    strError))
        << strError.ToUtf8();
    EXPECT_EQ(m_contact.GetTimeZoneId(), kNewYork);
    // Here the text doesn't mention TimeZoneID, so that variable is neither declared nor read back
    // and the number takes effect.
    ASSERT_TRUE(Run(u"[Contact.TimeZone] = System.GetTimeZoneForRegion(\"Asia/Tokyo\")", strError)) << strError.ToUtf8();
    EXPECT_EQ(m_contact.GetTimeZoneId(), CTimeTools::FindTimeZone(u"Asia/Tokyo"));
}

TEST_F(CallbackScriptTest, DerivationIsTakenAsTheScriptSetIt)
{
    CString strError;
    ASSERT_TRUE(Run(u"[Contact.Derivation] = 1", strError)) << strError.ToUtf8();
    // The run only stores the derivation. Choosing the matching phone number is done later by the
    // list, in UpdateContactWithScript.
    EXPECT_EQ(m_contact.GetDerivation(), 1);
    EXPECT_EQ(m_contact.GetPhoneNumber(), CString(u"030 1234"));  // the list moves the number
}

TEST_F(CallbackScriptTest, ErrorsInTheAuthorsLineNumbers)
{
    CString strError;
    // Many declarations before it: the first script line is line 1.
    EXPECT_FALSE(Run(u"x = [Contact.ID] + [Contact.Priority] + [ListFields.Age]", strError));
    // The placeholders put several declaration lines in front of the text. They are subtracted, so
    // the author finds the error in the first line as written.
    EXPECT_NE(strError.Find(u"Line:\t1\n"), -1) << strError.ToUtf8();
    // The script never declares x, and Option Explicit turns the assignment into an error.
    EXPECT_NE(strError.Find(u"Variable is undefined"), -1) << strError.ToUtf8();
    EXPECT_FALSE(Run(u"Dim a\na = 1\n  a = 1 / 0  ", strError));
    EXPECT_NE(strError.Find(u"Line:\t3\n"), -1) << strError.ToUtf8();
    // The failing source line is quoted without its surrounding blanks.
    EXPECT_NE(strError.Find(u"Text:\ta = 1 / 0\n"), -1) << strError.ToUtf8();
    // VBScript's error 11, division by zero, in its HRESULT form.
    EXPECT_NE(strError.Find(u"0x800A000B"), -1) << strError.ToUtf8();

    // A value that does not convert ends the run; what came before it stays applied.
    m_contact.SetAppointmentImportance(-1);
    EXPECT_FALSE(Run(u"[Contact.Email] = \"x@y.example\"\n[Contact.Priority] = \"high\"", strError));
    // The message names the generated variable, not the placeholder the author typed.
    EXPECT_NE(strError.Find(u"varContactPriority"), -1) << strError.ToUtf8();
    // DISP_E_TYPEMISMATCH: the text "high" has no number to convert to.
    EXPECT_NE(strError.Find(u"0x80020005"), -1) << strError.ToUtf8();
    // Values are applied one by one in table order. The e-mail stands before the priority, so it
    // is already changed when the priority fails; there is no rollback.
    EXPECT_EQ(m_contact.GetEmailAddress(), CString(u"x@y.example"));
}

TEST(CallbackScriptOwner, WithoutOwner)
{
    CString strError;
    CCallbackScript none(-1, -1);
    // Without any owner Prepare reports success but leaves the script unprepared, so its result
    // alone doesn't allow a run; IsPrepared has to be asked as well.
    EXPECT_TRUE(none.Prepare(u"[Contact.ID]", strError));
    EXPECT_FALSE(none.IsPrepared());
    CContact contact;
    std::vector<CCall> history;
    // Running an unprepared script fails with the general message and needs no engine error to do
    // so.
    EXPECT_FALSE(none.Run(contact, history, strError));
    EXPECT_EQ(strError, LoadStringText(IDS_UNKNOWN_ERROR));

    // An owner that is not registered: nothing to prepare for.
    CCallbackScript missing(999, static_cast<SHORT>(EObjectType::ContactList));
    // Emptied so that the same message, left over from the run above, can't pass for a new one.
    strError.Empty();
    EXPECT_FALSE(missing.Prepare(u"x = 1", strError));
    EXPECT_EQ(strError, LoadStringText(IDS_UNKNOWN_ERROR));
    // Taking the text from the options needs the owner too, so it fails for the same reason.
    EXPECT_FALSE(missing.PrepareFromCallbackOptions(strError));
}

TEST(CallbackScriptOwner, EveryTaskKindSeesItsOwnOptions)
{
    auto pSurvey = std::make_shared<CSurveyTask>();
    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->SetAttempts(2, 9);
    pSurvey->SetCallbackOptions(pOptions);
    // Compares the pointers, so this must be the task's own object and not an equal copy.
    EXPECT_EQ(CCallbackScript::GetCallbackOptions(pSurvey), pOptions);
    // Any other owner gets the one default.
    const auto pDefault = CCallbackScript::GetCallbackOptions(std::make_shared<CAgent>());
    ASSERT_TRUE(pDefault);
    // Two different agents get the same object. Since it is shared by all such owners, it must be
    // treated as read-only.
    EXPECT_EQ(CCallbackScript::GetCallbackOptions(std::make_shared<CAgent>()), pDefault);
    // No owner gives no options at all, not even the default, so a caller has to test the pointer.
    EXPECT_FALSE(CCallbackScript::GetCallbackOptions(nullptr));
}

TEST_F(CallbackScriptTest, MissingPhoneFieldIsLoggedOnlyForATextToSet)
{
    // -1 means that the contact has no phone field to write into.
    m_contact.SetPhoneFieldIndex(-1);
    CMemoryAppLog log;
    CString strError;
    // An empty text has nothing to store, so the missing field doesn't matter and nothing is
    // logged.
    ASSERT_TRUE(Run(u"[Contact.Phone] = \"\"", strError)) << strError.ToUtf8();
    EXPECT_EQ(log.CountContaining(u"attempts to set phone field"), 0u);
    ASSERT_TRUE(Run(u"[Contact.Phone] = \"1\"", strError)) << strError.ToUtf8();
    // The attempt is logged under the list's name, but the run itself still succeeds.
    EXPECT_EQ(log.CountContaining(u"Callback script for Callers attempts to set phone field while field isn't defined"), 1u);
}

// ---- The System object ------------------------------------------------------------------------------

TEST(CallbackScriptSystem, TimeZoneFunctionsFromAScript)
{
    // Declared before the engine, which is given a plain pointer to it: locals are destroyed in
    // reverse order, so the object outlives the engine.
    CCallbackScriptObjectSystem system;
    CScriptEngine engine(u"VBScript");
    ASSERT_TRUE(engine.Init());
    ASSERT_TRUE(engine.AddObject(u"System", &system));
    // The arguments are the time, the zone it is in and the zone wanted. The zone numbers are
    // formatted in because they depend on the table they were looked up in.
    CString strCode;
    strCode.Format(u"Dim t, n, r\nt = System.TimeToTimeZone(dateserial(2026,7,1) + timeserial(12,0,0), %ld, %ld)\n"
                   u"n = System.GetTimeZoneForRegion(\"Europe/Berlin\")\nr = System.GetRegionForTimeZone(%ld)",
                   kBerlin, kNewYork, kNewYork);
    ASSERT_TRUE(engine.Execute(strCode)) << engine.GetScriptError().Description.ToUtf8();
    _variant_t value;
    ASSERT_TRUE(engine.GetGlobalVariable(u"t", value));
    EXPECT_EQ(value.vt, VT_DATE);
    // In July Berlin is at UTC+2 and New York at UTC-4: 12:00 is 10:00 UTC and therefore 06:00.
    EXPECT_EQ(TimeText(COleDateTime(value.date)), "2026-07-01 06:00:00");
    ASSERT_TRUE(engine.GetGlobalVariable(u"n", value));
    EXPECT_EQ(value.lVal, kBerlin);
    ASSERT_TRUE(engine.GetGlobalVariable(u"r", value));
    EXPECT_EQ(value.GetString(), CString(u"America/New_York"));

    // Two arguments, or a zone that names nothing: the call fails.
    EXPECT_FALSE(engine.Execute(u"Dim t\nt = System.TimeToTimeZone(Now, 1)"));
    // -5 is no zone, and the failure inside the object surfaces as a script error that ends the
    // execution.
    EXPECT_FALSE(engine.Execute(u"Dim t\nt = System.TimeToTimeZone(Now, -5, 1)"));
    EXPECT_TRUE(engine.GetScriptError().HasError());
    // The codes the object answers with.
    const CScriptEngineObject::Member* pMethod = system.GetMember(2);
    // The direct calls below go by member id, so the id is first checked against the name;
    // inserting a member before it would otherwise test the wrong method.
    ASSERT_TRUE(pMethod);
    ASSERT_EQ(pMethod->m_strName, CString(u"TimeToTimeZone"));
    // Starts with two of the three arguments. The same vector is then changed step by step, so
    // each call meets exactly one fault.
    std::vector<_variant_t> args = {_variant_t(46000.5, VT_DATE), _variant_t(static_cast<int32_t>(kBerlin))};
    CString strError;
    EXPECT_EQ(system.OnCallMethod(2, *pMethod, args, value, strError), DISP_E_BADPARAMCOUNT);
    args.emplace_back(static_cast<int32_t>(-5));
    EXPECT_EQ(system.OnCallMethod(2, *pMethod, args, value, strError), E_INVALIDARG);
    // Replaces the invalid zone with a text, so the type is now what is wrong.
    args.back() = _variant_t(CString(u"zone"));
    EXPECT_EQ(system.OnCallMethod(2, *pMethod, args, value, strError), DISP_E_TYPEMISMATCH);
    // The id decides what is called, not the member passed along: 99 fails although pMethod is
    // valid.
    EXPECT_EQ(system.OnCallMethod(99, *pMethod, args, value, strError), E_FAIL);
}

TEST(CallbackScriptSystem, ContactObjectProperties)
{
    CCallbackScriptObjectContact object;
    // The members come into being here, so GetMember is asked only afterwards.
    ASSERT_TRUE(object.BuildTypeInfo());
    // The properties' put members follow the base's own two.
    const CScriptEngineObject::Member* pId = object.GetMember(2);
    // Each property takes two ids, put before get: ID has 2 and 3, Phone has 4 and 5. GetMember is
    // given the put id, while a get uses the one after it.
    const CScriptEngineObject::Member* pPhone = object.GetMember(4);
    ASSERT_TRUE(pId && pPhone);
    ASSERT_EQ(pId->m_strName, CString(u"ID"));
    ASSERT_EQ(pPhone->m_strName, CString(u"Phone"));
    _variant_t value;
    CString strError;
    // No contact has been set yet, and the object must answer with an error instead of reading
    // through a null pointer.
    EXPECT_EQ(object.OnGetProperty(3, *pId, value, strError), E_FAIL);
    EXPECT_EQ(strError, CString(u"Contact isn't valid"));

    CContact contact;
    // The property ID comes from the field marked as external unique id, not from the contact's
    // own id. Its value 77 is a number and is returned as text.
    contact.SetExternalUniqueIdFieldIndex(0);
    contact.SetPhoneFieldIndex(1);
    contact.SetFieldValue(0, _variant_t(static_cast<int32_t>(77)));
    object.SetContact(&contact);
    ASSERT_EQ(object.OnGetProperty(3, *pId, value, strError), S_OK);
    EXPECT_EQ(value.GetString(), CString(u"77"));
    // ID is read-only for scripts, whatever value is offered.
    EXPECT_EQ(object.OnPutProperty(2, *pId, _variant_t(CString(u"1")), strError), E_ACCESSDENIED);
    ASSERT_EQ(object.OnPutProperty(4, *pPhone, _variant_t(CString(u"0301")), strError), S_OK);
    // As with a script variable, putting the phone updates the current number and the field value
    // together.
    EXPECT_EQ(contact.GetPhoneNumber(), CString(u"0301"));
    EXPECT_EQ(contact.GetFieldValue(1).GetString(), CString(u"0301"));
}

// ---- The list's run after the history update ---------------------------------------------------------

TEST_F(CallbackScriptTest, ListRunsItsScriptPreparedOnFirstUse)
{
    // Options and list are both copied and the copy takes the registered list's place, so the
    // object other holders may be reading is not altered.
    auto pOptions = std::make_shared<CCallbackOptions>(*m_pOptions);
    pOptions->SetCallbackScript(u"[Contact.Priority] = 0.75");
    auto pList = std::make_shared<CContactList>(*CContactList::GetObject(kListId));
    pList->SetCallbackOptions(pOptions);
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(kListId), pList));

    // One log for the whole test, so the counts below add up over all the runs.
    CMemoryAppLog log;
    ASSERT_TRUE(CContactList::GetObject(kListId)->UpdateContactWithScript(m_contact, m_history));
    EXPECT_EQ(log.CountContaining(u"[CContactList::UpdateContactWithScript(41)] Callback script not yet parsed ... parsing now."), 1u);
    EXPECT_EQ(m_contact.GetPriority(), 0.75);
    ASSERT_TRUE(CContactList::GetObject(kListId)->UpdateContactWithScript(m_contact, m_history));
    // Still one message after two runs: the list keeps the prepared script and doesn't parse it
    // again.
    EXPECT_EQ(log.CountContaining(u"not yet parsed"), 1u);

    // A failing script is logged with the list and the contact.
    pOptions = std::make_shared<CCallbackOptions>(*pOptions);
    // Has no placeholder, so the check passes, but x is undeclared and the run fails. This
    // separates an error at run time from one in preparation.
    pOptions->SetCallbackScript(u"x = 1");
    pList = std::make_shared<CContactList>(*CContactList::GetObject(kListId));
    pList->SetCallbackOptions(pOptions);
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(kListId), pList));
    // Prepares the script ahead of the run and succeeds, since it judges the text and doesn't
    // execute it.
    ASSERT_TRUE(pList->CheckCallbackScript());
    EXPECT_FALSE(pList->UpdateContactWithScript(m_contact, m_history));
    EXPECT_EQ(log.CountContaining(u"Callback script of list Callers (ID 41) failed for contact 12:"), 1u);

    // A list whose options hold no script leaves the contact alone.
    pOptions = std::make_shared<CCallbackOptions>(*pOptions);
    pOptions->SetCallbackScript(CString());
    pList = std::make_shared<CContactList>(*CContactList::GetObject(kListId));
    pList->SetCallbackOptions(pOptions);
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(kListId), pList));
    // Having no script counts as success, so callers need not ask beforehand whether there is one.
    EXPECT_TRUE(pList->UpdateContactWithScript(m_contact, m_history));
}

// A derivation the script sets moves the contact to that number only while it lies below the number of
// additional numbers; the list here has two, so that the boundary and the one below it both show.
TEST_F(CallbackScriptTest, TheScriptMovesTheNumberOnlyBelowTheCountOfAdditionalNumbers)
{
    // The fixture's list has only one additional number, so its fields are replaced: Phone is at
    // 0, Mobile at 1 and Office at 2.
    auto pList = std::make_shared<CContactList>(*CContactList::GetObject(kListId));
    CContactListField office = Field(u"Office", 10);
    office.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 1);
    pList->SetFields({Field(u"Phone", 10, CContactListField::ROLE_PHONE_NUMBER),
                      Field(u"Mobile", 10, CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER), office},
                     false);
    // The cases below are built around this count, so the test stops here if the roles were not
    // taken as meant.
    ASSERT_EQ(2u, pList->GetAdditionalPhoneNumberFields().size());
    ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(kListId), pList));
    // With two additional numbers derivation 1 lies below the count and moves the contact to
    // Mobile. 2 is not below 2 and 3 is beyond it, so in both cases the number stays.
    const struct {
        int nDerivation;
        const char16_t* pszPhone;
    } cases[] = {{1, u"0172 1"}, {2, u"030 1234"}, {3, u"030 1234"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nDerivation);
        // Each case needs its own script, and a fresh copy of the options keeps the earlier list's
        // script untouched.
        auto pOptions = std::make_shared<CCallbackOptions>(*m_pOptions);
        pOptions->SetCallbackScript(CString::FromUtf8("[Contact.Derivation] = " + std::to_string(c.nDerivation)));
        auto pNext = std::make_shared<CContactList>(*CContactList::GetObject(kListId));
        pNext->SetCallbackOptions(pOptions);
        ASSERT_TRUE(CContactList::Replace(CContactList::GetObject(kListId), pNext));
        ASSERT_TRUE(pNext->CheckCallbackScript());
        // A new contact for each case, because the first one moves the number and would otherwise
        // hand the moved number on.
        CContact contact;
        contact.SetId(12);
        contact.SetListId(kListId);
        contact.SetPhoneFieldIndex(0);
        contact.SetFieldValue(0, _variant_t(CString(u"030 1234")));
        contact.SetPhoneNumber(u"030 1234");
        contact.SetFieldValue(1, _variant_t(CString(u"0172 1")));
        contact.SetFieldValue(2, _variant_t(CString(u"069 2")));
        ASSERT_TRUE(pNext->UpdateContactWithScript(contact, m_history));
        EXPECT_EQ(CString(c.pszPhone), contact.GetPhoneNumber());
        // A derivation beyond the numbers doesn't end the callbacks either; the contact stays
        // open.
        EXPECT_FALSE(contact.IsOverCallBack());
    }
}

TEST_F(CallbackScriptTest, TestDataForTheDialog)
{
    CContact contact;
    std::vector<CCall> history;
    // Fills a contact and a one-call history with made-up values that suit the owner's fields, so
    // a script can be tried without real data.
    CCallbackScript::MakeTestData(m_script.GetOwner(), contact, history);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].GetResult(), 2);
    EXPECT_EQ(contact.GetId(), 1);
    EXPECT_EQ(contact.GetPriority(), 0.5);
    // The list's five fields, then the three role fields.
    EXPECT_EQ(contact.GetFieldValue(0).GetString(), CString(u"abc"));
    // The kind of field decides the value: Age gets a number where Phone gets a text.
    EXPECT_EQ(contact.GetFieldValue(3).lVal, 123);
    // The list's fields take 0 to 4 and the added role fields 5 to 7. The phone role points to an
    // added field, not to the list's own Phone at 0.
    EXPECT_EQ(contact.GetPhoneFieldIndex(), 6);
    // The current number stays empty although the phone field has a text, so the test data differs
    // here from a contact whose phone was set by a script.
    EXPECT_EQ(contact.GetPhoneNumber().IsEmpty(), true);
    EXPECT_EQ(contact.GetFieldValue(6).GetString(), CString(u"abc"));
    // The default script passes the check and runs on the test data.
    CString strError;
    // Uses the fixture's list as owner, so the default script is checked against the same fields
    // the test data was made for.
    ASSERT_TRUE(m_script.Prepare(CCallbackScript::GetDefaultScript(), strError)) << strError.ToUtf8();
    EXPECT_TRUE(m_script.Run(contact, history, strError)) << strError.ToUtf8();
}

}  // namespace
