// Task kinds and the settings parts they hold: defaults, the text forms the configuration database
// stores, the list order and the task files read for storing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/contacts/appointmentsettings.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/contact.h"
#include "model/contacts/contactcategory.h"
#include "model/tasks/surveyskillminimum.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "model/tests/xmltestutil.h"
#include "tevcmn/propertylist.h"
#include "testsupport/objectidsource.h"
#include "platform/memfile.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace {

// Goes through SetBytes even for an empty list, so Category({}) is a category with a value of
// length 0. A default constructed category has no value, and the two compare as different in
// ContactCategoryOrderAndHexText.
CContactCategory Category(std::vector<BYTE> arrBytes)
{
    CContactCategory category;
    category.SetBytes(arrBytes.data(), arrBytes.size());
    return category;
}

TEST(Tasks, KindsAndTheirDefaults)
{
    CSurveyTask survey;
    EXPECT_EQ(static_cast<SHORT>(EObjectType::SurveyTask), survey.GetObjectType());
    EXPECT_EQ(0, survey.GetTaskKind());
    EXPECT_TRUE(survey.IsSurveyTask());
    EXPECT_EQ(2, survey.GetInterviewStorage());
    EXPECT_EQ(-1, survey.GetDatabaseConnectionConfigurationId());
    EXPECT_EQ(1, survey.GetProgressionType());
    EXPECT_EQ(1, survey.GetInterviewFilterCallbackBehavior());
    EXPECT_EQ(COleDateTime::null, survey.GetInterviewFilterBefore().GetStatus());
    EXPECT_EQ(COleDateTime::null, survey.GetWebLiveEndDate().GetStatus());
    EXPECT_TRUE(survey.GetSkillMinimums().empty());
    // Comparing with nullptr first turns pointers to different classes into bools, which one
    // braced list can hold.
    for (const auto& p : {survey.GetDiallingProperties() != nullptr, survey.GetAppointmentSettings() != nullptr,
                          survey.GetCallbackOptions() != nullptr, survey.GetCallResultSettings() != nullptr})
        EXPECT_TRUE(p);

    CVBScriptTask script;
    EXPECT_EQ(1, script.GetTaskKind());
    EXPECT_TRUE(script.IsVBScriptTask() && !script.IsSurveyTask() && !script.IsVxScriptTask());
    EXPECT_EQ(-1, script.GetLockKeepId());
    CVxScriptTask vx;
    EXPECT_EQ(2, vx.GetTaskKind());
    // The default differs from the -1 of the VBScript kind, so the two script kinds cannot share
    // one initial value.
    EXPECT_EQ(-2, vx.GetLockKeepId());
    EXPECT_EQ(-1, vx.GetDatabaseConnectionConfigurationId());

    // A stored survey gets a survey state, shared by its copies, which holds the run-time values.
    survey.SetId(5);
    // The id has to be set before Lock, because Lock decides by it whether the task gets a state:
    // id 5 gets one here, id 0 further down gets none.
    survey.Lock();
    CSurveyTask copy(survey);
    // The values are written through the copy and read through the original, which works only
    // because both point to one state.
    copy.SetInterviewsCompletedCount(12);
    copy.SetCompleted(true);
    EXPECT_EQ(12, survey.GetInterviewsCompletedCount());
    EXPECT_TRUE(survey.IsCompleted());
    // The addresses are compared, not the contents: versions of a survey with quota locks of their
    // own would not exclude one another.
    EXPECT_EQ(&survey.GetSurveyState()->GetQuotaLock(), &survey.GetQuotaLock());
    vx.SetId(6);
    vx.Lock();
    // The cast gives null for a state of another class, so this checks that Lock built the state
    // class of this kind and not merely some state.
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<CVxScriptTaskSharedState>(vx.GetState()));
    // The default task (Id 0) has no state, and nothing is stored without one.
    CSurveyTask defaultSurvey;
    defaultSurvey.SetId(0);
    defaultSurvey.Lock();
    // The setter is accepted without a state but its value is dropped, so the getter below answers
    // 0 and not 3.
    defaultSurvey.SetInterviewsCompletedCount(3);
    EXPECT_EQ(0, defaultSurvey.GetInterviewsCompletedCount());
}

TEST(Tasks, ExtendedPropertiesReadTheirDefaultsUntilSet)
{
    const std::vector<int> vecKnown = CSurveyTask::CExtendedProperties::GetKnownNumbers();
    // The vectors are compared in order, so the place of 6 before 4 and 5 is part of what is
    // expected; sorting the numbers would fail here.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), vecKnown);
    CSurveyTask survey;
    const auto& properties = survey.GetExtendedProperties();
    EXPECT_EQ(CString(u"20,50,100"), properties.GetText(15));
    EXPECT_EQ(CString(u".3"), properties.GetText(10));
    // A number outside the known ones reads as an empty text and is no error.
    EXPECT_EQ(CString(), properties.GetText(17));
    EXPECT_FALSE(CSurveyTask::CExtendedProperties::IsKnownNumber(17));
    // The copy has its own extended properties, unlike the shared state: after the change below
    // the two sets differ, which they could not do if both tasks used one object.
    CSurveyTask other(survey);
    other.GetExtendedProperties().SetText(6, CString(u"10,30"));
    EXPECT_EQ(CString(u"10,30"), other.GetExtendedProperties().GetText(6));
    EXPECT_TRUE(other.GetExtendedProperties() != survey.GetExtendedProperties());
}

TEST(Tasks, ListOrderTextKeepsOrderAndSignAndLeavesOutUnknownLists)
{
    CSurveyTask survey;
    survey.SetListOrderText(CString(u"12;-7;30"));
    ASSERT_EQ(3u, survey.GetConfiguredLists()->size());
    // The sign is held apart from the id: "-7" becomes list 7 with the flag false, and the sign
    // comes back when the text is formatted.
    EXPECT_EQ((ActiveList{7, false}), survey.GetConfiguredLists()->at(1));
    // Without the lists' registry every list is kept.
    EXPECT_EQ(CString(u"12;-7;30"), survey.GetListOrderText());
    // Lists 7 and 30 are made known after the text was read, so list 12 is left out while the text
    // is formatted and not while it is parsed.
    CTestObjectIds::Set<EObjectType::ContactList>({7, 30});
    EXPECT_EQ(CString(u"-7;30"), survey.GetListOrderText());
    // The set of known ids is static, so it is reset here; otherwise later tests would run with
    // just lists 7 and 30 known.
    CTestObjectIds::ResetAll();
    survey.SetListOrderText(CString());
    EXPECT_TRUE(survey.GetConfiguredLists()->empty());
    EXPECT_EQ(CString(), survey.GetListOrderText());
}

TEST(Tasks, SkillMinimumTextForms)
{
    struct {
        const char16_t* pszText;
        std::vector<std::vector<LONG>> vecExpected;  // per requirement: q, r, then key, skill, minimum ...
    } const cases[] = {
        {u"12;3;5:7:2", {{12, 3, 5, 7, 2}}},
        {u"12;3;7", {{12, 3, -1, 7, 1}}},
        {u"12;3;7;5:8:2;9", {{12, 3, -3, 9, 1, -1, 7, 1, 5, 8, 2}}},
        {u"12;3;1:2", {{12, 3, -1, 0, 0}}},
        {u"1;2;5:7:2|3;4|5;6;8", {{1, 2, 5, 7, 2}, {5, 6, -1, 8, 1}}},
        {u"", {}},
    };
    // A piece without a key gets a negative one from its position: in "12;3;7;5:8:2;9" skill 7
    // gets -1 and skill 9, the third piece, gets -3, although the second brought its own key 5. A
    // piece of two parts such as "1:2" gives skill 0 with minimum 0. In the text with bars, "3;4"
    // names no skill and gives no requirement.
    for (const auto& c : cases) {
        CSurveySkillMinimumArray arr;
        // The result is true for the empty text and for the two-part piece as well, so it does not
        // tell whether the text held usable skills.
        EXPECT_TRUE(SkillMinimumsFromText(arr, CString(c.pszText)));
        std::vector<std::vector<LONG>> vecRead;
        for (const CSurveySkillMinimum& requirement : arr) {
            std::vector<LONG> vec{requirement.GetCodeQuestion(), requirement.GetCodeResponse()};
            // The minimums come in ascending key order and not in text order, which is why -3
            // stands before -1 and 5 in the expected row.
            for (const auto& [nKey, skill] : requirement.GetSkillMinimums())
                vec.insert(vec.end(), {nKey, skill.m_nSkillId, skill.m_nMinimumValue});
            vecRead.push_back(vec);
        }
        EXPECT_EQ(c.vecExpected, vecRead) << CString(c.pszText).ToUtf8();
    }
    CSurveySkillMinimumArray arr;
    SkillMinimumsFromText(arr, CString(u"12;3;41:7:2;42:9:1"));
    EXPECT_EQ(CString(u"12;3;41:7:2;42:9:1"), SkillMinimumsToText(arr, false));
    // With true the keys and the minimums are left out: "41:7:2;42:9:1" shrinks to the skill ids
    // "7;9".
    EXPECT_EQ(CString(u"12;3;7;9"), SkillMinimumsToText(arr, true));
    // The short form reads back with minimum 1 and new keys.
    CSurveySkillMinimumArray arrShort;
    SkillMinimumsFromText(arrShort, SkillMinimumsToText(arr, true));
    // The way through the short form loses data: skill 7 had minimum 2 and key 41 and comes back
    // with minimum 1 and key -1. Skill 9 gets key -2, which sorts lower, so the skills also change
    // places.
    EXPECT_EQ(CString(u"12;3;-2:9:1;-1:7:1"), SkillMinimumsToText(arrShort, false));
}

TEST(Tasks, CallbackResultSettingsTextForm)
{
    CCallbackOptions options;
    const CString strDefault = options.FormatResultSettings();
    // The first field of a piece is the number of attempts and the fourth the delay in minutes, so
    // the second piece means 5 attempts and a delay of 3.
    EXPECT_EQ(0, strDefault.Find(u"1:0:1:0:0:0;5:0:0:3:0:0;"));
    // The searched piece is 14 characters long with both semicolons. Finding it first at length
    // minus 14 shows that it ends the text and does not occur earlier.
    EXPECT_EQ(strDefault.GetLength() - 14, strDefault.Find(u";20:0:0:0:0:0;"));
    CCallbackOptions read;
    // Code 3 gets an odd value first, so the comparison below can hold only if reading really
    // overwrites it.
    read.SetAttempts(3, 77);
    read.ReadResultSettings(strDefault);
    EXPECT_TRUE(read.IsEqual(options));

    // One piece sets code 29 only; five set codes 1 to 4 and 29; short pieces change nothing.
    CCallbackOptions one;
    // Four fields are enough for a piece to count: 7 becomes the attempts and 3 the delay minutes
    // of code 29, while code 1 keeps its default of 1.
    one.ReadResultSettings(CString(u"7:1:2:3;"));
    EXPECT_EQ(7, one.GetAttempts(29));
    EXPECT_EQ(3, one.GetDelayMinute(29));
    EXPECT_EQ(1, one.GetAttempts(1));
    CCallbackOptions five;
    // The third piece, "4:0:1", has three fields and is passed over, so code 3 keeps 5 attempts.
    // It still holds its place: the fourth piece goes to code 4 and its fifth field, 1, becomes
    // the next attempt type. Code 5 has no piece here and keeps its default.
    five.ReadResultSettings(CString(u"9:0:0:0;9:0:0:0;4:0:1;9:0:0:0:1:0;8:0:0:0:2:1;"));
    EXPECT_EQ(9, five.GetAttempts(1));
    EXPECT_EQ(5, five.GetAttempts(3));
    EXPECT_EQ(1, five.GetNextAttemptType(4));
    EXPECT_EQ(2, five.GetNextAttemptType(29));
    EXPECT_EQ(5, five.GetAttempts(5));

    // The level is held between 0 and 1 and counts for equality only while forcing is on.
    CCallbackOptions level;
    level.SetForceUnusedContactsLevel(1.5);
    EXPECT_EQ(1.0, level.GetForceUnusedContactsLevel());
    level.SetForceUnusedContactsLevel(-0.2);
    EXPECT_EQ(0.0, level.GetForceUnusedContactsLevel());
    // The level is now 0.0 and differs from the default, yet the options are equal because forcing
    // is off in both. With forcing on in both, the same difference makes them unequal below.
    EXPECT_TRUE(level.IsEqual(options));
    level.SetForceUnusedContacts(true);
    CCallbackOptions forced;
    forced.SetForceUnusedContacts(true);
    EXPECT_FALSE(level.IsEqual(forced));
    // The type is raised to 2 and set back to 1, so a setter that could only raise it would fail.
    level.SetNextAttemptType(4, 2);
    level.SetNextAttemptType(4, 1);
    EXPECT_EQ(1, level.GetNextAttemptType(4));
}

TEST(Tasks, AppointmentReleaseTimeNeedsAWholeMinute)
{
    CAppointmentSettings settings;
    EXPECT_EQ(COleDateTimeSpan::null, settings.GetReleaseTime().GetStatus());
    // Fifty seconds hold no whole minute, so the setter leaves the release time null instead of
    // storing zero minutes.
    settings.SetReleaseTime(COleDateTimeSpan(0, 0, 0, 50));
    EXPECT_EQ(COleDateTimeSpan::null, settings.GetReleaseTime().GetStatus());
    settings.SetReleaseTime(COleDateTimeSpan(1, 2, 3, 0));
    // One day, two hours and three minutes are 1440 + 120 + 3 = 1563 minutes.
    EXPECT_EQ(1563, CAppointmentSettings::WholeMinutes(settings.GetReleaseTime()));
    // A negative span also replaces the valid release time set above with null.
    settings.SetReleaseTime(COleDateTimeSpan(0, 0, -5, 0));
    EXPECT_EQ(COleDateTimeSpan::null, settings.GetReleaseTime().GetStatus());
    // The half second only absorbs the error of the day fraction; the rest is cut off.
    EXPECT_EQ(90, CAppointmentSettings::WholeMinutes(COleDateTimeSpan(90.0 / 1440 - 1e-9)));
    EXPECT_EQ(-90, CAppointmentSettings::WholeMinutes(COleDateTimeSpan(-90.0 / 1440 + 1e-9)));
    // 89 minutes and 30 seconds stay 89 even with the half second added; rounding to the nearest
    // minute would give 90.
    EXPECT_EQ(89, CAppointmentSettings::WholeMinutes(COleDateTimeSpan(0, 0, 89, 30)));
}

TEST(Tasks, AppointmentSettingsPropertyTextAndXml)
{
    // The default has no release time, so its text has no "ApRl", and reading it clears a release time.
    CAppointmentSettings defaults;
    const CString strDefault = defaults.GetPropertyString();
    EXPECT_FALSE(CPropertyList(strDefault, false).HasProperty(u"ApRl"));
    CAppointmentSettings read;
    // Both values are moved away from the default first, so the comparison below shows that
    // reading the default text puts them back.
    read.SetReleaseTime(COleDateTimeSpan(0, 2, 0, 0));
    read.SetAllowAppointments(false);
    read.SetPropertyString(strDefault);
    EXPECT_EQ(COleDateTimeSpan::null, read.GetReleaseTime().GetStatus());
    EXPECT_TRUE(read.IsEqual(defaults));

    CAppointmentSettings filled;
    filled.SetAllowAppointments(false);
    // The numbers 3, 2 and 4 differ from one another, so a text or XML form that mixed up two of
    // these fields would not read back equal.
    filled.SetCallbackType(3);
    filled.SetIgnoreQuotaImportanceMin(2);
    filled.SetIncludeInQuotaImportanceMin(4);
    filled.SetIgnoreSkillsOnCallback(true);
    filled.SetBlankOutAppointments(true);
    filled.SetAllowForAgentOnly(true);
    filled.SetAllowCallAcknowledgement(true);
    filled.SetCallbackDecrease(12.5);
    filled.SetMaxDate(COleDateTime(2026, 3, 4, 5, 6, 7));
    filled.SetReleaseTime(COleDateTimeSpan(1, 2, 3, 0));
    const CString strFilled = filled.GetPropertyString();
    // The text holds the release time as a whole number of minutes, so reading it back gives 1563
    // without the error of a day fraction.
    EXPECT_EQ(CPropertyList(strFilled, false).GetPropertyLong(u"ApRl", 0), 1563);
    CAppointmentSettings fromText;
    fromText.SetPropertyString(strFilled);
    EXPECT_TRUE(fromText.IsEqual(filled));
    EXPECT_EQ(1563, CAppointmentSettings::WholeMinutes(fromText.GetReleaseTime()));

    // Every attribute is written, and the element reads back whole.
    const CString strXml = CXmlSerializable::ObjectToXml(&filled);
    // The last three attributes are searched by name without a value; the values are covered by
    // the read-back below.
    for (const char16_t* pszAttribute :
         {u"AllowAppointments=\"false\"", u"CallbackType=\"3\"", u"IgnoreQuotaImportanceMin=\"2\"", u"IncludeInQuotaImportanceMin=\"4\"",
          u"IgnoreSkillsOnCallback=\"true\"", u"BlankOutAppointments=\"true\"", u"AllowForAgentOnly=\"true\"",
          u"AllowCallAcknowledgement=\"true\"", u"CallbackDecrease=", u"MaxDate=", u"ReleaseTime="})
        EXPECT_GE(strXml.Find(pszAttribute), 0) << xmltest::U8(pszAttribute) << " in " << xmltest::U8(strXml);
    // Position 0 means that the text starts with the element itself, with no XML declaration
    // before it.
    EXPECT_EQ(strXml.Find(u"<AppointmentSettings "), 0) << xmltest::U8(strXml);
    CAppointmentSettings fromXml;
    fromXml.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_TRUE(fromXml.IsEqual(filled)) << xmltest::U8(strXml);

    // A null and a valid maximum date differ.
    CAppointmentSettings dated;
    dated.SetMaxDate(COleDateTime(2026, 1, 1, 0, 0, 0));
    EXPECT_FALSE(dated.IsEqual(defaults));
    EXPECT_FALSE(dated.Equals(defaults));
    // Compare judges its two arguments and not the object it is called on: here the object equals
    // the second argument and the answer is false. In the next line the object differs from both,
    // and the answer is true.
    EXPECT_FALSE(defaults.Compare(dated, defaults));
    EXPECT_TRUE(dated.Compare(defaults, CAppointmentSettings()));
}

TEST(Tasks, ContactCategoryOrderAndHexText)
{
    CContactCategory none;
    CContactCategory emptyValue = Category({});
    // No value and an empty value are two different things, and no value sorts first.
    EXPECT_FALSE(none == emptyValue);
    EXPECT_TRUE(none < emptyValue);
    // Length decides before the bytes do: the shorter value comes first although it is the
    // beginning of the longer one.
    EXPECT_TRUE(Category({1}) < Category({1, 0}));
    // Among values of one length the order is descending by bytes.
    EXPECT_TRUE(Category({2, 0}) < Category({1, 9}));
    EXPECT_FALSE(Category({1, 9}) < Category({2, 0}));
    EXPECT_EQ(CString(u"0x00AB7F"), Category({0x00, 0xAB, 0x7F}).ToHexString());
    EXPECT_EQ(CString(u"0x"), none.ToHexString());
    CContactCategory zeros;
    // A null pointer with a length gives that many zero bytes, here three, and is not taken as no
    // value.
    zeros.SetBytes(nullptr, 3);
    EXPECT_EQ(CString(u"0x000000"), zeros.ToHexString());
}

TEST(Tasks, TaskFilesAreReadForStoring)
{
    CTempDir dir;
    {
        // The inner block closes the stream, so the content has reached the file before
        // ReadTaskFile opens it.
        std::ofstream file(dir.Utf8("script.sqx"), std::ios::binary);
        file << "\xEF\xBB\xBF" << "Dim a\nMsgBox \xC3\xA4";  // UTF-8 with a mark, LF ends, no final end
    }
    CVBScriptTask script;
    CMemFile memScript;
    CString strError;
    ASSERT_TRUE(script.ReadTaskFile(0, dir.Path("script.sqx"), memScript, strError)) << strError.ToUtf8();
    // The mark is gone, the single LF has become CR LF, the last line has got an end, and the two
    // bytes C3 A4 have become one UTF-16 unit.
    const std::u16string strExpected = u"Dim a\r\nMsgBox \u00e4\r\n";
    const std::vector<BYTE>& arr = memScript.GetData();
    // The buffer holds UTF-16 units of two bytes, hence the division. The lengths are compared
    // too, so a terminating zero in the buffer would fail.
    EXPECT_EQ(strExpected, std::u16string(reinterpret_cast<const char16_t*>(arr.data()), arr.size() / 2));

    {
        std::ofstream file(dir.Utf8("script.vxx"), std::ios::binary);
        // The length 5 is needed because the content starts with a zero byte, at which a string
        // made from the bare literal would end.
        file << std::string("\x00\x01\xFF\r\n", 5);
    }
    CVxScriptTask vx;
    CMemFile memVx;
    ASSERT_TRUE(vx.ReadTaskFile(0, dir.Path("script.vxx"), memVx, strError));
    // This kind is stored byte for byte: the FF byte stays, and neither a conversion nor an added
    // line end takes place.
    EXPECT_EQ((std::vector<BYTE>{0, 1, 0xFF, '\r', '\n'}), memVx.GetData());

    // A file that is not there is reported by both kinds, and nothing is written.
    CMemFile memMissing;
    // The text is emptied so that a message from an earlier call cannot pass for the one expected
    // here.
    strError.Empty();
    EXPECT_FALSE(script.ReadTaskFile(0, dir.Path("missing.sqx"), memMissing, strError));
    EXPECT_FALSE(strError.IsEmpty());
    EXPECT_FALSE(vx.ReadTaskFile(0, dir.Path("missing.vxx"), memMissing, strError));
    EXPECT_EQ(0u, memMissing.GetLength());
}

}  // namespace

// The number a contact's interview goes by: the call id without an interview, a seed it carries, and
// without survey data in memory a logged 0.
TEST(Tasks, SeedForContactComesFromTheCallIdOrTheContactsOwnSeed)
{
    CMemoryAppLog log;
    CSurveyTask survey;
    survey.SetName(CString(u"Panel"));
    CContact contact;
    contact.SetCallId(41);
    // The contact has no interview id yet, so the call id 41 is the answer.
    EXPECT_EQ(41, survey.GetSeedForContact(contact));

    // From here on the contact has an interview, and the call id 41 no longer serves as the
    // answer.
    contact.SetSurveyInterviewId(7);
    contact.SetInterviewSeed(9001);
    EXPECT_EQ(9001, survey.GetSeedForContact(contact));
    // Neither of the two answers so far needed survey data, so nothing has been logged.
    EXPECT_EQ(0u, log.CountContaining(u"GetSeedForContact"));

    contact.SetInterviewSeed(0);
    // A seed of 0 counts as none. The interview's number would now have to come from the survey
    // data, which this task does not have, so the answer is 0 and one line with the task's name is
    // logged.
    EXPECT_EQ(0, survey.GetSeedForContact(contact));
    EXPECT_EQ(1u, log.CountContaining(u"Could not GetSeedForContact because there is no SurveyData for Task Panel"));
}
