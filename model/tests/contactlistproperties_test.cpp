// The property-list forms of a contact list: the configuration round trip, what absent keys do, events
// and reminders by prefix, and the run-time state form.
#include <gtest/gtest.h>

#include <memory>

#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"
#include "model/lists/contactlistsharedstate.h"
#include "testsupport/assertcount.h"
#include "tevcmn/propertylist.h"

namespace {

// Gives the parts of the form values that differ from a new list, so a part lost on the way shows
// up in a comparison. The round trip and the absent-key test both start here, and the second
// relies on the name, the event, the causes and the subject of reminder 2.
CContactListBase FilledList()
{
    CContactListBase list(0);
    list.SetName(u"Sample");
    list.SetExternalDataType(1);
    list.SetExternalDataPath(u"/lists/a b.lst");
    list.SetDatabaseConnectionConfiguration(3);
    list.SetDoNotContactListsText(u"12:1,");
    list.SetTargetType(CContactListBase::TARGET_TASK);
    list.SetTargetId(9);
    list.SetTargetChanged(true);
    CContactListField phone;
    phone.SetName(u"Phone");
    phone.SetType(10);
    phone.SetSize(20);
    phone.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    list.SetFields({phone}, false);
    list.SetDerivationAllowed(true);
    list.SetStopDerivationCausesText(u"3,5");
    CContactListEvent event(EventCallResult);
    event.SetActionCode(u"UPDATE t");
    list.SetEvent(event);
    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->SetCallbackScript(u"x = 1");
    CShift shift(1);
    shift.SetDescription(u"Evening");
    shift.AddShiftNode(CShiftNode(4, 1080, 1320));
    CShiftArray arrShifts;
    arrShifts.Add(shift);
    pOptions->SetShifts(arrShifts);
    pOptions->SetNoFreshCallsOutsideShifts(false);
    list.SetCallbackOptions(pOptions);
    CMailingOptions mailing;
    mailing.SetSMTPServer(u"smtp");
    list.SetMailingOptions(mailing);
    CContactListMail reminder;
    reminder.SetSubject(u"Second");
    // A list starts with one empty reminder, so number 2 is appended. Numbers count from 1 here
    // but from 0 in the form, where this mail's keys begin with RM1_.
    list.SetMail(2, reminder);
    list.SetTimezoneMatchingSetIds({4, 7});
    auto pSettings = std::make_shared<CAppointmentSettings>();
    pSettings->SetCallbackType(2);
    // The arguments are days, hours, minutes and seconds: three hours, which the round trip
    // expects back as 180 whole minutes.
    pSettings->SetReleaseTime(COleDateTimeSpan(0, 3, 0, 0));
    list.SetAppointmentSettings(pSettings);
    return list;
}

// The whole lists are compared first, then single parts, so that a failure points at the part
// concerned. The key names are checked as well because a round trip alone would still pass if
// writer and reader changed a key together.
TEST(ContactListProperties, ConfigurationRoundTrip)
{
    const CContactListBase list = FilledList();
    CContactListBase read(0);
    read.FromPropertyList(list.ToPropertyList());
    EXPECT_TRUE(read.IsEqualTo(list)) << list.ToPropertyList().ToUtf8() << "\n" << read.ToPropertyList().ToUtf8();
    EXPECT_EQ(read.GetDateCreated(), list.GetDateCreated());
    EXPECT_EQ(read.GetMail(1, 2).GetSubject(), CString(u"Second"));
    EXPECT_EQ(read.GetCallbackOptions()->GetCallbackScript(), CString(u"x = 1"));
    // Asserted rather than expected, because the next line indexes the first shift.
    ASSERT_EQ(read.GetCallbackOptions()->GetShifts().GetSize(), 1);
    EXPECT_EQ(read.GetCallbackOptions()->GetShifts()[0].GetDescription(), CString(u"Evening"));
    EXPECT_FALSE(read.GetCallbackOptions()->GetNoFreshCallsOutsideShifts());
    const CPropertyList keys(list.ToPropertyList(), false);
    // The number in the prefix is the event's kind; there is no separate search for it by name.
    EXPECT_TRUE(keys.HasProperty(u"Evt1_Code"));
    EXPECT_TRUE(keys.HasProperty(u"MO_SMTPSrv"));
    EXPECT_TRUE(keys.HasProperty(u"RM1_Subj"));
    // The ids are joined by commas under exactly this key, which the absent-key test uses for
    // reading.
    EXPECT_EQ(keys.GetPropertyString(u"ExtendedTimzonesSets"), CString(u"4,7"));
    EXPECT_EQ(read.GetAppointmentSettings()->GetCallbackType(), 2);
    EXPECT_EQ(CAppointmentSettings::WholeMinutes(read.GetAppointmentSettings()->GetReleaseTime()), 180);

    // Equal settings read from the form keep the object held; changed ones replace it, never in place.
    const auto pHeld = read.GetAppointmentSettings();
    read.FromPropertyList(list.ToPropertyList());
    EXPECT_EQ(read.GetAppointmentSettings(), pHeld);
    CPropertyList changed(list.ToPropertyList(), false);
    // The settings travel as one nested property string under a single key. Default settings have
    // callback type 1 where the filled list has 2, so this form counts as changed.
    changed.SetProperty(u"APT_Set", CAppointmentSettings().GetPropertyString());
    read.FromPropertyList(changed.GetString());
    // pHeld still owns the old object, so a new one cannot reuse its address and the pointer
    // comparison is reliable.
    EXPECT_NE(read.GetAppointmentSettings(), pHeld);
    EXPECT_EQ(read.GetAppointmentSettings()->GetCallbackType(), 1);
    EXPECT_EQ(pHeld->GetCallbackType(), 2);
}

// Absent keys work in two ways: fields, delay, causes, do-not-contact lists and events are
// emptied, while the name and the texts of the mails stay as they were.
TEST(ContactListProperties, AbsentKeysEmptyOrKeep)
{
    CContactListBase list = FilledList();
    CPropertyList form;
    form.SetProperty(u"ExtendedTimzonesSets", u"4,7");
    form.SetProperty(u"Evt2_Code", u"only code");
    form.SetProperty(u"RM_Count", int32_t(3));
    // The invitation's keys are missing: each of its three texts asserts and stays.
    CScopedAssertCount asserts;
    // The assert counter stays in scope to the end of the test, since the later reads lack the
    // invitation's keys too.
    list.FromPropertyList(form.GetString());
    EXPECT_EQ(g_nAsserts, AssertsInDebug(3));
    EXPECT_EQ(list.GetName(), CString(u"Sample"));
    EXPECT_EQ(list.GetFieldCount(true), 0);
    // A missing delay becomes a valid span of zero, not a null one; the XML form differs, where an
    // empty attribute gives null.
    EXPECT_EQ(list.GetDerivationDelay().m_span, 0.0);
    EXPECT_EQ(list.GetDerivationDelay().GetStatus(), COleDateTimeSpan::valid);
    EXPECT_TRUE(list.GetDoNotContactListMap().empty());
    EXPECT_TRUE(list.GetStopDerivationCauses().empty());
    EXPECT_EQ(list.GetTimezoneMatchingSetIds(), (std::vector<LONG>{4, 7}));
    // FilledList set this slot, but the form has no Evt1_ key, so reading clears it.
    EXPECT_EQ(list.GetEvent(EventCallResult), nullptr);
    // One key with the prefix is enough to create the event, and its type comes from the number in
    // the prefix.
    ASSERT_NE(list.GetEvent(2), nullptr);
    EXPECT_EQ(list.GetEvent(2)->GetEventType(), 2);
    EXPECT_EQ(list.GetEvent(2)->GetActionCode(), CString(u"only code"));
    // The stated count of 3 extends the two reminders held by one. Reminder 2 keeps its subject
    // because the form has no key for it.
    EXPECT_EQ(list.GetMailCount(), 3);
    EXPECT_EQ(list.GetMail(1, 2).GetSubject(), CString(u"Second"));

    CPropertyList none;
    // A stated count of zero removes the reminders, unlike missing keys of a single reminder,
    // which leave it alone.
    none.SetProperty(u"RM_Count", int32_t(0));
    list.FromPropertyList(none.GetString());
    EXPECT_EQ(list.GetMailCount(), 0);
    // A stated count beyond the form's keys makes no more mails than the form could carry.
    CPropertyList huge;
    // The form holds a single key, so at most one mail may result; taking the count at its word
    // would build two billion.
    huge.SetProperty(u"RM_Count", int32_t(2000000000));
    list.FromPropertyList(huge.GetString());
    EXPECT_LE(list.GetMailCount(), 1);
}

// Counts how often the base class reports a change of state, by overriding its protected hook.
class CNotifyingList : public CContactListBase {
public:
    using CContactListBase::CContactListBase;
    // Mutable because the hook is const and still has to count.
    mutable int m_nNotified = 0;

protected:
    void NotifyStateChanged() const override { ++m_nNotified; }
};

TEST(ContactListProperties, StateForm)
{
    CNotifyingList unstored(0);
    const CPropertyList empty(unstored.StateToPropertyList(), false);
    // The fallback values differ from the expected ones (0 against -1, and -1 against 0 below), so
    // a missing key fails the test instead of passing through its default.
    EXPECT_EQ(empty.GetPropertyLong(u"TelState", 0), -1);
    EXPECT_EQ(empty.GetPropertyLong(u"MailStateNr", 0), -1);
    EXPECT_EQ(empty.GetPropertyLong(u"AvTel", -1), 0);
    EXPECT_FALSE(empty.HasProperty(u"Idle"));
    EXPECT_TRUE(empty.HasProperty(u"Schedules"));
    // Even an empty form, read by a list without a state object, notifies exactly once.
    unstored.StateFromPropertyList(CString());
    EXPECT_EQ(unstored.m_nNotified, 1);

    CNotifyingList list(5);
    // A CContactList with an id brings its own state; a list built on the base class has to be
    // given one before state can be set.
    list.SetObjectState(std::make_shared<CContactListSharedState>(5));
    list.SetMailingState(3, 2);
    list.SetMailingPaused(true);
    list.SetMailingQueued(true);
    list.SetAvailableContacts(40, CContactListSharedState::CHANNEL_WEB);
    const CString strState = list.StateToPropertyList();
    EXPECT_TRUE(CPropertyList(strState, false).HasProperty(u"Paused"));

    CNotifyingList other(6);
    other.SetObjectState(std::make_shared<CContactListSharedState>(6));
    other.SetMailingQueued(true);
    other.StateFromPropertyList(strState);
    EXPECT_EQ(other.GetMailingState(), 3);
    EXPECT_EQ(other.GetMailingStateMailNumber(), 2);
    EXPECT_TRUE(other.IsMailingPaused());
    EXPECT_TRUE(other.IsIdle());  // a new state is idle: the flag is written and read back
    EXPECT_EQ(other.GetAvailableContacts(CContactListSharedState::CHANNEL_WEB), 40u);
    CPropertyList rebuilt;
    rebuilt.SetProperty(u"MailState", int32_t(1));
    // Queued was true until now. A form without the flag's key reads as false, so flags not
    // mentioned are cleared rather than kept.
    other.StateFromPropertyList(rebuilt.GetString());
    EXPECT_FALSE(other.IsMailingQueued());
}

}  // namespace

namespace {

TEST(ContactListStatus, TelephonyAndMailingTexts)
{
    CNotifyingList list(5);
    list.SetObjectState(std::make_shared<CContactListSharedState>(5));
    list.SetTelephonyState(2);
    list.SetIdle(true);
    CString strRunning;
    // The idle flag adds the second text in brackets. Both temporaries live until the end of the
    // statement, so the pointers passed to Format stay valid.
    strRunning.Format(u"%s (%s)", LoadStringText(61245).GetString(), LoadStringText(63996).GetString());
    EXPECT_EQ(list.GetTelephonyStatusText(), strRunning);
    // Running telephony leaves the mailing text alone; each channel has its own status.
    EXPECT_EQ(list.GetMailingStatusText(), LoadStringText(61244));
    list.SetMailingState(3, 2);
    CString strReminder;
    strReminder.Format(LoadStringText(62952).GetString(), 2);
    EXPECT_EQ(list.GetMailingStatusText(), strReminder);
    // The mailing state is still 3, yet the queued text wins; loading, set next, wins over both
    // and over the telephony state too.
    list.SetMailingQueued(true);
    EXPECT_EQ(list.GetMailingStatusText(), LoadStringText(62918));
    list.SetLoading(true);
    EXPECT_EQ(list.GetTelephonyStatusText(), LoadStringText(62859));
    EXPECT_EQ(list.GetMailingStatusText(), LoadStringText(62859));

    CNotifyingList dnc(0);
    dnc.SetDoNotContactList(true);
    EXPECT_EQ(dnc.GetTelephonyStatusText(), LoadStringText(61327));
    EXPECT_EQ(dnc.GetMailingStatusText(), LoadStringText(61327));
    CString strError(u"untouched");
    // The refusal leaves the error text as it was, so a caller cannot count on a message whenever
    // the result is false.
    EXPECT_FALSE(dnc.CanBeUsedByTask(3, &strError));
    EXPECT_EQ(strError, CString(u"untouched"));
    CNotifyingList unstored(0);
    EXPECT_EQ(unstored.GetTelephonyStatusText(), LoadStringText(62877));

    CString strTimeout;
    strTimeout.Format(LoadStringText(63284).GetString(), u"timeout");
    // The given error text is worked into the message for -2, while -1 yields a fixed text and 0
    // yields nothing even when a text is passed.
    EXPECT_EQ(CContactListBase::GetExternalCountErrorText(-2, u"timeout"), strTimeout);
    EXPECT_EQ(CContactListBase::GetExternalCountErrorText(-1, CString()), LoadStringText(61217));
    EXPECT_TRUE(CContactListBase::GetExternalCountErrorText(0, u"x").IsEmpty());
}

TEST(ContactListStatus, EventSlotsCreateReplaceAndOverwrite)
{
    CContactListBase list(0);
    auto pFirst = list.CreateEvent(EventContactResult);
    ASSERT_NE(pFirst, nullptr);
    CContactListEvent values(EventContactResult);
    values.SetActionCode(u"new code");
    // SetEvent copies the values into the object already in the slot, whereas CreateEvent below
    // puts a fresh, empty object there and leaves the old one to its holders.
    list.SetEvent(values);
    EXPECT_EQ(pFirst->GetActionCode(), CString(u"new code"));  // holders of the pointer see the values
    auto pSecond = list.CreateEvent(EventContactResult);
    EXPECT_NE(pSecond, pFirst);
    EXPECT_TRUE(pSecond->GetActionCode().IsEmpty());
    // Kinds run up to 9, so 10 is the first one refused, with a null result.
    EXPECT_EQ(list.CreateEvent(10), nullptr);
    list.RemoveEvent(EventContactResult);
    EXPECT_EQ(list.GetEvent(EventContactResult), nullptr);
}

}  // namespace
