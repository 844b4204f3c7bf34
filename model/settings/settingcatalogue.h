// The catalogues of the three setting kinds: for every id a kind knows, its name, type, default,
// limits, choices and flags. Each catalogue is one constant table; the kinds' ApplyCatalogue, the
// creation of every general setting and the tests all read the same rows.
//
// Names are levels separated by '|' (groups, then the setting); a level may start with an order prefix
// up to its first '~' that sorts it and is never shown.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

namespace settingcatalogue {

enum : UINT {
    F_VISIBLE = 0x01,             // shown in the server's settings editor
    F_CLIENT = 0x02,              // supervisor and API clients may read and change it
    F_RESTART = 0x04,             // a change takes effect after a restart
    F_DELETED = 0x08,             // retired: the object comes out marked deleted
    F_SECRET = 0x10,              // a password: never shown in clear text
    F_ENCRYPTED_SUFFIX = 0x20,    // the name is the text followed by " (Encrypted)"
};

struct SChoice {
    LONG nValue;
    UINT nTextId;  // label
};

struct SGeneralEntry {
    LONG nId;
    UINT nTextId;           // string-table id of the name; 0 for a fixed, untranslated name
    LPCTSTR pszText;        // the name text; a format with one number when nNameNumber is not 0
    LONG nNameNumber;
    LONG nType;             // ESettingType
    LONG nDefault;          // booleans, integers, choices; times of day: seconds after midnight;
                            // date-times: -1 for the null date-time
    LONG nMin;
    LONG nMax;
    LPCTSTR pszDefault;     // texts (null: empty)
    UINT nFlags;
    const SChoice* pChoices;
    int nChoices;
};

// Per-user preferences and telephony-server settings: fixed names, no levels, no choices.
struct SSmallEntry {
    LONG nId;
    LPCTSTR pszName;
    LONG nType;     // boolean or integer
    LONG nDefault;
    LONG nMax;      // integers only; the minimum stays 0
};

// The rows in id order; nCount receives their number.
const SGeneralEntry* GetGeneralEntries(int& nCount);
const SSmallEntry* GetAgentEntries(int& nCount);
const SSmallEntry* GetVocatraEntries(int& nCount);

// The row of an id, or null when the catalogue does not know it.
const SGeneralEntry* FindGeneral(LONG nId);
const SSmallEntry* FindAgent(LONG nId);
const SSmallEntry* FindVocatra(LONG nId);

// The name a row gives its setting.
CString GetName(const SGeneralEntry& entry);
// The default date-time of a date-time or time-of-day row.
COleDateTime GetDefaultDateTime(const SGeneralEntry& entry);

// The first row whose name has the string-table id nTextId, or null (the string table's fallback; none for 0).
const SGeneralEntry* FindGeneralByTextId(UINT nTextId);

// Highest id the creation of every general setting looks at.
constexpr LONG MAX_GENERAL_ID = 1000;

}  // namespace settingcatalogue
