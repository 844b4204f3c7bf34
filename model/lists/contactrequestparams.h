// The request of a next contact across contact lists, the running state of a batch of such requests (a
// simulation of next calls picks several in a row), and the selection's result codes.
#pragma once

#include <map>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

struct CContactRequestParams {
    static constexpr LONG CHANNEL_TELEPHONY = 1;
    static constexpr LONG CHANNEL_WEB = 2;
    // What the request thread records for a delivered contact.
    static constexpr LONG RESERVE_NONE = 0;
    static constexpr LONG RESERVE_SELECTING = 1;
    static constexpr LONG RESERVE_BROADCAST = 2;

    LONG nChannel = 0;
    // Web only: the mail number is passed on when the flag is not 0, else 0.
    LONG nMailNumberFlag = -2;
    LONG nMailNumber = 0;
    COleDateTimeSpan odtsReminderDelay;
    bool bIncludeTelephonyContacts = false;
    CString strTelephonyResultCodes;
    LONG nAgentId = 0;
    LONG nReservationKind = RESERVE_NONE;
    // Copied into the contact a telephony request fills.
    LONG nCallId = -1;
    COleDateTime odtRequestTime;

    CContactRequestParams() { odtRequestTime.SetStatus(COleDateTime::null); }
};

// What the earlier picks of a batch hold back: per list, the contacts picked per quota category and the
// picked contact ids, which the list's request thread skips.
struct CContactRequestBatch {
    std::map<LONG, std::map<CContactCategory, LONG>> mapCategoryCounts;
    std::map<LONG, std::vector<LONG>> mapExcludedContacts;
    LONG nCount = 0;
};

// Results of the selection: 0 a contact was found, negative the runtime's own failures, positive the
// quota's answers and over-quota contacts.
enum : int {
    SELECT_FOUND = 0,
    SELECT_NO_LIST = 1,
    SELECT_OVER_QUOTA = 2,
    SELECT_NO_EMPTY_CATEGORY = 3,
    SELECT_NO_CATEGORY = 104,
    SELECT_DYNAMIC_FIELDS_FAILED = -1,
    SELECT_INVALID_TASK = -2,
    SELECT_PROJECT_NOT_TELEPHONY = -3,
    SELECT_CONTACT_CHANGED = -4,
    SELECT_NONE = -5,
    SELECT_LOCK_FAILED = -6,
    SELECT_NO_SKILLS = -7,
    SELECT_TIMEOUT = -8,
    SELECT_SURVEY_NOT_READY = -9,
};
