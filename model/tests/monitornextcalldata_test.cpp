// The next-call records supervisors watch: filled from a contact, and their vertical-tab text form.
#include <gtest/gtest.h>

#include <string>

#include "model/contacts/monitornextcalldata.h"
#include "testsupport/assertcount.h"

namespace {

// What the record reads of a contact, with the contact class's own types.
struct CFakeContact {
    // The numbers differ from getter to getter as far as possible, so two fields swapped on the
    // way into the record show up in the text.
    LONG GetListId() const { return 12; }
    LONG GetId() const { return 345; }
    INT_PTR GetFieldCount() const { return 3; }
    CString GetFieldValueText(INT_PTR nIndex, bool bDisplay) const
    {
        EXPECT_FALSE(bDisplay);
        // The empty middle value checks that a blank field keeps its place. The index is not
        // checked here, so it must stay below the field count of 3.
        const char16_t* s_values[] = {u"Smith", u"", u"+49 30 1234"};
        return s_values[nIndex];
    }
    // Has four decimals on purpose: the text form keeps three and must round this to 0.457.
    double GetPriority() const { return 0.4567; }
    COleDateTime GetTimeTelephonyAvailable() const { return COleDateTime(2026, 12, 17, 9, 30, 0); }
    LONG GetTimeZoneId() const { return 7; }
    bool HasAppointment() const { return true; }
    LONG GetAppointmentAgentId() const { return 88; }
    SHORT GetLastTelephonyResult() const { return -3; }
    // Close to the upper limit of a SHORT, 32767, and so a check that large sub-results come
    // through whole.
    SHORT GetLastTelephonySubResult() const { return 32000; }
    LONG GetExternalUniqueIdFieldIndex() const { return 0; }
    LONG GetPhoneFieldIndex() const { return 2; }
    LONG GetEmailFieldIndex() const { return -1; }
};

std::u16string Text(const CMonitorNextCallData& data)
{
    // The string returned by ToText is a temporary, so its characters are copied before it goes.
    // The copy also lets the test framework compare contents instead of pointers.
    return std::u16string(data.ToText().GetString());
}

void ExpectSame(const CMonitorNextCallData& a, const CMonitorNextCallData& b)
{
    // A failed ASSERT leaves this helper, not the test that called it. It is needed before the
    // loop, which uses the index on both arrays.
    ASSERT_EQ(a.GetFieldValues().GetSize(), b.GetFieldValues().GetSize());
    for (INT_PTR i = 0; i < a.GetFieldValues().GetSize(); ++i)
        EXPECT_EQ(a.GetFieldValues()[i], b.GetFieldValues()[i]);
    EXPECT_EQ(a.GetListId(), b.GetListId());
    EXPECT_EQ(a.GetContactId(), b.GetContactId());
    // Compared exactly, so a record that goes through text must have a priority that three
    // decimals can hold.
    EXPECT_EQ(a.GetPriority(), b.GetPriority());
    EXPECT_EQ(a.GetTimeTelephonyAvailable(), b.GetTimeTelephonyAvailable());
    EXPECT_EQ(a.GetTimeZoneId(), b.GetTimeZoneId());
    EXPECT_EQ(a.HasAppointment(), b.HasAppointment());
    EXPECT_EQ(a.GetAppointmentAgentId(), b.GetAppointmentAgentId());
    EXPECT_EQ(a.GetLastTelephonyResult(), b.GetLastTelephonyResult());
    EXPECT_EQ(a.GetLastTelephonySubResult(), b.GetLastTelephonySubResult());
    EXPECT_EQ(a.GetExternalUniqueIdFieldIndex(), b.GetExternalUniqueIdFieldIndex());
    EXPECT_EQ(a.GetPhoneFieldIndex(), b.GetPhoneFieldIndex());
    EXPECT_EQ(a.GetEmailFieldIndex(), b.GetEmailFieldIndex());
}

}  // namespace

TEST(MonitorNextCallData, TextFormOfDefaultAndFilledRecords)
{
    CMonitorNextCallData empty;
    // With no values the text has 13 pieces: the count, then twelve fixed fields starting with the
    // priority. The unset time is an empty piece, seen as two separators in a row, and the time
    // zone and the last five fields start at -1.
    EXPECT_EQ(u"0\v0.000\v0\v0\v\v-1\vN\v0\v-1\v-1\v-1\v-1\v-1", Text(empty));

    CMonitorNextCallData data;
    // The count comes first because SetFieldValue refuses an index outside the current array.
    data.SetFieldValueCount(2);
    data.SetFieldValue(0, u"A");
    data.SetFieldValue(1, u"B");
    data.SetPriority(2.5);
    data.SetListId(3);
    data.SetContactId(-4);
    data.SetTimeTelephonyAvailable(u"2026-12-17T09:30:00");
    data.SetTimeZoneId(5);
    data.SetHasAppointment(true);
    data.SetAppointmentAgentId(6);
    data.SetLastTelephonyResult(7);
    data.SetLastTelephonySubResult(8);
    data.SetExternalUniqueIdFieldIndex(0);
    data.SetPhoneFieldIndex(1);
    data.SetEmailFieldIndex(-1);
    // Three decimals with a point (the formatter never looks at the locale), no trailing separator.
    EXPECT_EQ(u"2\vA\vB\v2.500\v3\v-4\v2026-12-17T09:30:00\v5\vY\v6\v7\v8\v0\v1\v-1", Text(data));
}

TEST(MonitorNextCallData, FilledFromAContact)
{
    const CMonitorNextCallData data{CFakeContact()};
    // The count 3 is followed by the three values, and the blank one leaves two separators side by
    // side after Smith. The value count alone tells a reader where the values end and the priority
    // begins.
    EXPECT_EQ(u"3\vSmith\v\v+49 30 1234\v0.457\v12\v345\v2026-12-17T09:30:00\v7\vY\v88\v-3\v32000\v0\v2\v-1",
              Text(data));
    ExpectSame(data, CMonitorNextCallData(data));
}

TEST(MonitorNextCallData, TextReadsBackIntoAnEqualRecord)
{
    CMonitorNextCallData filled{CFakeContact()};
    // Replaces the contact's 0.4567, which would read back as 0.457 and fail the exact comparison.
    // 0.125 fits in three decimals and is exact in binary.
    filled.SetPriority(0.125);
    CMonitorNextCallData noValues;
    noValues.SetPriority(-1.5);
    noValues.SetTimeZoneId(-1);
    CMonitorNextCallData emptyValues;
    emptyValues.SetFieldValueCount(2);  // two empty values, the last just before the fixed fields
    for (const CMonitorNextCallData* pData : {&filled, &noValues, &emptyValues}) {
        // Starts with three field values and other numbers in place, so anything that reading
        // fails to replace, such as a left-over value, makes the comparison fail.
        CMonitorNextCallData back{CFakeContact()};  // every field is overwritten
        back.FromText(pData->ToText());
        ExpectSame(*pData, back);
        EXPECT_EQ(Text(*pData), Text(back));
    }
}

TEST(MonitorNextCallData, ReadingForgivingPieces)
{
    // The contact id is the fourth piece when there are no values, so it shows whether the count
    // was understood. For "-5" the count acts as 0, then 1.000 is the priority, 1 the list and 9
    // the contact. For 2000000000 both remaining pieces become values and nothing is left for the
    // contact, which reads as 0.
    const struct {
        const char16_t* pszText;
        bool bAppointment;
        INT_PTR nValues;
        LONG nContactId;
    } s_cases[] = {
        // Only exactly "Y" is an appointment.
        {u"0\v1.000\v1\v2\v\v-1\vY\v0\v-1\v-1\v-1\v-1\v-1", true, 0, 2},
        {u"0\v1.000\v1\v2\v\v-1\vy\v0\v-1\v-1\v-1\v-1\v-1", false, 0, 2},
        {u"0\v1.000\v1\v2\v\v-1\vYes\v0\v-1\v-1\v-1\v-1\v-1", false, 0, 2},
        // A count beyond the text takes what is there; missing pieces read as 0 and empty.
        {u"2000000000\va\vb", false, 2, 0},
        {u"-5\v1.000\v1\v9", false, 0, 9},
        {u"", false, 0, 0},
    };
    for (const auto& c : s_cases) {
        CMonitorNextCallData data;
        data.FromText(c.pszText);
        EXPECT_EQ(c.bAppointment, data.HasAppointment()) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(c.nValues, data.GetFieldValues().GetSize()) << CString(c.pszText).ToUtf8();
        EXPECT_EQ(c.nContactId, data.GetContactId()) << CString(c.pszText).ToUtf8();
    }
}

TEST(MonitorNextCallData, ArraysOwnTheirRecords)
{
    CArray<CMonitorNextCallData*> arrData;
    arrData.Add(new CMonitorNextCallData);
    // An empty slot between two records: clearing must step over it and still delete the record
    // behind it.
    arrData.Add(nullptr);
    arrData.Add(new CMonitorNextCallData{CFakeContact()});
    ClearMonitorNextCallDataArray(arrData);  // the leak checker sees what is left
    EXPECT_EQ(0, arrData.GetSize());
    // A second call finds an empty array and must do nothing.
    ClearMonitorNextCallDataArray(arrData);
}

TEST(MonitorNextCallData, FieldValueOutsideTheArrayIsRefused)
{
    CScopedAssertCount counter;
    CMonitorNextCallData data;
    data.SetFieldValueCount(1);
    // With one value the valid index is 0, so 1 is the first one outside. The array must not grow
    // to make room, and the refusal raises one assertion.
    data.SetFieldValue(1, u"x");
    EXPECT_EQ(1, data.GetFieldValues().GetSize());
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}
