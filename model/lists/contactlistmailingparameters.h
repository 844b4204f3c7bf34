// The parameters of one mailing run of a contact list: which mail, how many, how long a contact must have
// waited since its previous mail, and which telephony contacts are included. A list's e-mail job keeps
// one; the same call-result pair text serves the contact-mode switch job.
#pragma once

#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CPropertyList;

// Pairs of call result and sub-result (16-bit each), ordered by result, then sub-result.
using CCallResultPairs = std::set<std::pair<SHORT, SHORT>>;

// Splits the text at chSep and each piece at ":", and calls fn(first, second) for every piece that is
// exactly two numbers; any other piece is skipped.
void ReadNumberPairs(const CString& strText, TCHAR chSep, const std::function<void(LONG, LONG)>& fn);

// Replaces the vector by the numbers of the text, split at chSep (pieces that are no number skipped).
void ReadNumberList(const CString& strText, TCHAR chSep, std::vector<LONG>& vecNumbers);

// "%ld:%ld;" per pair, in set order; an empty set gives an empty text.
CString CallResultPairsToText(const CCallResultPairs& pairs);
// Empties the set, splits the text at ";" and each piece at ":", and keeps the pieces that are exactly two
// numbers (each cut to 16 bits); any other piece is skipped.
void CallResultPairsFromText(const CString& strText, CCallResultPairs& pairs);

namespace propertyfields {
struct SField;
}

class CContactListMailingParameters {
public:
    enum : LONG { MAILTYPE_NONE = -2, MAILTYPE_INVITATION = 0, MAILTYPE_REMINDER = 1 };

    CContactListMailingParameters() { m_odtsTimeSinceLastReminder.SetStatus(COleDateTimeSpan::null); }

    bool IsEqual(const CContactListMailingParameters& other) const;

    CString GetFilterResultsText() const { return CallResultPairsToText(m_filterResults); }
    void SetFromFilterResultsText(const CString& strText) { CallResultPairsFromText(strText, m_filterResults); }

    // The six keys "Type", "MailNumber", "TimeSinceLastReminder" (days), "NumberOfMails",
    // "IncludeTelephonyContacts" and "IncludeTelephonyContactsFilterResults" (the pair text). Reading makes
    // the span valid and empties the set when its key is missing.
    void ToPropertyList(CPropertyList& list) const;
    void FromPropertyList(const CPropertyList& list);
    CString GetPropertyListString() const;
    void SetFromPropertyListString(const CString& strText);

    // Whole minutes of TimeSinceLastReminder (half a second away from zero, then truncated).
    LONG GetTimeSinceLastReminderMinutes() const;
    void SetTimeSinceLastReminderMinutes(LONG nMinutes);

    LONG m_nType = MAILTYPE_NONE;
    LONG m_nMailNumber = 0;  // 1-based number of the reminder
    COleDateTimeSpan m_odtsTimeSinceLastReminder;
    LONG m_nNumberOfMails = 0;
    bool m_bIncludeTelephonyContacts = false;
    CCallResultPairs m_filterResults;

private:
    static const propertyfields::SField s_arrPropertyFields[];
};
