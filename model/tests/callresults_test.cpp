/*
 * Checks how lists of call results are kept, merged with the defaults, and carried through compact
 * texts, property lists, XML and the template registry. The defaults are state shared by all
 * settings objects, so the fixture installs an empty stored template before and after each test. A
 * test fills a list result by result or from texts, then compares it through Describe, which keeps
 * the list's order and so checks that too. GetResultsInForce is the meeting point of both sides:
 * with true it lays the list's own results over the defaults, with false it gives the own results
 * alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/callresults/callresultsettings.h"
#include "model/registry/lfobjectedit.h"
#include "model/callresults/callresulttemplate.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

namespace {

using Result = CCallResultSettings::Result;
using ResultArray = CCallResultSettings::ResultArray;

// "result/sub:text:flags" per entry, flags "s" (shown on CATI) and "d" (drops the call).
std::string Describe(const ResultArray& arr)
{
    std::string str;
    // The array's order is kept and nothing is left out: 9/5 "Later" with both flags gives
    // "9/5:Later:sd", and a hidden 3/0 without text gives "3/0::".
    for (const Result& r : arr) {
        if (!str.empty())
            str += ' ';
        str += std::to_string(r.m_nResult) + "/" + std::to_string(r.m_nSubResult) + ":" +
               r.m_strDescription.ToUtf8() + ":" + (r.m_bShowOnCati ? "s" : "") + (r.m_bDropCall ? "d" : "");
    }
    return str;
}

// The pointer leads into the given array, so it holds just as long as that array lives and is not
// changed. A missing key gives null.
const Result* Find(const ResultArray& arr, LONG nResult, LONG nSub)
{
    for (const Result& r : arr) {
        if (r.m_nResult == nResult && r.m_nSubResult == nSub)
            return &r;
    }
    return nullptr;
}

// Id, name and deleted flag are set to values unlike those of the standard template (-1,
// "Default", not deleted). A test can thus tell that installing a stored template takes over its
// results and none of these three.
std::shared_ptr<CCallResultTemplate> StoredTemplate(const std::vector<Result>& arrResults)
{
    auto pStored = std::make_shared<CCallResultTemplate>();
    pStored->SetTemplateId(7);
    pStored->SetName(u"Stored name");
    pStored->SetDeleted(true);
    for (const Result& r : arrResults)
        pStored->AddOrReplaceResult(r);
    return pStored;
}

// Every test starts from the built-in defaults, as after a start-up with an empty stored template.
class CallResults : public testing::Test {
protected:
    void SetUp() override { SetStandardCallResultTemplate(StoredTemplate({})); }
    // The installed defaults outlive the fixture object. Without this step, a test that installs
    // "Declined" for code 7 would hand it on to whatever runs next in the same process.
    void TearDown() override { SetStandardCallResultTemplate(StoredTemplate({})); }
};

TEST_F(CallResults, BuiltInResultsAndTheirRules)
{
    // The shared pointer is kept in a variable because arr below is a reference into the object it
    // holds.
    std::shared_ptr<const CCallResultSettings> pAbsolute = GetAbsoluteDefaultCallResultSettings();
    const ResultArray& arr = pAbsolute->GetResults();
    ASSERT_EQ(32, arr.GetSize());
    const struct {
        LONG nResult, nSub;
        const char* pszText;
        bool bShow;
    } s_cases[] = {
        {0, 0, "Success", true},           {3, 0, "No answer", true},
        {9, 0, "Appointment", true},       {9, 1, "Call back now", true},
        {9, 2, "Cati to web", true},       {9, 3, "Cati to web (with mail)", true},
        {10, 0, "Quota reached", false},   {16, 0, "Undefined telco result", false},
        {17, 0, "User-defined 1", true},   {21, 0, "User-defined 5", true},
        {22, 0, "Abandoned by dialler", false}, {28, 0, "Call Rejected", false},
    };
    for (const auto& c : s_cases) {
        const Result* p = Find(arr, c.nResult, c.nSub);
        ASSERT_NE(nullptr, p) << c.nResult << "/" << c.nSub;
        EXPECT_EQ(c.pszText, p->m_strDescription.ToUtf8());
        EXPECT_EQ(c.bShow, p->m_bShowOnCati) << c.nResult;
        EXPECT_FALSE(p->m_bDropCall);
    }
    // Sorted by code, then sub-result; the same list is had before any template is installed.
    for (INT_PTR i = 1; i < arr.GetSize(); ++i) EXPECT_TRUE(arr[i - 1] < arr[i]) << i;
    ResultArray arrBuiltIn;
    GetBuiltInCallResults(arrBuiltIn);
    EXPECT_EQ(Describe(arr), Describe(arrBuiltIn));
    for (const Result& r : arrBuiltIn) EXPECT_TRUE(IsBuiltInCallResult(r.m_nResult, r.m_nSubResult));
    // Near misses on each side: 9 has the sub-results 1 to 3 but no 4, 28 is built in but 29 is
    // not, and 4 exists without a sub-result 1.
    EXPECT_FALSE(IsBuiltInCallResult(9, 4));
    EXPECT_FALSE(IsBuiltInCallResult(29, 0));
    EXPECT_FALSE(IsBuiltInCallResult(4, 1));
    EXPECT_FALSE(IsBuiltInCallResult(-1, 0));

    // Which codes an agent may pick, and what editors may change.
    const struct {
        LONG nResult;
        bool bSelectable, bShow, bDrop;
    } s_rules[] = {
        {0, true, false, true},    {7, true, true, true},     {10, false, false, true}, {14, false, false, false},
        {16, false, false, false}, {21, true, true, true},    {22, false, false, false}, {28, false, false, false},
        {29, true, true, true},    {-5, true, true, true},
    };
    // The three answers are independent. Code 0 can be picked and may drop the call, but its
    // display is fixed; 10 cannot be picked and yet may drop the call; 14 allows nothing. Codes
    // outside the built-in range, here 29 and -5, allow all three.
    for (const auto& r : s_rules) {
        EXPECT_EQ(r.bSelectable, IsAgentSelectableResult(r.nResult)) << r.nResult;
        EXPECT_EQ(r.bShow, Result::AllowShowOnCati(r.nResult)) << r.nResult;
        EXPECT_EQ(r.bDrop, Result::AllowDropCall(r.nResult)) << r.nResult;
    }
}

TEST_F(CallResults, ResultTexts)
{
    // The own list deliberately has 4/2 without 4/0 and a text for 0/0, to show where each half of
    // a text comes from.
    CCallResultSettings list;
    list.AddOrReplaceResult(Result(3, 0, u"Nobody home", true, false));
    list.AddOrReplaceResult(Result(4, 2, u"Twice", true, false));
    list.AddOrReplaceResult(Result(0, 0, u"Done", true, false));
    const struct {
        LONG nResult, nSub;
        const char* pszText;
    } s_cases[] = {
        {9, 1, "Appointment - Call back now"},
        {9, 7, "Appointment"},
        {0, 5, "Success"},  // fixed, whatever a list says
        {0, 0, "Success"},
        {57, 0, "Unknown"},
        {57, 3, "Unknown"},
        {1003, 0, "Offline"},
        {-1, 0, "Not called"},
        {29, 0, "Max total calls"},
        {1005, 2, "Screen-out"},
        {3, 0, "Nobody home"},       // own text first
        {4, 2, "Hang up - Twice"},   // main from the default list, sub from the own list
        {12, 0, "Duplicate"},
    };
    // The main text is looked up first, in the own list and then among the defaults, and a known
    // sub-result is added after " - ". So 9/1 gives "Appointment - Call back now", while 9/7,
    // whose sub-result nobody names, gives the main text alone. Codes such as 1003, -1 and 29 have
    // texts without being built-in results, and 57 ends as "Unknown".
    for (const auto& c : s_cases)
        EXPECT_EQ(c.pszText, list.GetResultText(c.nResult, c.nSub).ToUtf8()) << c.nResult << "/" << c.nSub;
}

TEST_F(CallResults, ResultsInForceMergeOwnChangesOverTheDefaults)
{
    CCallResultSettings empty;
    ResultArray arrInForce;
    empty.GetResultsInForce(arrInForce, true);
    EXPECT_EQ(Describe(GetCallResultTemplate()->GetResults()), Describe(arrInForce));

    CCallResultSettings list;
    // An own result with a blank text and the show flag off: it changes the flag and leaves the
    // wording to the defaults.
    list.AddOrReplaceResult(Result(3, 0, CString(), false, false));
    list.AddOrReplaceResult(Result(9, 5, u"Later", true, true));
    list.AddOrReplaceResult(Result(1, 0, u"Silence", true, false));
    list.GetResultsInForce(arrInForce, true);
    // 3/0 and 1/0 replace defaults and 9/5 is new, hence 32 + 1 = 33.
    EXPECT_EQ(33, arrInForce.GetSize());
    ASSERT_NE(nullptr, Find(arrInForce, 3, 0));
    EXPECT_EQ("No answer", Find(arrInForce, 3, 0)->m_strDescription.ToUtf8());
    // The text of 3/0 came from the default, but the flag did not: a blank text is filled in, a
    // flag set to false counts as given.
    EXPECT_FALSE(Find(arrInForce, 3, 0)->m_bShowOnCati);
    ASSERT_NE(nullptr, Find(arrInForce, 9, 5));
    EXPECT_EQ("Silence", Find(arrInForce, 1, 0)->m_strDescription.ToUtf8());
    // The sub-result follows its main result and the other sub-results.
    for (INT_PTR i = 1; i < arrInForce.GetSize(); ++i) EXPECT_TRUE(arrInForce[i - 1] < arrInForce[i]);

    // Own results as added: adding does not sort.
    list.GetResultsInForce(arrInForce, false);
    // Without the merge the blank text of 3/0 stays blank, hence the two colons with nothing
    // between them.
    EXPECT_EQ("3/0:: 9/5:Later:sd 1/0:Silence:s", Describe(arrInForce));

    // A replaced result keeps its place; the key decides.
    list.AddOrReplaceResult(Result(3, 0, u"X", true, false));
    EXPECT_EQ("3/0:X:s 9/5:Later:sd 1/0:Silence:s", Describe(list.GetResults()));
}

// The codes text joins its items with ';', each being "code@text" followed by its sub-results as
// "|sub@text". The hide and drop texts list "code:sub;" for each result that is hidden or drops
// the call. A sub-result needs its main item, so 9/1 "Call later" alone is written "9@|1@Call
// later" and reads back as two results, 9/0 with a blank text and 9/1.
TEST_F(CallResults, CompactFormsRoundTrip)
{
    const struct {
        std::vector<Result> own;
        const char* pszCodes;
        const char* pszHide;
        const char* pszDrop;
        const char* pszReadBack;  // own results after reading the three texts
        // The false case is 22/0 with the drop flag and 15/0 hidden. Neither change is written, so
        // the reader gets no own results and falls back to the defaults, and the lists in force
        // differ.
        bool bSameInForce = true;  // false: flags of system-only codes, which the texts never carry
    } s_cases[] = {
        {{}, "", "", "", ""},
        {{Result(0, 0, u"Done", true, false), Result(9, 1, u"Call later", true, false),
          Result(12, 0, u"Duplicate", true, false)},
         "0@Done;9@|1@Call later;12@Duplicate", "", "",
         "0/0:Done:s 9/0::s 9/1:Call later:s 12/0:Duplicate:s"},
        {{Result(3, 0, CString(), false, false)}, "", "3:0;", "", "3/0::"},
        {{Result(22, 0, CString(), false, true), Result(15, 0, CString(), false, false)}, "", "", "", "", false},
        {{Result(9, 2, u"Web", true, false)}, "9@|2@Web", "", "", "9/0::s 9/2:Web:s"},
        {{Result(5, 0, u"Machine", true, false), Result(5, 1, u"Fax", false, true), Result(7, 0, CString(), true, true)},
         "5@Machine|1@Fax", "5:1;", "5:1;7:0;", "5/0:Machine:s 5/1:Fax:d 7/0::sd"},
        {{Result(40, 0, u"Own code", false, false), Result(40, 3, u"Its sub", true, false)},
         "40@Own code|3@Its sub", "40:0;", "", "40/0:Own code: 40/3:Its sub:s"},
    };
    for (const auto& c : s_cases) {
        CCallResultSettings list;
        for (const Result& r : c.own) list.AddOrReplaceResult(r);
        CString strCodes, strHide, strDrop;
        list.GetResultCodesTexts(strCodes, strHide, strDrop);
        EXPECT_EQ(c.pszCodes, strCodes.ToUtf8());
        EXPECT_EQ(c.pszHide, strHide.ToUtf8());
        EXPECT_EQ(c.pszDrop, strDrop.ToUtf8());

        // Through a property list, as supervisors send it.
        CCallResultSettings read;
        // A result known from the drop text alone is read as shown, as 7/0 is; one known from the
        // hide text alone is not shown and has no text, as 3/0 is.
        read.FromPropertyListString(list.ToPropertyListString());
        EXPECT_EQ(c.pszReadBack, Describe(read.GetResults())) << c.pszCodes;
        ResultArray arrA, arrB;
        list.GetResultsInForce(arrA, true);
        read.GetResultsInForce(arrB, true);
        // The extra 9/0 that reading adds makes no difference here: its blank text takes the
        // default "Appointment", and it is shown, as the default is.
        if (c.bSameInForce) {
            EXPECT_EQ(Describe(arrA), Describe(arrB)) << c.pszCodes;
        }

        // The texts built afresh from the read results are the same.
        CCallResultSettings rebuilt;
        // SetResults passes results without any texts, so the getters below have to build the
        // three forms themselves. The list read above could merely return the texts it was given.
        rebuilt.SetResults(read.GetResults());
        EXPECT_EQ(c.pszCodes, rebuilt.GetResultCodes().ToUtf8());
        EXPECT_EQ(c.pszHide, rebuilt.GetHideResultCodes().ToUtf8());
        EXPECT_EQ(c.pszDrop, rebuilt.GetDropCallResultCodes().ToUtf8());
    }
}

TEST_F(CallResults, ReadingForgivingTexts)
{
    const struct {
        const char* pszCodes;
        const char* pszHide;
        const char* pszDrop;
        const char* pszResults;
    } s_cases[] = {
        {"5@Machine|1@Fax", "", "", "5/0:Machine:s 5/1:Fax:s"},
        // An item that names no result changes nothing, nor do the sub-results after it.
        {"x@Bad", "", "", ""},
        {"|1@X", "", "", ""},
        {"x@Bad|1@Y;5@F|2@G;|3@H", "", "", "5/0:F:s 5/2:G:s"},
        {"8@", "", "", "8/0::s"},
        {"3@A;;4@B", "", "", "3/0:A:s 4/0:B:s"},
        {"6@Six|0@Zero sub", "", "", "6/0:Six:s"},  // sub-result 0 is no sub-result
        {"", "2:0;1;4:1:2;a:b;", "", "2/0::"},
        {"", "", "7:0;7:0;", "7/0::sd"},
        {"2@Two", "2:0;", "2:0;", "2/0:Two:d"},
    };
    // In "x@Bad|1@Y;5@F|2@G;|3@H" the bad code takes 1@Y down with it, the ';' starts afresh with
    // 5/0 and 5/2, and "|3@H" has no main result to belong to. In "2:0;1;4:1:2;a:b;" just the
    // first item is a pair of two numbers; the rest is skipped. Naming 7:0 twice still gives one
    // result.
    for (const auto& c : s_cases) {
        CCallResultSettings list;
        list.SetResultCodesTexts(CString::FromUtf8(c.pszCodes), CString::FromUtf8(c.pszHide), CString::FromUtf8(c.pszDrop));
        EXPECT_EQ(c.pszResults, Describe(list.GetResults())) << c.pszCodes << " " << c.pszHide << " " << c.pszDrop;
        // The given texts are kept as the text forms.
        EXPECT_EQ(c.pszCodes, list.GetResultCodes().ToUtf8());
        // Skipped items stay in the kept text as well: "2:0;1;4:1:2;a:b;" comes back whole, not
        // tidied to "2:0;".
        EXPECT_EQ(c.pszHide, list.GetHideResultCodes().ToUtf8());
    }
}

// Texts from clients can be long: each form is read in one pass, whatever its items repeat.
TEST_F(CallResults, LongTextsAreReadWhole)
{
    std::string strCodes, strHide, strDrop;
    // Codes 30 to 5029 each bring a main result and sub-result 1, and the hide text names both, so
    // none of these 10000 results is shown.
    for (int i = 0; i < 5000; ++i) {
        strCodes += std::to_string(30 + i) + "@Result " + std::to_string(i) + "|1@Sub;";
        strHide += std::to_string(30 + i) + ":0;" + std::to_string(30 + i) + ":1;";
    }
    // The codes from 100000 on appear in no codes text, so each hide item adds a result of its
    // own. The drop items below name 31:0 again and again and set one flag on a result that
    // exists.
    for (int i = 0; i < 30000; ++i) strHide += std::to_string(100000 + i) + ":0;";
    for (int i = 0; i < 30000; ++i) strDrop += "31:0;";
    CCallResultSettings list;
    list.SetResultCodesTexts(CString::FromUtf8(strCodes), CString::FromUtf8(strHide), CString::FromUtf8(strDrop));
    const auto& arrResults = list.GetResults();
    ASSERT_EQ(10000 + 30000, arrResults.GetSize());
    const std::string strHead = "30/0:Result 0: 30/1:Sub: 31/0:Result 1:d 31/1:Sub: 32/0";
    EXPECT_EQ(strHead, Describe(arrResults).substr(0, strHead.size()));
    Result result;
    // This is the last item of the hide text, so finding it shows that the text was read to its
    // end. The assertion stops the test here, as the flag of an unfilled result would say nothing.
    ASSERT_TRUE(list.FindResult(100000 + 29999, 0, result));
    EXPECT_FALSE(result.m_bShowOnCati);
    CCallResultSettings copy(list);
    EXPECT_TRUE(copy.IsEqual(list));
}

TEST_F(CallResults, StandardTemplateRebuildsTheDefaults)
{
    const struct {
        std::vector<Result> stored;
        const char* pszChanges;
        const char* pszDefault7;
        const char* pszDefault12;
    } s_cases[] = {
        {{Result(7, 0, u"Declined", true, false)}, "7/0:Declined:s", "7/0:Declined:s", "12/0:Duplicate:s"},
        {{Result(7, 0, u"Refused", true, false), Result(12, 0, u"Duplicate", true, false)}, "", "7/0:Refused:s",
         "12/0:Duplicate:s"},
        {{Result(12, 0, CString(), false, false)}, "12/0::", "7/0:Refused:s", "12/0:Duplicate:"},
        {{Result(4, 1, u"Sub", true, false), Result(30, 0, u"Thirty", true, false)}, "", "7/0:Refused:s",
         "12/0:Duplicate:s"},
    };
    for (const auto& c : s_cases) {
        // Each installation starts again from the built-in results, not from the previous case:
        // "Declined" from the first case is gone in the second, where code 7 is back at "Refused".
        // A stored result equal to the built-in one is no change, and 4/1 and 30/0, which are not
        // built in, are left out.
        SetStandardCallResultTemplate(StoredTemplate(c.stored));
        EXPECT_EQ(c.pszChanges, Describe(GetDefaultChangesCallResultSettings()->GetResults()));
        // The list is copied, so the pointers Find returns below do not depend on how long the
        // template lives.
        ResultArray arrDefault = GetCallResultTemplate()->GetResults();
        EXPECT_EQ(32, arrDefault.GetSize());
        ResultArray arr7, arr12;
        arr7.Add(*Find(arrDefault, 7, 0));
        arr12.Add(*Find(arrDefault, 12, 0));
        EXPECT_EQ(c.pszDefault7, Describe(arr7));
        // In the third case the stored 12/0 has a blank text and is hidden: the change list keeps
        // the blank, while the default shows "Duplicate" with the show flag off.
        EXPECT_EQ(c.pszDefault12, Describe(arr12));
        EXPECT_EQ(32, GetAbsoluteDefaultCallResultSettings()->GetResults().GetSize());

        std::shared_ptr<const CCallResultTemplate> pStandard = GetStandardCallResultTemplate();
        EXPECT_EQ(-1, pStandard->GetTemplateId());
        EXPECT_EQ("Default", pStandard->GetName().ToUtf8());
        EXPECT_FALSE(pStandard->IsDeleted());
    }

    // A changed default reaches every task's texts and forms: clients get the changes only.
    SetStandardCallResultTemplate(StoredTemplate({Result(7, 0, u"Declined", true, true), Result(3, 0, CString(), false, false)}));
    // This list has no results of its own, so whatever its texts contain below comes from the
    // changed defaults. Unchanged defaults do not appear in them.
    CCallResultSettings task;
    EXPECT_EQ("Declined", task.GetResultText(7, 0).ToUtf8());
    EXPECT_EQ("7@Declined", task.GetResultCodes().ToUtf8());
    EXPECT_EQ("3:0;", task.GetHideResultCodes().ToUtf8());
    EXPECT_EQ("7:0;", task.GetDropCallResultCodes().ToUtf8());
}

TEST_F(CallResults, XmlCarriesTheResultsInForce)
{
    CCallResultSettings list;
    list.AddOrReplaceResult(Result(3, 0, CString(), false, false));
    // The text holds a literal "&amp;" besides the angle brackets. It has to be escaped once more
    // when written and decoded once when read, or it would come back as a plain '&'.
    list.AddOrReplaceResult(Result(9, 5, u"Later &amp; <soon>", true, true));
    CString strXml = CXmlSerializable::ObjectToXml(&list);
    std::string str = strXml.ToUtf8();
    EXPECT_EQ(0u, str.find("<CallResultSettings><CallResultSetting ")) << str;
    // Success is no own result of this list, so finding it shows that the merged list is written.
    // The two Allow attributes follow from the code: 0 may drop the call, but its display cannot
    // be changed.
    EXPECT_NE(std::string::npos, str.find("AllowDropCall=\"true\" AllowShowOnCati=\"false\" Description=\"Success\" "
                                          "DropCall=\"false\" Result=\"0\" ShowOnCati=\"true\" SubResult=\"0\""))
        << str;
    EXPECT_NE(std::string::npos, str.find("AllowDropCall=\"false\" AllowShowOnCati=\"false\" Description=\"Call Rejected\""))
        << str;

    CCallResultSettings read;
    read.LoadFromXml(xmltest::Parse(strXml).get());
    ResultArray arrA, arrB;
    list.GetResultsInForce(arrA, true);
    read.GetResultsInForce(arrB, true);
    EXPECT_EQ(Describe(arrA), Describe(arrB));
    // Every result with a text became an own result: the read list no longer follows the defaults.
    EXPECT_EQ(33, read.GetResults().GetSize());
    // Mid(14) skips "Appointment - ", 11 letters and 3 separator characters, and leaves the
    // sub-result's own text.
    EXPECT_EQ("Later &amp; <soon>", read.GetResultText(9, 5).Mid(14).ToUtf8());

    // Templates write the list only: equal lists, equal XML, whatever the id and name.
    CCallResultTemplate a, b;
    a.SetTemplateId(3);
    a.SetName(u"A");
    b.SetTemplateId(5);
    b.SetName(u"B");
    a.AddOrReplaceResult(Result(2, 0, u"Engaged", true, false));
    b.AddOrReplaceResult(Result(2, 0, u"Engaged", true, false));
    std::string strA = CXmlSerializable::ObjectToXml(&a).ToUtf8();
    EXPECT_EQ(strA, CXmlSerializable::ObjectToXml(&b).ToUtf8());
    // The name is searched for with its quotes, as an attribute value would appear, because a bare
    // A also occurs in attribute names.
    EXPECT_EQ(std::string::npos, strA.find("\"A\""));
}

TEST_F(CallResults, EqualityNeedsTheSameCachedForms)
{
    CCallResultSettings a, b;
    a.AddOrReplaceResult(Result(2, 0, u"Engaged", true, false));
    b.AddOrReplaceResult(Result(2, 0, u"Engaged", true, false));
    EXPECT_TRUE(a.IsEqual(b));
    // Called for its side effect: it builds the codes text and keeps it in the object. IsEqual
    // compares such kept texts too, so the lists count as different until b has built its own.
    a.GetResultCodes();
    EXPECT_FALSE(a.IsEqual(b));
    b.GetResultCodes();
    EXPECT_TRUE(a.IsEqual(b));
    // The copy takes the kept text along, otherwise it would not equal a right away.
    CCallResultSettings c(a);
    EXPECT_TRUE(c.IsEqual(a));
    c.AddOrReplaceResult(Result(2, 0, u"Engaged", false, false));
    // Builds the codes text in c as well, so that the changed show flag makes the difference and
    // not a text that was never built.
    c.GetResultCodes();
    EXPECT_FALSE(c.IsEqual(a));
}

TEST_F(CallResults, TemplatesInTheirRegistry)
{
    CCallResultTemplate a;
    a.SetTemplateId(3);
    a.SetName(u"A");
    a.AddOrReplaceResult(Result(7, 0, u"No thanks", false, true));
    CCallResultTemplate copy(a);
    EXPECT_TRUE(copy.IsEqualTo(a));
    // A name conflict needs a different id: the copy has the same name but also id 3, so it is the
    // same template. With id 5 the name "A" conflicts and "a" does not, so case counts.
    EXPECT_FALSE(copy.HasNameConflict(a));
    CCallResultTemplate other;
    other.SetTemplateId(5);
    other.SetName(u"A");
    EXPECT_TRUE(other.HasNameConflict(a));
    other.SetName(u"a");
    EXPECT_FALSE(other.HasNameConflict(a));

    CCallResultTemplate read;
    read.FromPropertyListString(a.ToPropertyListString());
    EXPECT_EQ(3, read.GetTemplateId());
    EXPECT_EQ("A", read.GetName().ToUtf8());
    EXPECT_FALSE(read.IsDeleted());
    EXPECT_EQ(Describe(a.GetResults()), Describe(read.GetResults()));
    CPropertyList list(a.ToPropertyList());
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    std::string strNames;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i) strNames += arrNames[i].ToUtf8() + " ";
    // The names are compared in their order, so moving a property in the list fails here just as
    // renaming one does.
    EXPECT_EQ("Id Name Del UDRC Hide Drop ", strNames);

    using Templates = CLFObjectMapClass<CCallResultTemplate, CCallResultTemplate>;
    // The registry is static and shared by the whole process, so it is emptied here and again at
    // the end.
    Templates::EraseAll();
    auto pA = std::make_shared<CCallResultTemplate>(a);
    EXPECT_TRUE(Templates::Add(pA, true));
    auto pClash = std::make_shared<CCallResultTemplate>(other);
    // The name went to "a" above, so it is set back to "A" to clash with the entry that has id 3.
    pClash->SetName(u"A");
    EXPECT_FALSE(Templates::Add(pClash, true));
    // The refused Add left nothing behind: id 3 keeps its name and id 5 does not exist.
    EXPECT_EQ("A", Templates::GetName(3).ToUtf8());
    EXPECT_FALSE(Templates::Exists(5));

    // Replaced copy-on-write through an edit handle; readers keep the version they hold.
    std::shared_ptr<const CCallResultTemplate> pOld = Templates::GetObject(3);
    CLFObjectEdit<CCallResultTemplate> edit(pOld);
    ASSERT_FALSE(edit == nullptr);
    // The change is made again whenever Save returns false, so it has to be repeatable.
    // AddOrReplaceResult is, since a second call with the same key replaces the result and adds no
    // other.
    do {
        edit->AddOrReplaceResult(Result(8, 0, u"Moved", true, false));
    } while (!edit.Save(false));
    EXPECT_EQ("7@No thanks;8@Moved", Templates::GetObject(3)->GetResultCodes().ToUtf8());
    // The pointer was fetched before the edit and still shows the list without 8/0. The saved
    // version is therefore a separate object.
    EXPECT_EQ("7@No thanks", pOld->GetResultCodes().ToUtf8());
    Templates::EraseAll();
}

}  // namespace
