// The property-list texts of every kind that has one, byte for byte: peers and stored texts read them, so
// a change of a name, a position or a value form breaks them. Each kind has a file in
// data/propertylists/ holding the texts recorded from the code: the default object's text, an input with
// a value other than the default for every property the default text names, the text written after
// reading it, and an input with an unknown, a missing and an ill-typed property with its written text.
// QEL_RECORD_PROPERTYLISTS=1 writes the files again (into the source tree's data folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/agents/agentsharedstate.h"
#include "model/agents/annotation.h"
#include "model/agents/fexaevent.h"
#include "model/agents/pause.h"
#include "model/alarms/alarm.h"
#include "model/callresults/callresultsettings.h"
#include "model/callresults/diallingproperties.h"
#include "model/contacts/appointmentsettings.h"
#include "model/contacts/calldetails.h"
#include "model/contacts/interviewdata.h"
#include "model/contacts/stattimer.h"
#include "model/core/versioninfo.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/webconnection.h"
#include "model/groups/webinterview.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistfield.h"
#include "model/lists/contactlistmail.h"
#include "model/lists/contactlistmailingparameters.h"
#include "model/lists/mailingoptions.h"
#include "model/messages/message.h"
#include "kindstestutil.h"
#include "platform/timeutil.h"
#include "testsupport/timezone.h"
#include "tevcmn/propertylist.h"

namespace {

// The environment variable wins unless it is unset or empty, in which case the folder fixed at
// compile time is used. The kind "Pause" gives the path propertylists/Pause.txt below that folder.
std::string DataPath(const std::string& strKind)
{
    const char* pszDir = std::getenv("QEL_TEST_DATA");
    return std::string(pszDir && *pszDir ? pszDir : QEL_TEST_DATA_DIR) + "/propertylists/" + strKind + ".txt";
}

// Just the exact text "1" turns recording on. Any other value compares as usual, so the files are
// not overwritten by accident.
bool Recording()
{
    const char* psz = std::getenv("QEL_RECORD_PROPERTYLISTS");
    return psz && std::string(psz) == "1";
}

// One kind's text form, whatever its methods are called.
class IForm {
public:
    // The forms are owned and deleted through pointers to this base, so the destructor has to be
    // virtual.
    virtual ~IForm() = default;
    virtual CString Write() const = 0;
    virtual void Read(const CString& strText) = 0;
    // -1 where the kind has no equality.
    virtual int EqualTo(const IForm& other) const = 0;
};

// Binds one type to IForm by testing at compile time which method names exist for it. The first
// branch that compiles wins, so the order matters for a type with several forms: a new overload in
// a kind can switch it to another branch and so to another text.
template <class T>
class CForm : public IForm {
public:
    explicit CForm(std::shared_ptr<T> pObject) : m_pObject(std::move(pObject)) {}

    CString Write() const override
    {
        // Through a const reference the tests find just the const writers. A writer that is not
        // const is passed over.
        const T& object = *m_pObject;
        if constexpr (requires { object.ToPropertyList(false); })
            return object.ToPropertyList(false);
        else if constexpr (requires { object.GetPropertyListString(true); })
            return object.GetPropertyListString(true);
        else if constexpr (requires { object.GetPropertyListString(); })
            return object.GetPropertyListString();
        else if constexpr (requires { object.GetPropertyString(); })
            return object.GetPropertyString();
        else if constexpr (requires { object.ToPropertyString(); })
            return object.ToPropertyString();
        else if constexpr (requires { object.ToPropertyListString(); })
            return object.ToPropertyListString();
        else if constexpr (requires(CString& str) { object.ToPropertyList(str, false); }) {
            CString strOut;
            // The returned text is what counts here, and strOut merely satisfies the parameter.
            return object.ToPropertyList(strOut, false);
        } else if constexpr (requires(CPropertyList& list) { object.ToPropertyList(list); }) {
            CPropertyList list;
            object.ToPropertyList(list);
            return list.GetString();
        } else if constexpr (requires(CPropertyList& list) { object.ToPropertyList(list, CString()); }) {
            CPropertyList list;
            // Read passes the same prefix. With different ones the reader would not find the names
            // written here.
            object.ToPropertyList(list, CString(u"P_"));
            return list.GetString();
        } else
            return object.ToPropertyList();
    }
    // A virtual method of an instantiated class gets compiled even for kinds that are only
    // written. The last branch therefore reports a failure at run time, where a compile error
    // would keep those kinds out of the table.
    void Read(const CString& strText) override
    {
        T& object = *m_pObject;
        if constexpr (requires { object.SetFromPropertyListString(strText.GetString(), true); })
            object.SetFromPropertyListString(strText.GetString(), true);
        else if constexpr (requires { object.SetFromPropertyListString(strText.GetString()); })
            object.SetFromPropertyListString(strText.GetString());
        else if constexpr (requires { object.SetPropertyString(strText); })
            object.SetPropertyString(strText);
        else if constexpr (requires { object.FromPropertyString(strText); })
            object.FromPropertyString(strText);
        else if constexpr (requires { object.FromPropertyListString(strText); })
            object.FromPropertyListString(strText);
        else if constexpr (requires(const CPropertyList& list) { object.FromPropertyList(list); })
            object.FromPropertyList(CPropertyList(strText));
        else if constexpr (requires(const CPropertyList& list) { object.FromPropertyList(list, CString()); })
            object.FromPropertyList(CPropertyList(strText), CString(u"P_"));
        else if constexpr (requires { object.FromPropertyList(strText); })
            object.FromPropertyList(strText);
        else
            ADD_FAILURE() << "no reader";
    }
    int EqualTo(const IForm& other) const override
    {
        const T& a = *m_pObject;
        // The cast is not checked, so both forms must wrap the same type. That holds here because
        // both come from the same entry's factory.
        const T& b = *static_cast<const CForm<T>&>(other).m_pObject;
        if constexpr (requires { a.IsEqualTo(b); })
            return a.IsEqualTo(b) ? 1 : 0;
        else if constexpr (requires { a.IsEqual(&b); })
            return a.IsEqual(&b) ? 1 : 0;
        else if constexpr (requires { a.IsEqual(b); })
            return a.IsEqual(b) ? 1 : 0;
        else
            return -1;
    }

private:
    std::shared_ptr<T> m_pObject;
};

// The table fills these members by position, so a new one belongs at the end and needs a default
// value. Otherwise the shorter rows change their meaning or stop compiling.
struct CKind {
    // Serves as file name and as test name. GoogleTest wants such names to be unique and made of
    // letters and digits.
    const char* pszName;
    // A factory and not an object, since one test needs up to four fresh ones: for the default
    // text, the input, the round trip and the bad input.
    std::function<std::unique_ptr<IForm>()> make;
    bool bReads = true;  // kinds that are only written
    // Added to the derived input: properties that the default text leaves out.
    const char16_t* pszExtraInput = u"";
    // An object with an Id above 0 needs its run-time state: the input keeps the default Id.
    bool bKeepId = false;
    // Added to the ill-typed input: a value out of range where the generic choice does not reach it.
    const char16_t* pszExtraBad = u"";
};

// Keeps copies of the arguments and builds a new object at each call.
// Of<CAgentSharedState>(LONG(5)) passes 5 to the constructor every time.
template <class T, class... Args>
std::function<std::unique_ptr<IForm>()> Of(Args... args)
{
    return [=] { return std::make_unique<CForm<T>>(std::make_shared<T>(args...)); };
}

const std::vector<CKind>& Kinds()
{
    // Building the table makes no objects. That happens when a test calls make, by which time the
    // fixture's clock and time zone are set. As a local static, the table is ready whenever the
    // suite registration first asks for it.
    static const std::vector<CKind> vecKinds = {
        {"Agent", Of<CAgent>(), true, u"&FirstLame=Older%20client", true},
        {"AgentSharedState", Of<CAgentSharedState>(LONG(5))},
        {"Annotation", Of<CAnnotation>()},
        {"BlackList", Of<CBlackList>()},
        {"FexaEvent", Of<CFexaEvent>()},
        {"Location", Of<CLocation>(), false},
        {"Pause", Of<CPause>()},
        {"Alarm", Of<CAlarm>()},
        {"CallResultSettings", Of<CCallResultSettings>()},
        {"CallResultTemplate", Of<CCallResultTemplate>()},
        {"DiallingProperties", Of<CDiallingProperties>()},
        {"AppointmentSettings", Of<CAppointmentSettings>(), true, u"&ApRl=90", false, u"&InQt=70000"},
        {"CallDetails", Of<CCallDetails>(), true,
         u"&IGD=0123ABCD-0001-0002-0304-05060708090A&VECIG=4,5&VECOG=6&FN0=Phone&FT0=8&FV0=555&VAA0=7&VAL0=8&VAH0=host"
         u"&VAI0=1.2.3.4&VAD0=1&VAT10=9&VAT20=10"},
        {"InterviewData", Of<CInterviewData>(), true, u"&1_Q1=a&2_Q2=b"},
        {"StatTimer", Of<CStatTimer>()},
        {"VersionInfo", Of<CVersionInfo>()},
        {"CapiGroup", Of<CCapiGroup>()},
        {"CodingGroup", Of<CCodingGroup>(), true, u"", false, u"&Which=70000"},
        {"EmailBox", Of<CEmailBox>(), true, u"&SkillValues=3:2:1;"},
        {"InboundGroup", Of<CInboundGroup>()},
        {"InboundNumber", Of<CInboundNumber>(), true, u"&SkillValues=3:2:1;&ExtendedTimzonesSets=1,2"},
        {"OutboundGroup", Of<COutboundGroup>()},
        {"Web", Of<CWeb>(), true, u"&SkillValuesCallMe=3:2:1;&SkillValuesChat=4:1:2;"},
        {"WebConnection", Of<CWebConnection>(), false},
        {"WebInterview", Of<CWebInterview>(), true, u"&Guid=0123ABCD-0001-0002-0304-05060708090A"},
        {"ContactListJobEmail", Of<CContactListJobEmail>()},
        {"ContactListJobUpdateData", Of<CContactListJobUpdateData>()},
        {"ContactListJobSwitchContactMode", Of<CContactListJobSwitchContactMode>()},
        {"SpeechJob", Of<CSpeechJob>()},
        {"JobLink", Of<CJobLink>(), false},
        {"SpeechJobLink", Of<CSpeechJobLink>(), false},
        {"JobSchedule", Of<CJobSchedule>(), false},
        {"Recording", Of<CRecording>(), false},
        {"SpeechKeywordGroup", Of<CSpeechKeywordGroup>(), false},
        {"ContactList", Of<CContactList>(), true, u"", true},
        {"ContactListField", Of<CContactListField>()},
        {"ContactListMail", Of<CContactListMail>()},
        {"ContactListMailingParameters", Of<CContactListMailingParameters>()},
        {"MailingOptions", Of<CMailingOptions>(), true, u"&BounceRetryDelays=5,60"},
        {"Message", Of<CMessage>()},
        {"MailMessage", Of<CMailMessage>()},
        {"MessageHeader", Of<CMessageHeader>()},
        {"PredefinedMessage", Of<CPredefinedMessage>()},
        {"Report", Of<CReport>(), false},
        {"ReportFieldType", Of<CReportFieldType>(), false},
        {"Workspace", Of<CWorkspace>()},
        {"Module", Of<CModule>()},
        {"Restriction", Of<CRestriction>()},
        {"Route", Of<CRoute>()},
        {"Skill", Of<CSkill>()},
        {"SLA", Of<CSLA>()},
        {"DatabaseConnectionConfiguration", Of<CDatabaseConnectionConfiguration>()},
        {"GeneralSetting", Of<CGeneralSetting>()},
        {"AgentSetting", Of<CAgentSetting>()},
        {"TimezoneMatchingSet", Of<CTimezoneMatchingSet>()},
        {"Project", Of<CProject>()},
        {"SurveyTask", Of<CSurveyTask>(), false},
        {"VBScriptTask", Of<CVBScriptTask>(), false},
        {"VxScriptTask", Of<CVxScriptTask>(), false},
    };
    return vecKinds;
}

// True for an optional minus sign followed by digits, with at most nine characters in all. The
// limit keeps the value within 32 bits, so std::stol in OtherValue cannot overflow. Empty text,
// "+5" and "0.25" are refused.
bool IsWholeNumber(const CString& str)
{
    const std::string s = str.ToUtf8();
    if (s.empty() || s.size() > 9)
        return false;
    for (size_t i = s[0] == '-' ? 1 : 0; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    // A lone minus sign passes the loop, as there is no digit to look at, and must be turned down
    // here.
    return s != "-";
}

// A value other than the default, of the same form as the default's text.
CString OtherValue(const CString& strName, const CString& strValue)
{
    // Comes before the test for fractions, whose character set would also accept plain whole
    // numbers.
    if (IsWholeNumber(strValue)) {
        // So 0 becomes 1, 1 becomes 0, -1 becomes 3 and 30 becomes 32.
        const long n = std::stol(strValue.ToUtf8());
        // 1 becomes 0 so that a flag that is set by default is cleared.
        return CString::FromUtf8(std::to_string(n == 0 ? 1 : n == 1 ? 0 : n == -1 ? 3 : n + 2));
    }
    const std::string s = strValue.ToUtf8();
    // An empty default says nothing about its type, so it is treated as text. "Desc" gives "x
    // Desc%y", whose space and percent sign also put the encoding to the test.
    if (s.empty())
        return u"x " + strName + u"%y";
    // The length is checked first, which makes the positions 4 and 10 valid to read. An empty date
    // in either wording gets a real one.
    if (s == "null" || s == "invalid" || (s.size() >= 19 && s[4] == '-' && s[10] == 'T'))
        return u"2026-03-04T05:06:07";
    // Reached by values with a point or an exponent, and by digit strings too long for
    // IsWholeNumber.
    if (s.find_first_not_of("0123456789.-e+") == std::string::npos)
        return u"2.5";
    if (s == "true" || s == "false")
        return s == "true" ? u"false" : u"true";
    return u"x " + strName + u"%y";
}

CString DerivedInput(const CString& strDefault, const CKind& kind)
{
    // The default text is decoded, changed value by value and encoded again, so the input has the
    // same names in the same order as the default.
    const CPropertyList listDefault(strDefault);
    CStringArray arrNames, arrValues;
    listDefault.GetNamesAndValues(arrNames, arrValues);
    CPropertyList list;
    for (INT_PTR i = 0; i < arrNames.GetSize(); ++i)
        list.SetProperty(arrNames[i], kind.bKeepId && arrNames[i] == u"Id" ? arrValues[i] : OtherValue(arrNames[i], arrValues[i]));
    CString strText = list.GetString();
    const CString strExtra(kind.pszExtraInput);
    // The extra part starts with an ampersand and is already encoded, so it is appended as it
    // stands. If the derived text is empty, the ampersand is dropped, as there is nothing to
    // separate.
    if (!strExtra.IsEmpty())
        strText += strText.IsEmpty() ? strExtra.Mid(1) : strExtra;
    return strText;
}

// The derived input with the first whole-number property after the Id ill-typed, the last one left out and an
// unknown one added.
CString BadInput(const CString& strInput)
{
    const CPropertyList listInput(strInput);
    CStringArray arrNames, arrValues;
    listInput.GetNamesAndValues(arrNames, arrValues);
    // Then the next two beyond 16 and 32 bits: the member's width decides what is kept.
    static const char16_t* const arrSpoilt[] = {u"12abc", u"70000", u"3000000000"};
    CPropertyList list;
    size_t nSpoilt = 0;
    // Stops one short of the end, which leaves out the last property. The index is signed, so an
    // empty list simply skips the loop. "Id=1&A=5&B=x&C=7&D=2" becomes
    // "Id=1&A=12abc&B=x&C=70000&NoSuchProperty=1".
    for (INT_PTR i = 0; i + 1 < arrNames.GetSize(); ++i) {
        // The bound is tested first, and the counter moves on only when a value is replaced, so
        // later numbers stay intact once all the spoilt values are used up.
        const bool bSpoil = nSpoilt < std::size(arrSpoilt) && arrNames[i] != u"Id" && IsWholeNumber(arrValues[i]);
        list.SetProperty(arrNames[i], bSpoil ? CString(arrSpoilt[nSpoilt++]) : arrValues[i]);
    }
    list.SetProperty(u"NoSuchProperty", u"1");
    return list.GetString();
}

using CRecord = std::map<std::string, std::string>;

// Turns lines of the form "key: value" into a map. A file that cannot be opened gives an empty
// map, which the test treats as a failure.
CRecord ReadRecord(const std::string& strPath)
{
    CRecord record;
    // Binary on both sides, so that no line-end conversion alters texts that are compared byte for
    // byte.
    std::ifstream in(strPath, std::ios::binary);
    std::string strLine;
    while (std::getline(in, strLine)) {
        // Splits at the first separator, so a value may itself contain a colon and a space.
        const size_t nColon = strLine.find(": ");
        // A line that ends in a bare colon stands for an empty value, matching WriteRecord, which
        // leaves no trailing blank.
        if (nColon != std::string::npos)
            record[strLine.substr(0, nColon)] = strLine.substr(nColon + 2);
        else if (!strLine.empty() && strLine.back() == ':')
            record[strLine.substr(0, strLine.size() - 1)] = "";
    }
    return record;
}

void WriteRecord(const std::string& strPath, const CRecord& record)
{
    // The stream replaces the file or creates it, but it does not create the folder, which must
    // exist before recording.
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    // A fixed order that follows the test's steps, where the map would sort by name. A key that is
    // not listed here never reaches the file, so a new one in the test has to be added.
    for (const char* pszKey : {"default", "input", "written", "equal", "bad", "badwritten"}) {
        // Kinds that are only written have just the "default" text, and their other keys are
        // skipped.
        const auto it = record.find(pszKey);
        if (it != record.end())
            out << pszKey << ":" << (it->second.empty() ? "" : " ") << it->second << "\n";
    }
}

class PropertyListGoldenTest : public ::testing::TestWithParam<CKind> {
protected:
    // Runs after the members below are constructed, so the clearing takes place with the app and
    // the fixed clock in place. Clearing on both sides shields a test from what ran before it and
    // what follows.
    void SetUp() override { kindstest::ClearAll(); }
    void TearDown() override { kindstest::ClearAll(); }

    // Kinds that stamp the time when made write it: a fixed clock in a zone other than UTC.
    CScopedTimeZone m_zone{"Europe/Berlin"};
    // Members are built in the order they are declared: zone, then clock, then app. The app thus
    // already starts at the fixed time.
    CTestClock m_clock{2026, 3, 1, 8, 0, 0};
    kindstest::CKindsApp m_app;
};

TEST_P(PropertyListGoldenTest, TextsAsRecorded)
{
    const CKind& kind = GetParam();
    const std::string strPath = DataPath(kind.pszName);
    CRecord recorded;
    // Another name for the same map: it collects this run's texts, to be written when recording or
    // compared with the stored ones otherwise.
    CRecord& now = recorded;
    const bool bRecord = Recording();
    CRecord stored = bRecord ? CRecord() : ReadRecord(strPath);
    if (!bRecord) {
        // Ends the test at a missing file or a wrong folder with the path as message, before empty
        // texts get compared one by one.
        ASSERT_FALSE(stored.empty()) << strPath;
    }

    const auto pDefault = kind.make();
    now["default"] = pDefault->Write().ToUtf8();
    if (kind.bReads) {
        // When comparing, the input comes from the file and is not derived again. A change to
        // OtherValue or to the table's extra input thus takes effect at the next recording.
        const CString strInput = bRecord ? DerivedInput(pDefault->Write(), kind)
                                         : CString::FromUtf8(stored["input"].c_str());
        now["input"] = strInput.ToUtf8();
        const auto pRead = kind.make();
        pRead->Read(strInput);
        const CString strWritten = pRead->Write();
        now["written"] = strWritten.ToUtf8();

        // Round trip: the written text read into a new object gives an equal object and the same text.
        const auto pAgain = kind.make();
        pAgain->Read(strWritten);
        // Checked in both modes, so a kind whose text is not stable is also noticed while
        // recording.
        EXPECT_EQ(strWritten.ToUtf8(), pAgain->Write().ToUtf8()) << kind.pszName;
        // Stored as "1", "0" or "-1" and not demanded to be 1, because some kinds have no
        // equality. A kind that gains or loses one shows up as a difference from its file.
        now["equal"] = std::to_string(pAgain->EqualTo(*pRead));

        const CString strBad =
            bRecord ? BadInput(strInput) + kind.pszExtraBad : CString::FromUtf8(stored["bad"].c_str());
        now["bad"] = strBad.ToUtf8();
        const auto pBad = kind.make();
        pBad->Read(strBad);
        // Fixes what a reader makes of unknown, missing and ill-typed properties: whichever values
        // were recorded must come out again.
        now["badwritten"] = pBad->Write().ToUtf8();
    }

    if (bRecord) {
        // Nothing is compared with the old file in this mode. The new contents become the
        // expectation of later runs.
        WriteRecord(strPath, now);
        return;
    }
    // Looking up a key that the file lacks adds it with an empty value, so a non-empty text then
    // fails against it.
    for (const auto& [strKey, strValue] : now)
        EXPECT_EQ(stored[strKey], strValue) << kind.pszName << " " << strKey;
    // Finds the opposite case, keys in the file that this run did not produce, such as an "input"
    // left behind when a kind is switched to being only written.
    EXPECT_EQ(stored.size(), now.size()) << kind.pszName;
}

// Naming the tests after the kinds lets a single one be picked with a filter and shows at once
// whose text has changed.
INSTANTIATE_TEST_SUITE_P(Kinds, PropertyListGoldenTest, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<CKind>& info) { return std::string(info.param.pszName); });

}  // namespace
