// The values a task's state holds (fields and export files), the names the system fills into contact
// fields itself, and the names of export files with their times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/stringtable.h"
#include "model/tasks/taskexportname.h"
#include "model/tasks/taskfield.h"
#include "model/tests/xmltestutil.h"
#include "testsupport/assertcount.h"
#include "testsupport/timezone.h"
#include "tevcmn/timetools.h"

namespace {

using xmltest::Parse;
using xmltest::Xml;

// Two numbers stand side by side at the end: the question first, then the code question. Tests
// that have no use for them pass -1, which is also what a default field holds.
CTaskField MakeTaskField(LPCTSTR pszName, LONG nType, LONG nQuestion, LONG nCodeQuestion)
{
    CTaskField field;
    field.m_strName = pszName;
    field.m_nFieldType = nType;
    field.m_nQuestion = nQuestion;
    field.m_nCodeQuestion = nCodeQuestion;
    return field;
}

// The time goes in exactly as given, status included, so callers can hand over a null or an
// invalid time as well as a real one.
CTaskExport MakeTaskExport(LPCTSTR pszName, const COleDateTime& odtTime, bool bAnonymized)
{
    CTaskExport taskExport;
    taskExport.m_strName = pszName;
    taskExport.m_odtCreationTimeUTC = odtTime;
    taskExport.m_bAnonymized = bAnonymized;
    return taskExport;
}

// The parts are taken as they stand, with no time zone applied. The comparisons below therefore
// work on the same figures that appear between the brackets of a file name.
COleDateTime ExportTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    return COleDateTime(nYear, nMonth, nDay, nHour, nMinute, nSecond);
}

// Covers the XML form of a field, which must bring back each value, and the narrower key
// comparison, which tells whether two objects are versions of the same field.
TEST(TaskField, DefaultXmlRoundTripAndTheQuestionsAsKeys)
{
    const CTaskField empty;
    // Even default values are written out, with the attributes in alphabetical order. An unset
    // question shows as -1, not as a missing attribute.
    EXPECT_EQ(R"(<TaskField CodeQuestion="-1" FieldType="0" Name="" Question="-1" />)", Xml(empty));

    // The name carries an ampersand and angle brackets, which XML has to escape. Escaping in one
    // direction and not the other would come back as a different name and fail the comparison.
    const CTaskField source = MakeTaskField(u"Age & <Group>", 2, 4, 7);
    CTaskField read;
    read.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&source)).get());
    EXPECT_TRUE(read.Equals(source)) << Xml(read);

    // The question numbers pair two versions of a field, the name and type do not.
    const CTaskField renamed = MakeTaskField(u"Other", 0, 4, 7);
    // Each of these two differs from the source in one number, 8 for 7 here and 5 for 4 below. So
    // both numbers must be part of the key, and a match in just one of them does not pair the
    // fields.
    const CTaskField otherCode = MakeTaskField(u"Age & <Group>", 2, 4, 8);
    const CTaskField otherQuestion = MakeTaskField(u"Age & <Group>", 2, 5, 7);
    EXPECT_TRUE(CXmlSerializable::HasEqualXmlKeys(&source, &renamed));
    EXPECT_FALSE(CXmlSerializable::HasEqualXmlKeys(&source, &otherCode));
    EXPECT_FALSE(CXmlSerializable::HasEqualXmlKeys(&source, &otherQuestion));
}

TEST(TaskField, EqualityNeedsEveryMemberAndTheNamesCase)
{
    const CTaskField field = MakeTaskField(u"Region", 1, 3, 5);
    EXPECT_TRUE(field.Equals(field));
    // The copy is a separate object, so the answer has to come from the values and not from the
    // address.
    EXPECT_TRUE(field.Equals(CTaskField(field)));
    struct Case {
        CTaskField other;
        const char* pszWhat;
    };
    // Each case changes one member of Region, 1, 3, 5 and leaves the other three alone. A
    // comparison that forgets a member therefore fails in exactly the case that names it.
    for (const Case& c : {Case{MakeTaskField(u"region", 1, 3, 5), "name case"}, Case{MakeTaskField(u"Region", 0, 3, 5), "type"},
                          Case{MakeTaskField(u"Region", 1, -1, 5), "question"}, Case{MakeTaskField(u"Region", 1, 3, -1), "code question"}}) {
        EXPECT_FALSE(field.Equals(c.other)) << c.pszWhat;
        // The same comparison through the base class pointer, as generic code would call it; it
        // has to agree with Equals.
        EXPECT_FALSE(field.IsEqual(static_cast<const CXmlSerializable*>(&c.other))) << c.pszWhat;
    }
    // An object of another class is never equal.
    const CTaskExport other;
    // The class must be found out before any member is compared, because the pointer says no more
    // than that the object is serializable.
    EXPECT_FALSE(field.IsEqual(static_cast<const CXmlSerializable*>(&other)));

    CTaskField assigned;
    assigned = field;
    // A second name for the same object turns the next assignment into a self-assignment, which
    // has to leave all values as they were.
    CTaskField& self = assigned;
    assigned = self;
    EXPECT_TRUE(assigned.Equals(field));
}

TEST(TaskField, TypeTextsOfTheFourKinds)
{
    struct Case {
        LONG nType;
        UINT nTextId;
    };
    // The field types run from 0 to 3 and their text ids follow no order, so each pair is spelled
    // out. The text is checked for being empty first: two empty texts would compare equal and hide
    // a missing one.
    for (const Case& c : {Case{0, 61299}, Case{1, 61293}, Case{2, 61297}, Case{3, 62790}}) {
        const CString strText = MakeTaskField(u"F", c.nType, -1, -1).GetFieldTypeText();
        EXPECT_FALSE(strText.IsEmpty()) << c.nType;
        EXPECT_EQ(LoadStringText(c.nTextId), strText) << c.nType;
    }
    // Counts the assertions from here on. The types 4 and -1 lie directly outside the range 0 to
    // 3; each gives an empty text and one assertion, which makes two where assertions are compiled
    // in.
    CScopedAssertCount asserts;
    EXPECT_TRUE(MakeTaskField(u"F", 4, -1, -1).GetFieldTypeText().IsEmpty());
    EXPECT_TRUE(MakeTaskField(u"F", -1, -1, -1).GetFieldTypeText().IsEmpty());
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
}

TEST(TaskExport, DefaultsTimesToTheHalfSecondAndFileName)
{
    const CTaskExport empty;
    EXPECT_EQ(COleDateTime::null, empty.m_odtCreationTimeUTC.GetStatus());
    EXPECT_TRUE(empty.GetFileName().IsEmpty());
    // Two exports without a time are equal, so a null time matches another null time. Invalid
    // times behave differently, as shown further down.
    EXPECT_TRUE(empty.Equals(CTaskExport()));

    const COleDateTime odtTime = ExportTime(2021, 3, 4, 5, 6, 7);
    const CTaskExport taskExport = MakeTaskExport(u"Sales [2021-03-04 05-06-07].zip", odtTime, false);
    EXPECT_EQ(CString(u"Sales [2021-03-04 05-06-07].zip"), taskExport.GetFileName());
    // A span counts in days, so seconds are divided by 86400. The two spans lie on either side of
    // half a second: 0.4 s still counts as the same time, 0.6 s does not.
    const COleDateTimeSpan spanNear(0.4 / 86400.0);
    const COleDateTimeSpan spanFar(0.6 / 86400.0);
    EXPECT_TRUE(taskExport.Equals(MakeTaskExport(u"Sales [2021-03-04 05-06-07].zip", odtTime + spanNear, false)));
    EXPECT_FALSE(taskExport.Equals(MakeTaskExport(u"Sales [2021-03-04 05-06-07].zip", odtTime + spanFar, false)));
    // Same time but a small first letter, then the same name and time but the other flag: neither
    // is covered by the tolerance for the time.
    EXPECT_FALSE(taskExport.Equals(MakeTaskExport(u"sales [2021-03-04 05-06-07].zip", odtTime, false)));
    EXPECT_FALSE(taskExport.Equals(MakeTaskExport(u"Sales [2021-03-04 05-06-07].zip", odtTime, true)));

    // A name whose bracketed time was out of range names no file to open.
    COleDateTime odtInvalid;
    odtInvalid.SetStatus(COleDateTime::invalid);
    const CTaskExport broken = MakeTaskExport(u"Sales [2021-13-04 05-06-07].zip", odtInvalid, false);
    // The name itself is still stored in the object. It is the status of the time that makes
    // GetFileName return nothing.
    EXPECT_TRUE(broken.GetFileName().IsEmpty());
    // Even an exact copy is unequal, so Equals cannot be used to find such an export again in a
    // list.
    EXPECT_FALSE(broken.Equals(CTaskExport(broken))) << "two invalid times are never the same";

    CTaskExport read;
    read.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&taskExport)).get());
    EXPECT_TRUE(read.Equals(taskExport)) << Xml(read);
    // Single attributes are searched for instead of comparing the whole text, which leaves the
    // written form of the time open. The round trip above covers its value.
    const std::string strXml = Xml(MakeTaskExport(u"A.zip", odtTime, true));
    EXPECT_NE(std::string::npos, strXml.find(R"(Anonymized="true")")) << strXml;
    EXPECT_NE(std::string::npos, strXml.find(R"(Name="A.zip")")) << strXml;
    // Searching backwards from position 0 can match at the very start and nowhere else, so this
    // tests that the text begins with the element name.
    EXPECT_EQ(0u, strXml.rfind("<TaskExport ", 0)) << strXml;
}

// Three names belong to the system under a condition, each with a flag of its own; the others
// belong to it whatever the flags say. Upper and lower case make no difference.
TEST(TaskField, SystemFieldNamesAndTheirConditions)
{
    struct Case {
        LPCTSTR pszName;
        bool bPhone, bEmail, bExternalId;
        bool bExpected;
    };
    // The flags are phone, e-mail and external id, in that order. The rows with a false result set
    // the two flags that do not belong to the name, which shows that no other flag can stand in.
    // The last three rows set all flags: neither the bare word, nor a longer name that starts like
    // a system one, nor an empty name is accepted.
    const Case cases[] = {
        {u"QELPHONE", false, false, false, false},
        {u"QELPHONE", true, false, false, true},
        {u"qelPhone", false, true, true, false},
        {u"qelemail", false, true, false, true},
        {u"qelEmail", true, false, true, false},
        {u"qelExternalUniqueId", false, false, true, true},
        {u"qelExternalUniqueId", true, true, false, false},
        {u"qellastcall", false, false, false, true},
        {u"qelCallCount", false, false, false, true},
        {u"QELTASKTYPE", false, false, false, true},
        {u"qelTimeZoneId", false, false, false, true},
        {u"Phone", true, true, true, false},
        {u"qelPhone2", true, true, true, false},
        {u"", true, true, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bExpected, IsSystemFieldName(c.pszName, c.bPhone, c.bEmail, c.bExternalId))
            << testsupport::U8(CString(c.pszName)) << c.bPhone << c.bEmail << c.bExternalId;
    }
    // With all three flags off, these names must still be taken as the system's.
    for (LPCTSTR pszName : {u"qelContactId", u"qelSeed", u"qelAgent", u"qelAgentId", u"qelCallId", u"qelDerivation",
                            u"qelKeepIncompletes", u"qelAllowBlocked", u"qelLastCallResult", u"qelLastCallSubResult",
                            u"qelLastCallTime", u"qelListId", u"qelTaskId"})
        EXPECT_TRUE(IsSystemFieldName(pszName, false, false, false)) << testsupport::U8(CString(pszName));
}

// A name has to match the whole pattern to parse. A time that has the right form but impossible
// figures still parses and is reported through the status of the time.
TEST(TaskExportName, NamesOfExportsBackupsAndPackages)
{
    struct Case {
        LPCTSTR pszName;
        bool bParses;
        bool bValidTime;
        bool bAnonymized;
    };
    // The extension may be in any case, and so may the suffix, but the flag is set just for the
    // exact spelling "Anonymized". Extra leading zeros are accepted and give the same time; month
    // 13 and a year of twenty digits give an invalid one. The part before the bracket may be
    // empty, yet the space after it may not be missing. Where bParses is false, the other two
    // columns are not looked at.
    const Case cases[] = {
        {u"Sales [2021-03-04 05-06-07].zip", true, true, false},
        {u"Sales [2021-03-04 05-06-07] - Anonymized.QES", true, true, true},
        {u"Sales [2021-03-04 05-06-07] - anonymized.zip", true, true, false},
        {u"Sales [2021-03-04 05-06-07].Tsk", true, true, false},
        {u" [2021-03-04 05-06-07].zip", true, true, false},
        {u"A [b] [2021-03-04 05-06-07].zip", true, true, false},
        {u"Sales [02021-003-004 005-006-007].zip", true, true, false},
        {u"Sales [2021-13-04 05-06-07].zip", true, false, false},
        {u"Sales [99999999999999999999-03-04 05-06-07].zip", true, false, false},
        {u"Sales [2021-03-04 05-06-07] (2).zip", false, false, false},
        {u"Sales [21-03-04 05-06-07].zip", false, false, false},
        {u"Sales 2021-03-04 05-06-07.zip", false, false, false},
        {u"Sales [2021-03-04 05-06-7].zip", false, false, false},
        {u"Sales [2021-03-04 05-06-07].txt", false, false, false},
        {u"Sales [2021-03-04 05-06-07]zip", false, false, false},
        {u"Sales[2021-03-04 05-06-07].zip", false, false, false},
        {u"[2021-03-04 05-06-07].zip", false, false, false},
        {u"Sales [2021-03-04 05-06-07] - Anonymized - Anonymized.zip", false, false, false},
        {u"Sales [2021-03-04  05-06-07].zip", false, false, false},
        {u"Line\nbreak [2021-03-04 05-06-07].zip", false, false, false},
        {u"Sales [2021-03-04 05-06-07].zip.zip", false, false, false},
        {u".zip", false, false, false},
        {u"", false, false, false},
    };
    for (const Case& c : cases) {
        const std::string strName = testsupport::U8(CString(c.pszName));
        // Start values that no row expects as a time, and a flag that most rows expect to be
        // false. So a success must have written both, and a failure must have left both alone.
        COleDateTime odtTime = ExportTime(2000, 1, 1, 0, 0, 0);
        bool bAnonymized = true;
        const bool bParses = ParseExportFileName(c.pszName, odtTime, false, bAnonymized);
        EXPECT_EQ(c.bParses, bParses) << strName;
        if (!bParses) {
            EXPECT_EQ(ExportTime(2000, 1, 1, 0, 0, 0), odtTime) << strName << ": untouched";
            EXPECT_TRUE(bAnonymized) << strName << ": untouched";
            continue;
        }
        EXPECT_EQ(c.bAnonymized, bAnonymized) << strName;
        EXPECT_EQ(c.bValidTime, odtTime.GetStatus() == COleDateTime::valid) << strName;
        // An invalid time has no figures worth comparing. Each row with a valid one describes the
        // same moment, including the row with the extra zeros.
        if (c.bValidTime)
            EXPECT_EQ(ExportTime(2021, 3, 4, 5, 6, 7), odtTime) << strName;
    }
}

// The figures in a file name are UTC. The third argument of ParseExportFileName chooses between
// the local time for display and the figures as written.
TEST(TaskExportName, TheDisplayTimeIsTheLocalTimeOfTheWrittenUtc)
{
    // Fixes the zone for this test, so the expected figures do not depend on the machine. Berlin
    // is two hours ahead of UTC in July and one hour in January.
    CScopedTimeZone zone("Europe/Berlin");
    COleDateTime odtTime;
    bool bAnonymized = true;
    ASSERT_TRUE(ParseExportFileName(u"S [2021-07-04 05-06-07].zip", odtTime, true, bAnonymized));
    EXPECT_EQ("2021-07-04 07:06:07", testsupport::U8(CTimeTools::Format(odtTime))) << "summer time, two hours ahead";
    EXPECT_FALSE(bAnonymized);
    // The same clock time in winter gives 06:06:07 and not 07:06:07. The offset must be the one
    // valid on the date in the name, not the one valid today.
    ASSERT_TRUE(ParseExportFileName(u"S [2021-01-04 05-06-07].zip", odtTime, true, bAnonymized));
    EXPECT_EQ("2021-01-04 06:06:07", testsupport::U8(CTimeTools::Format(odtTime)));
    ASSERT_TRUE(ParseExportFileName(u"S [2021-01-04 05-06-07].zip", odtTime, false, bAnonymized));
    EXPECT_EQ(ExportTime(2021, 1, 4, 5, 6, 7), odtTime) << "as written";
}

TEST(TaskExportName, NewerFirstAndInvalidTimesEqualToAll)
{
    COleDateTime odtInvalid;
    odtInvalid.SetStatus(COleDateTime::invalid);
    COleDateTime odtNull;
    odtNull.SetStatus(COleDateTime::null);
    // The two are one second apart, :07 and :08, which is beyond the half second within which
    // Equals treats times as the same.
    const CTaskExport older = MakeTaskExport(u"a", ExportTime(2021, 3, 4, 5, 6, 7), false);
    const CTaskExport newer = MakeTaskExport(u"b", ExportTime(2021, 3, 4, 5, 6, 8), false);
    const CTaskExport invalid = MakeTaskExport(u"c", odtInvalid, false);
    const CTaskExport none = MakeTaskExport(u"d", odtNull, false);
    // The result is positive when the first argument is the newer one, and swapping the arguments
    // turns the sign round.
    EXPECT_EQ(1, CompareTaskExportsByTime(newer, older));
    EXPECT_EQ(-1, CompareTaskExportsByTime(older, newer));
    // Name and flag differ while the times agree, so the result rests on the time alone.
    EXPECT_EQ(0, CompareTaskExportsByTime(older, MakeTaskExport(u"x", ExportTime(2021, 3, 4, 5, 6, 7), true)));
    // With an invalid or a null time on one side the result is 0. There it means that no order can
    // be given, not that the times agree.
    for (const CTaskExport* pOther : {&older, &newer, &invalid}) {
        EXPECT_EQ(0, CompareTaskExportsByTime(invalid, *pOther));
        EXPECT_EQ(0, CompareTaskExportsByTime(*pOther, invalid));
        EXPECT_EQ(0, CompareTaskExportsByTime(none, *pOther));
    }
}

}  // namespace
