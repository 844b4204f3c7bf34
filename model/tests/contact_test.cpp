// The contact in memory: its defaults, copies, field values with their texts and numbers, the time-zone
// field, its state and mode names, the next-call order and the targets the telephony lines carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "platform/timeutil.h"
#include "tevcmn/timetools.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// Pins the defaults that other code tests against: -1 or null mostly means not set, while 0 is
// used for ids, states and results.
TEST(Contact, NewContactHasNoAppointmentTargetOrCall)
{
    CContact contact;
    EXPECT_EQ(contact.GetId(), 0);
    EXPECT_EQ(contact.GetListId(), 0);
    EXPECT_EQ(contact.GetFieldCount(), 0);
    // Index 0 is a real field, so a role that has no field must be -1.
    for (INT_PTR n : {contact.GetExternalUniqueIdFieldIndex(), contact.GetPhoneFieldIndex(), contact.GetEmailFieldIndex(),
                      contact.GetCliFieldIndex(), contact.GetTimeZoneFieldIndex()})
        EXPECT_EQ(n, -1);
    EXPECT_EQ(contact.GetTimeZoneFieldType(), VT_EMPTY);
    EXPECT_EQ(contact.GetAppointmentImportance(), -1);
    EXPECT_FALSE(contact.HasAppointment());
    EXPECT_EQ(contact.GetTargetType(), CContactBase::TARGET_NONE);
    // Task and project ids are answers about the target: with no target, both report -1.
    EXPECT_EQ(contact.GetTaskId(), -1);
    EXPECT_EQ(contact.GetProjectId(), -1);
    EXPECT_EQ(contact.GetLastTelephonyShiftPercentage(), -1);
    EXPECT_EQ(contact.GetSurveyInterviewState(), -1);
    EXPECT_EQ(contact.GetPriority(), 0);
    EXPECT_EQ(contact.GetState(), 0);
    EXPECT_EQ(contact.GetMode(), 0);
    EXPECT_EQ(contact.GetLastTelephonyResult(), 0);
    EXPECT_EQ(contact.GetLastTelephonySubResult(), 0);
    EXPECT_EQ(contact.GetLastWebResult(), 0);
    EXPECT_FALSE(contact.IsWrittenAfterConnectionLost());
    for (const COleDateTime* p : {&contact.GetAppointmentTime(), &contact.GetRecoverTime(), &contact.GetTimeTelephonyAvailable()})
        EXPECT_EQ(p->GetStatus(), COleDateTime::null);
    EXPECT_EQ(contact.GetCallbackSuspended().GetStatus(), COleDateTimeSpan::null);
    // The last responses are the valid zero date, not null.
    for (const COleDateTime* p : {&contact.GetLastTelephonyResponse(), &contact.GetLastWebResponse()}) {
        // A valid status with the value 0.0 is midnight of 30 December 1899, so a null check does
        // not reveal that no response has come in yet.
        EXPECT_EQ(p->GetStatus(), COleDateTime::valid);
        EXPECT_EQ(p->m_dt, 0.0);
    }
    EXPECT_FALSE(contact.GetQuotaCategory().HasValue());
    EXPECT_FALSE(contact.GetSkillCategory().HasValue());
}

TEST(Contact, CopiesTakeEverythingButTheReferencesAndTheValuesOnlyWhenAsked)
{
    // The smart pointer holds the one reference, which gives the count of 1 checked below and
    // makes a wrongly copied count visible.
    CSmartPtr<CContact> pSource(new CContact);
    pSource->SetId(9);
    pSource->SetListId(4);
    pSource->SetFieldValue(0, _variant_t(u"Ann"));
    pSource->SetFieldValue(1, _variant_t(static_cast<LONG>(42)));
    pSource->SetCliFieldIndex(0);
    // Importance and message are all that is set for the appointment; no time is given, yet the
    // copies report one.
    pSource->SetAppointmentImportance(2);
    pSource->SetAppointmentMessage(u"call back");
    pSource->SetState(5);
    pSource->SetWrittenAfterConnectionLost(true);
    pSource->SetAgentId(12);
    CContactCategory category;
    const BYTE bytes[] = {1, 2};
    category.SetBytes(bytes, 2);
    pSource->SetQuotaCategory(category);
    ASSERT_EQ(pSource->GetRefCount(), 1);

    // The second argument decides whether field values are copied; everything else is taken over
    // in both cases.
    const CContact full(*pSource, true);
    const CContact bare(*pSource, false);
    for (const CContact* p : {&full, &bare}) {
        // A copy starts with its own count of 0, since no smart pointer refers to it. Taking over
        // the source's 1 would count a reference that nobody holds.
        EXPECT_EQ(p->GetRefCount(), 0);
        EXPECT_EQ(p->GetId(), 9);
        EXPECT_EQ(p->GetCliFieldIndex(), 0);
        EXPECT_TRUE(p->HasAppointment());
        EXPECT_EQ(p->GetAppointmentMessage(), CString(u"call back"));
        EXPECT_EQ(p->GetState(), 5);
        EXPECT_TRUE(p->IsWrittenAfterConnectionLost());
        EXPECT_EQ(p->GetAgentId(), 12);
        EXPECT_TRUE(p->GetQuotaCategory() == pSource->GetQuotaCategory());
    }
    EXPECT_EQ(full.GetFieldCount(), 2);
    EXPECT_EQ(full.GetFieldValueText(1, false), CString(u"42"));
    EXPECT_EQ(bare.GetFieldCount(), 0);
    EXPECT_EQ(bare.GetFieldValueText(0, false), CString());
    // The CLI index 0 was copied but the value behind it was not, so the role text is empty
    // instead of an error.
    EXPECT_EQ(bare.GetCliText(), CString());

    // Assignment replaces the values; assigning a contact to itself changes nothing.
    CContact target;
    // Index 5 makes the target six fields long; the count of 2 after the assignment shows that old
    // values are dropped and not merged.
    target.SetFieldValue(5, _variant_t(u"old"));
    target = *pSource;
    EXPECT_EQ(target.GetFieldCount(), 2);
    EXPECT_EQ(target.GetFieldValueText(0, false), CString(u"Ann"));
    // Assigning through this reference makes source and target the same object, where clearing the
    // values before copying would lose them.
    CContact& same = target;
    target = same;
    EXPECT_EQ(target.GetFieldCount(), 2);
    EXPECT_EQ(pSource->GetRefCount(), 1);
}

TEST(Contact, FieldValuesGrowAndANegativeIndexIsLoggedWithTheStack)
{
    // Must exist before the calls it is to record; its lines are counted at the end.
    CMemoryAppLog log;
    CContact contact;
    contact.SetFieldValue(0, _variant_t(u"a"));
    contact.SetFieldValue(1, _variant_t(u"b"));
    // Writing to index 5 with two fields present extends the list to six, and the skipped fields 2
    // to 4 become VT_EMPTY.
    contact.SetFieldValue(5, _variant_t(static_cast<SHORT>(3)));
    ASSERT_EQ(contact.GetFieldCount(), 6);
    for (INT_PTR i = 2; i < 5; ++i) EXPECT_EQ(contact.GetFieldValue(i).vt, VT_EMPTY) << i;
    // Reading outside the range, at either end, gives an empty value and does not extend the list.
    EXPECT_EQ(contact.GetFieldValue(6).vt, VT_EMPTY);
    EXPECT_EQ(contact.GetFieldValue(-1).vt, VT_EMPTY);

    contact.SetFieldValue(-1, _variant_t(u"x"));
    EXPECT_EQ(contact.GetFieldCount(), 6);
    const auto lines = log.Lines();
    // Exactly one line means that only the write with index -1 was logged; the read with -1 above
    // stayed silent.
    ASSERT_EQ(lines.size(), 1u);
    const CString& strLine = lines[0].second;
    // A position of 0 requires the line to begin with this text; the thread number that follows
    // varies and is left open.
    EXPECT_EQ(strLine.Find(u"CContactBase::SetFieldValue - Invalid field index\nStack Trace (current thread - "), 0)
        << strLine.ToUtf8();
    EXPECT_GE(strLine.Find(u"Thread ID "), 0);
    EXPECT_GE(strLine.Find(u"):\n\t"), 0) << "frames follow, each behind a tab";
}

TEST(Contact, FieldValuesAsTextsAndNumbers)
{
    CContact contact;
    // Each row gives a value, its plain text, its display text and its number. Display differs for
    // empty, null and boolean values only. The number is 0 for texts and dates, and also for a
    // 64-bit integer, whose text is still 5.
    const struct {
        _variant_t value;
        const char16_t* pszPlain;
        const char16_t* pszDisplay;
        double dNumber;
    } s_cases[] = {
        {_variant_t(), u"", u"(empty)", 0},
        {_variant_t::Null(), u"", u"(null)", 0},
        {_variant_t(u"0441 234"), u"0441 234", u"0441 234", 0},
        {_variant_t(static_cast<SHORT>(-3)), u"-3", u"-3", -3},
        {_variant_t(static_cast<LONG>(70000)), u"70000", u"70000", 70000},
        {_variant_t(1.5f), u"1.5", u"1.5", 1.5},
        {_variant_t(2.25), u"2.25", u"2.25", 2.25},
        {_variant_t(true), u"1", u"True", 1},
        {_variant_t(false), u"0", u"False", 0},
        {_variant_t(static_cast<int64_t>(5)), u"5", u"5", 0},
        {_variant_t(COleDateTime(2024, 7, 1, 8, 30, 0)), u"2024-07-01 08:30:00", u"2024-07-01 08:30:00", 0},
    };
    // Rows are stored at indices 0 to 10 first and read back in a second pass with the same
    // counter.
    INT_PTR n = 0;
    for (const auto& c : s_cases) contact.SetFieldValue(n++, c.value);
    n = 0;
    for (const auto& c : s_cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(contact.GetFieldValueText(n, false), CString(c.pszPlain));
        EXPECT_EQ(contact.GetFieldValueText(n, true), CString(c.pszDisplay));
        EXPECT_EQ(contact.GetFieldValueAsNumber(n), c.dNumber);
        ++n;
    }
    // The counter is now 11, one past the last field. A field that does not exist gives an empty
    // text, even for display, where an existing empty one gives (empty).
    EXPECT_EQ(contact.GetFieldValueText(n, true), CString());
    EXPECT_EQ(contact.GetFieldValueText(-1, true), CString());
    EXPECT_EQ(contact.GetFieldValueAsNumber(-1), 0);
}

TEST(Contact, TimeZoneIsWrittenToTheFieldInItsType)
{
    const LONG nBerlin = CTimeTools::FindTimeZone(u"Europe/Berlin");
    // Stops the test if the zone is not found, since the expectations below would then say
    // nothing.
    ASSERT_GT(nBerlin, 0);
    CContact contact;
    contact.SetFieldValue(0, _variant_t(u"Ann"));
    // Without a time-zone field only the id changes.
    contact.SetTimeZoneId(nBerlin, true);
    EXPECT_EQ(contact.GetTimeZoneId(), nBerlin);
    EXPECT_EQ(contact.GetFieldCount(), 1);

    // The contact has one field so far, so writing the zone to index 2 also extends the list.
    contact.SetTimeZoneFieldIndex(2, VT_BSTR);
    contact.SetTimeZoneId(nBerlin, true);
    EXPECT_EQ(contact.GetFieldValueText(2, false), CString(u"Europe/Berlin"));
    // An invalid zone empties the field, so the old name does not remain beside an id that no
    // longer matches it.
    contact.SetTimeZoneId(CTimeTools::invalid_tz, true);
    EXPECT_EQ(contact.GetFieldValue(2).vt, VT_EMPTY);
    EXPECT_EQ(contact.GetTimeZoneId(), CTimeTools::invalid_tz);
    // Without the write flag the field stays.
    contact.SetFieldValue(2, _variant_t(u"kept"));
    contact.SetTimeZoneId(nBerlin);
    EXPECT_EQ(contact.GetFieldValueText(2, false), CString(u"kept"));

    // A text field receives the zone's name, a numeric one a number, 345 for this zone, stored in
    // exactly the variant type given for the field.
    const struct {
        VARTYPE vt;
        const char16_t* pszText;
    } s_types[] = {{VT_I2, u"345"}, {VT_I4, u"345"}, {VT_R8, u"345"}, {VT_I8, u"345"}, {VT_DECIMAL, u"345"}};
    for (const auto& t : s_types) {
        SCOPED_TRACE(t.vt);
        contact.SetTimeZoneFieldIndex(2, t.vt);
        contact.SetTimeZoneId(nBerlin, true);
        EXPECT_EQ(contact.GetFieldValue(2).vt, t.vt);
        EXPECT_EQ(contact.GetFieldValueText(2, false), CString(t.pszText));
    }
}

TEST(Contact, CurrentUtcOffsetFollowsTheContactsZoneNotTheServers)
{
    // New York is 300 or 240 minutes behind UTC, so using the server's zone by mistake could not
    // produce the expected 60 or 120.
    CScopedTimeZone server("America/New_York");
    CContact contact;
    contact.SetTimeZoneId(CTimeTools::FindTimeZone(u"Europe/Berlin"));
    {
        // The block ends this clock before the summer one is set up. The zone id stays the same,
        // so the change from 60 to 120 comes from daylight saving alone.
        CTestClock winter(2024, 1, 15, 12, 0, 0);
        EXPECT_EQ(contact.GetCurrentUTCOffset(), 60);
    }
    {
        CTestClock summer(2024, 7, 15, 12, 0, 0);
        EXPECT_EQ(contact.GetCurrentUTCOffset(), 120);
    }
    // No zone: the offset the list gave.
    CContact none;
    // With no zone to calculate from, the stored offset in minutes is returned unchanged.
    none.SetCurrentUTCOffset(-300);
    EXPECT_EQ(none.GetCurrentUTCOffset(), -300);
}

TEST(Contact, TargetsAndTheCliRoleText)
{
    CContact contact;
    contact.SetTarget(CContactBase::TARGET_PROJECT, 44);
    EXPECT_EQ(contact.GetProjectId(), 44);
    EXPECT_EQ(contact.GetTaskId(), -1);
    // There is one target at a time: setting the task replaces project 44, so the project id goes
    // back to -1.
    contact.SetTaskId(7);
    EXPECT_EQ(contact.GetProjectId(), -1);
    EXPECT_EQ(contact.GetTaskId(), 7);
    contact.SetTarget(5, 8);  // another kind of target is kept as it is
    EXPECT_EQ(contact.GetTargetType(), 5);
    EXPECT_EQ(contact.GetTargetId(), 8);
    EXPECT_EQ(contact.GetTaskId(), -1);

    // The value alone does not make field 3 the CLI; the text stays empty until the index is set,
    // and then the number is given as text.
    contact.SetFieldValue(3, _variant_t(static_cast<LONG>(41441234)));
    EXPECT_EQ(contact.GetCliText(), CString());
    contact.SetCliFieldIndex(3);
    EXPECT_EQ(contact.GetCliText(), CString(u"41441234"));
}

TEST(Contact, StateAndModeNames)
{
    // Position in this array is the state number, 0 to 6, so the order must match the states.
    const UINT s_stateIds[] = {63787, 61345, 61347, 63788, 63951, 64282, 62807};
    for (LONG n = 0; n < 7; ++n) {
        EXPECT_EQ(CContactBase::GetStateName(n), LoadStringText(s_stateIds[n])) << n;
        // Without this check, a string missing from the table could give empty text on both sides
        // and the comparison above would still pass.
        EXPECT_FALSE(CContactBase::GetStateName(n).IsEmpty()) << n;
    }
    EXPECT_EQ(CContactBase::GetStateName(7), LoadStringText(IDS_UNKNOWN));
    EXPECT_EQ(CContactBase::GetStateName(-1), LoadStringText(IDS_UNKNOWN));
    EXPECT_EQ(CContactBase::GetModeName(1), LoadStringText(62739));
    EXPECT_EQ(CContactBase::GetModeName(2), LoadStringText(63844));
    EXPECT_EQ(CContactBase::GetModeName(4), LoadStringText(63845));
    // Mode 3 has no name of its own and falls back to that of mode 0, unlike an unknown state,
    // which gets the text for unknown.
    EXPECT_EQ(CContactBase::GetModeName(3), CContactBase::GetModeName(0));
    EXPECT_EQ(CContactBase::GetModeName(0), LoadStringText(63843));
}

TEST(Contact, NextCallOrderIsTimeThenPriority)
{
    // A negative hour leaves the time unset, and thus null, for the cases where priority has to
    // decide.
    auto make = [](int nHour, double dPriority) {
        CSmartPtr<CContact> p(new CContact);
        if (nHour >= 0) p->SetTimeTelephonyAvailable(COleDateTime(2024, 3, 1, nHour, 0, 0));
        p->SetPriority(dPriority);
        return p;
    };
    // The input is in reverse of the expected order: sorting should give 10 h with 20, 10 h with
    // 50, then 11 h with 1.
    std::vector<CSmartPtr<CContact>> arr = {make(11, 1), make(10, 50), make(10, 20)};
    std::stable_sort(arr.begin(), arr.end(), [](const CSmartPtr<CContact>& a, const CSmartPtr<CContact>& b) {
        // The comparison returns -1, 0 or 1, while the sort needs a plain less-than; equal
        // contacts keep their order because the sort is stable.
        return CContactBase::CompareForNextCall(a, b) < 0;
    });
    // The earlier time wins although its priority number is higher, 50 against 1; priority counts
    // only when the times are equal or cannot be compared.
    EXPECT_EQ(CContactBase::CompareForNextCall(make(10, 50), make(11, 1)), -1);
    EXPECT_EQ(CContactBase::CompareForNextCall(make(11, 1), make(10, 50)), 1);
    EXPECT_EQ(CContactBase::CompareForNextCall(make(10, 3), make(10, 3)), 0);
    // A null time decides nothing: the priorities do.
    EXPECT_EQ(CContactBase::CompareForNextCall(make(-1, 5), make(10, 50)), -1);
    EXPECT_EQ(CContactBase::CompareForNextCall(make(-1, 60), make(10, 50)), 1);
    // Both contacts are due at 10 h, so the lower priority number comes first.
    EXPECT_EQ(arr[0]->GetPriority(), 20);
    EXPECT_EQ(arr[1]->GetPriority(), 50);
}

}  // namespace
