// The case data of VxScript interviews in its "VxCaseData" text: the writer's elements and value forms,
// the reader's UTC times with the local-time fall-back, dropped responses, and text from interviewer
// clients that declares entities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/tasks/vxscriptdata.h"
#include "model/tests/xmltestutil.h"
#include "platform/timeutil.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

using xmltest::g_nAsserts;
using xmltest::U8;

namespace {

// The tests compare g_nAsserts with totals counted from the start of the test, so each relies on
// beginning at zero.
class VxScriptDataTest : public xmltest::CAssertCounter {};

// The groups all differ, so swapped bytes or groups in the text form would show.
const CGuid kVxVar(u"0123ABCD-0001-0002-0304-05060708090A");

// A sub-variable of 0 means none: the writer then leaves out the SubVar attribute.
CVxScriptData::Response MakeVxResponse(_variant_t value, LONG nSubVar = 0)
{
    CVxScriptData::Response response;
    response.m_guidVar = kVxVar;
    response.m_nSubVar = nSubVar;
    response.m_varValue = std::move(value);
    return response;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the text is still returned, and the caller's comparison fails too.
std::string VxCaseXml(const CVxScriptData& data)
{
    CString strXml;
    EXPECT_TRUE(data.ToXml(strXml));
    return U8(strXml);
}

// The fragments are inserted without escaping, so callers must pass well-formed XML. The contact
// and call sections are left out, which the reader accepts.
CString VxCaseDataText(const char16_t* pszInterview, const char16_t* pszResponses = u"")
{
    return CString(u"<VxCaseData><InterviewData>") + pszInterview + u"</InterviewData><Responses>" + pszResponses +
           u"</Responses></VxCaseData>";
}

}  // namespace

TEST_F(VxScriptDataTest, TheWriterPutsEverySectionInItsOrderAndScreenListsOnlyWhenThereAreAny)
{
    CVxScriptData data;
    data.m_nTaskID = 12;
    data.m_guidInterviewID = kVxVar;
    // The angle brackets check the escaping: S<1> must be written as S&lt;1&gt;.
    data.m_strLastScreen = u"S<1>";
    data.m_odtStartInterviewUTC = COleDateTime(2024, 3, 3, 13, 5, 9);
    data.m_nDuration = 95;
    data.m_strLanguage = u"de";
    data.m_nListID = 3;
    data.m_nContactID = 44;
    data.m_nLastResult = -2;
    data.m_nLastSubResult = 7;
    data.m_nLastAgentID = 9;
    data.m_nLastCallID = 1001;
    // Comparing the whole text also proves the order of the elements and that no screen lists are
    // written. Fields not set above appear with their defaults: the end time as the zero date, the
    // revision as a GUID of zeros.
    EXPECT_EQ("<VxCaseData><InterviewData><TaskID>12</TaskID><InterviewID>0123ABCD-0001-0002-0304-05060708090A"
              "</InterviewID><LastScreen>S&lt;1&gt;</LastScreen><StartInterview>2024-03-03T13:05:09</StartInterview>"
              "<EndInterview>1899-12-30T00:00:00</EndInterview><Duration>95</Duration><Language>de</Language>"
              "<RevisionID>00000000-0000-0000-0000-000000000000</RevisionID></InterviewData><Responses></Responses>"
              "<ContactData><ListID>3</ListID><ContactID>44</ContactID></ContactData><CallData><LastResult>-2"
              "</LastResult><LastSubResult>7</LastSubResult><LastAgentID>9</LastAgentID><LastCallID>1001"
              "</LastCallID></CallData></VxCaseData>",
              VxCaseXml(data));

    data.m_lstHiddenScreens = {u"H1", u"H2"};
    data.m_lstLockedScreens = {u"L1"};
    const std::string strXml = VxCaseXml(data);
    // The searched text runs from the revision to the closing tag of the section, which fixes the
    // place of both lists: last in InterviewData, hidden before locked.
    EXPECT_NE(std::string::npos,
              strXml.find("<RevisionID>00000000-0000-0000-0000-000000000000</RevisionID><HiddenScreens><HiddenScreen>H1"
                          "</HiddenScreen><HiddenScreen>H2</HiddenScreen></HiddenScreens><LockedScreens><LockedScreen>L1"
                          "</LockedScreen></LockedScreens></InterviewData>"))
        << strXml;
}

// Each case is written, read back and written again. The type numbers are 0 for text, 1 for whole
// numbers, 2 for doubles and 3 for dates.
TEST_F(VxScriptDataTest, ResponsesAreWrittenByVariantTypeAndReadBackByTheirTypeNumber)
{
    const struct {
        const char* pszCase;
        _variant_t value;
        LONG nSubVar;
        const char* pszElement;
        // The variant type after reading. It can differ from the one written, because the document
        // stores just the type number: VT_UI4 and VT_INT both return as VT_I4.
        VARTYPE vtBack;
    } cases[] = {
        {"text", _variant_t(CString(u"a & b")), 0, "<Response Type=\"0\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">a &amp; b</Response>", VT_BSTR},
        {"empty text", _variant_t(CString()), 0, "<Response Type=\"0\" Var=\"0123ABCD-0001-0002-0304-05060708090A\"></Response>", VT_BSTR},
        {"long with sub-variable", _variant_t(int32_t{-5}), 3, "<Response Type=\"1\" Var=\"0123ABCD-0001-0002-0304-05060708090A\" SubVar=\"3\">-5</Response>", VT_I4},
        {"unsigned as signed", _variant_t(uint32_t{4294967295u}), 0, "<Response Type=\"1\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">-1</Response>", VT_I4},
        {"int", _variant_t(int32_t{8}, VT_INT), 0, "<Response Type=\"1\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">8</Response>", VT_I4},
        {"double", _variant_t(2.5), -1, "<Response Type=\"2\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">2.5</Response>", VT_R8},
        {"date", _variant_t(COleDateTime(2024, 3, 3, 14, 5, 9)), 0, "<Response Type=\"3\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">2024-03-03T14:05:09</Response>", VT_DATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CVxScriptData data;
        data.m_arrResponses.push_back(MakeVxResponse(c.value, c.nSubVar));
        const std::string strXml = VxCaseXml(data);
        // Including the enclosing Responses tags proves that the element is complete and has no
        // neighbours.
        EXPECT_NE(std::string::npos, strXml.find(std::string("<Responses>") + c.pszElement + "</Responses>")) << strXml;

        CVxScriptData back;
        ASSERT_TRUE(back.FromXml(CString::FromUtf8(strXml)));
        ASSERT_EQ(1u, back.m_arrResponses.size());
        const CVxScriptData::Response& response = back.m_arrResponses[0];
        EXPECT_EQ(kVxVar, response.m_guidVar);
        // Values of 0 and below are not written, so the -1 of the double case comes back as 0.
        EXPECT_EQ(c.nSubVar > 0 ? c.nSubVar : 0, response.m_nSubVar);
        EXPECT_EQ(c.vtBack, response.m_varValue.vt);
        // The value itself comes back; VT_UI4 and VT_INT as the same 32 bits.
        CVxScriptData again;
        again.m_arrResponses.push_back(response);
        // Equal text shows that no value changed on the way. The unsigned 4294967295 is written as
        // -1, read as a signed -1 and written as -1 again.
        EXPECT_EQ(strXml, VxCaseXml(again));
    }
    // Checked before the next step, so that the assert expected at the end can come from the
    // boolean value alone.
    EXPECT_EQ(0, g_nAsserts);

    // A value of a type the document has no form for is left out, attributes and all.
    CVxScriptData data;
    // The boolean comes first, so the check below also shows that skipping it does not stop the
    // response after it from being written.
    data.m_arrResponses.push_back(MakeVxResponse(_variant_t(true)));
    data.m_arrResponses.push_back(MakeVxResponse(_variant_t(int32_t{4})));
    EXPECT_NE(std::string::npos,
              VxCaseXml(data).find("<Responses><Response Type=\"1\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">4</Response></Responses>"));
    EXPECT_EQ(xmltest::AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(VxScriptDataTest, ResponsesWithoutAUsableValueAreDropped)
{
    const struct {
        const char16_t* pszResponse;
        // A number must be valid as a whole: "12a" is dropped, not read as 12, while blanks around
        // the number are accepted. A type that is not a number, such as "x", does not cost the
        // response.
        bool bKept;
    } cases[] = {
        {u"<Response Type=\"1\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">12a</Response>", false},
        {u"<Response Type=\"2\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">x</Response>", false},
        {u"<Response Type=\"3\" Var=\"0123ABCD-0001-0002-0304-05060708090A\">tomorrow</Response>", false},
        {u"<Response Type=\"1\" Var=\"0123ABCD-0001-0002-0304-05060708090A\"> 12 </Response>", true},
        // No type is text; no text is an empty one.
        {u"<Response Var=\"0123ABCD-0001-0002-0304-05060708090A\"></Response>", true},
        {u"<Response Type=\"x\"/>", true},
    };
    for (const auto& c : cases) {
        CVxScriptData data;
        ASSERT_TRUE(data.FromXml(VxCaseDataText(u"", c.pszResponse)));
        EXPECT_EQ(c.bKept ? 1u : 0u, data.m_arrResponses.size()) << U8(CString(c.pszResponse));
    }
    // Unreadable values are dropped without an assert. An unknown type number, tested next, does
    // raise one.
    EXPECT_EQ(0, g_nAsserts);
    CVxScriptData data;
    // Type 7 has no meaning to the reader. That response is dropped, the one after it is still
    // read, and FromXml succeeds.
    ASSERT_TRUE(data.FromXml(VxCaseDataText(u"", u"<Response Type=\"7\">1</Response><Response Type=\"1\">2</Response>")));
    ASSERT_EQ(1u, data.m_arrResponses.size());
    EXPECT_EQ(2, data.m_arrResponses[0].m_varValue.lVal);
    // A missing Var attribute leaves the GUID null and is no reason to drop the response.
    EXPECT_TRUE(data.m_arrResponses[0].m_guidVar.IsNull());
    EXPECT_EQ(xmltest::AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(VxScriptDataTest, UtcTimesAreTakenAsTheyAreAndLocalOnesConvertedWithTheServersOffset)
{
    CScopedTimeZone zone("Europe/Berlin");
    const struct {
        WORD wMonth;  // of the clock: winter and summer offsets
        // Minutes ahead of UTC at the date of the clock: 60 in January, 120 in July.
        LONG nOffsetNow;
    } phases[] = {{1, 60}, {7, 120}};
    for (const auto& phase : phases) {
        // Sets the current time for this pass, on which the offset stored for a local time
        // depends.
        CTestClock clock(2024, phase.wMonth, 15, 10, 0, 0);
        CVxScriptData utc;
        // The start is given in both forms. The local one lies in another year, so taking it by
        // mistake would be obvious. The end has the local form alone and must go through the
        // conversion.
        ASSERT_TRUE(utc.FromXml(VxCaseDataText(u"<StartInterviewUTC>2024-03-03T13:05:09</StartInterviewUTC>"
                                         u"<StartInterviewUTCOffset>-300</StartInterviewUTCOffset>"
                                         u"<StartInterview>2000-01-01T00:00:00</StartInterview>"
                                         u"<EndInterview>2024-07-01T14:00:00</EndInterview>")));
        EXPECT_EQ(COleDateTime(2024, 3, 3, 13, 5, 9), utc.m_odtStartInterviewUTC);
        EXPECT_EQ(-300, utc.m_nStartInterviewUTCOffset);
        // Only the local end: summer time in the zone, whatever the clock's phase.
        EXPECT_EQ(COleDateTime(2024, 7, 1, 12, 0, 0), utc.m_odtEndInterviewUTC);
        // Two different offsets are at work. The conversion uses the one valid on the interview's
        // date, so 14:00 in July becomes 12:00 in both passes. The stored offset is that of the
        // current clock, so it is 60 in the January pass.
        EXPECT_EQ(phase.nOffsetNow, utc.m_nEndInterviewUTCOffset);
        EXPECT_EQ(CTimeTools::GetCurrentUTCOffsetLocal_system(), utc.m_nEndInterviewUTCOffset);

        // The writer puts the UTC time under the local element name.
        const std::string strXml = VxCaseXml(utc);
        EXPECT_NE(std::string::npos, strXml.find("<StartInterview>2024-03-03T13:05:09</StartInterview>")) << strXml;
        EXPECT_NE(std::string::npos, strXml.find("<EndInterview>2024-07-01T12:00:00</EndInterview>")) << strXml;
        // The offsets are not written either, as no element name contains "UTC".
        EXPECT_EQ(std::string::npos, strXml.find("UTC")) << strXml;
    }
}

// The fields get different values where possible, so that two of them swapped by the reader or
// writer would be noticed.
TEST_F(VxScriptDataTest, TheReaderTakesTheWritersFieldsAndAddsToTheListsItHolds)
{
    CVxScriptData data;
    data.m_nTaskID = 4;
    data.m_guidInterviewID = CGuid(u"11111111-2222-3333-4444-555555555555");
    data.m_guidRevisionID = kVxVar;
    // Quotes, a backslash and a line break. An XML parser turns a plain CR LF into LF, so the CR
    // must be written in a form that survives parsing.
    data.m_strLastScreen = u"Q\\1 'x' \"y\"\r\nz";
    data.m_nDuration = 30;
    data.m_strLanguage = u"fr";
    data.m_lstHiddenScreens = {u"H"};
    data.m_lstLockedScreens = {u"L1", u"L2"};
    data.m_nListID = 2;
    data.m_nContactID = 8;
    // This and the next value are the limits of a signed 16-bit number.
    data.m_nLastResult = 32767;
    data.m_nLastSubResult = -32768;
    data.m_nLastAgentID = 6;
    data.m_nLastCallID = 99;
    CString strXml;
    ASSERT_TRUE(data.ToXml(strXml));

    CVxScriptData back;
    // An entry present before reading shows that the lists are appended to, not replaced. Reading
    // twice into one object would therefore double them.
    back.m_lstLockedScreens = {u"L0"};
    ASSERT_TRUE(back.FromXml(strXml));
    EXPECT_EQ(4, back.m_nTaskID);
    EXPECT_EQ(data.m_guidInterviewID, back.m_guidInterviewID);
    EXPECT_EQ(kVxVar, back.m_guidRevisionID);
    EXPECT_EQ(U8(data.m_strLastScreen), U8(back.m_strLastScreen));
    EXPECT_EQ(30, back.m_nDuration);
    EXPECT_EQ("fr", U8(back.m_strLanguage));
    EXPECT_EQ(std::vector<CString>{u"H"}, back.m_lstHiddenScreens);
    EXPECT_EQ((std::vector<CString>{u"L0", u"L1", u"L2"}), back.m_lstLockedScreens);
    EXPECT_EQ(2, back.m_nListID);
    EXPECT_EQ(8, back.m_nContactID);
    EXPECT_EQ(32767, back.m_nLastResult);
    EXPECT_EQ(-32768, back.m_nLastSubResult);
    EXPECT_EQ(6, back.m_nLastAgentID);
    EXPECT_EQ(99, back.m_nLastCallID);

    // Sections are looked for in the writer's order: one before the previous is not found.
    CVxScriptData reordered;
    // CallData stands before ContactData here. The search for it starts after ContactData, so its
    // 5 is missed and the field stays 0, yet the read succeeds. The missing InterviewData does not
    // stop the later sections from being found.
    ASSERT_TRUE(reordered.FromXml(u"<VxCaseData><CallData><LastCallID>5</LastCallID></CallData>"
                                  u"<ContactData><ListID>7</ListID></ContactData></VxCaseData>"));
    EXPECT_EQ(7, reordered.m_nListID);
    EXPECT_EQ(0, reordered.m_nLastCallID);
}

TEST_F(VxScriptDataTest, TextWithoutTheRootOrThatDoesNotParseIsRefusedAndLeavesTheRecord)
{
    // Empty text, a root whose name merely begins with the right one, a wrong closing tag after a
    // valid TaskID, and text that is no XML at all.
    for (const char16_t* psz : {u"", u"<VxCaseDataText><InterviewData><TaskID>3</TaskID></InterviewData></VxCaseDataText>",
                                u"<VxCaseData><InterviewData><TaskID>3</TaskID></Wrong></VxCaseData>", u"plain text"}) {
        CVxScriptData data;
        // Differs from the 3 in the texts, so a reader that stored fields before the whole text
        // had parsed would be caught.
        data.m_nTaskID = 9;
        EXPECT_FALSE(data.FromXml(psz)) << U8(CString(psz));
        EXPECT_EQ(9, data.m_nTaskID);
    }
}

TEST_F(VxScriptDataTest, DeclaredEntitiesAreNeverExpanded)
{
    // Mixes two references that need a declaration, boom and file, with the standard &amp; and the
    // character reference &#65;, which is "A". The same body is read with and without a document
    // type.
    const CString strBody = u"<VxCaseData><InterviewData><LastScreen>a&boom;b&file;&amp;&#65;</LastScreen></InterviewData>"
                            u"<Responses><Response Type=\"0\">&boom;</Response></Responses></VxCaseData>";
    // A document type with entity declarations is refused as a whole.
    CVxScriptData declared;
    // The declarations are valid XML, so the refusal is due to the document type itself. The two
    // checks below show that nothing was stored before the refusal.
    EXPECT_FALSE(declared.FromXml(u"<?xml version=\"1.0\"?><!DOCTYPE VxCaseData [<!ENTITY boom \"BOOMBOOMBOOM\">"
                                  u"<!ENTITY file SYSTEM \"file:///etc/passwd\">]>" + strBody));
    EXPECT_TRUE(declared.m_strLastScreen.IsEmpty());
    EXPECT_TRUE(declared.m_arrResponses.empty());

    // Without one, the standard references are resolved and any other stays as it stands.
    CVxScriptData data;
    ASSERT_TRUE(data.FromXml(strBody));
    // The undeclared references keep their ampersand and semicolon and do not make the read fail,
    // while &amp;&#65; becomes "&A".
    EXPECT_EQ("a&boom;b&file;&A", U8(data.m_strLastScreen));
    ASSERT_EQ(1u, data.m_arrResponses.size());
    EXPECT_EQ("&boom;", U8(data.m_arrResponses[0].m_varValue.GetString()));
}
