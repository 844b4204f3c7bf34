// CTimeTools: current UTC time, date-time texts and conversions between UTC and the server's local time
// (the system time-zone database, TZ as usual). Times are UTC unless a name says local.
//
// Conversions keep the status of their argument: a null or invalid date-time comes back as it went in.
#pragma once

#include <ctime>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/timeutil.h"
#include "platform/types.h"

class CTimeTools {
public:
    // Format codes; 2 and 4 combine.
    enum EDateFormat : DWORD {
        df_date = 0x02,      // "YYYY-MM-DD"
        df_time = 0x04,      // "HH:MM:SS"
        df_default = 0x06,   // "YYYY-MM-DD HH:MM:SS"
        df_transfer = 0x10,  // "YYYY-MM-DDTHH:MM:SS.mmm": dates sent as texts; 23 characters, no blank
        df_log = df_default,  // times named inside log lines, in the form of the lines' own stamps
    };

    // Time-zone ids are stored in databases: id n is the nth name of tzids.inc, a fixed list of the
    // system database's zone names. Ids below 1 name no zone.
    static constexpr int invalid_tz = -1;

    // The id of a zone name or of another name of it ("US/Eastern"), in any letter case; invalid_tz for
    // an unknown name.
    static int FindTimeZone(LPCTSTR pszName);
    // The zone name of an id; empty when the id names no zone.
    static CString GetTimeZoneName(int nId);
    // The flag is accepted for the callers that pass it; it changes nothing.
    static bool IsValidTimeZone(int nId, int nFlag = 0);
    // The id of the server's zone (TZ, else /etc/localtime); invalid_tz when it is not a named zone.
    static int GetCurrentTz();

    // The process's time-synchronisation data, one text without blanks: the signed number of
    // milliseconds by which the reference clock (the telephony server's) is ahead of this machine's,
    // "0" until data arrives. SetSyncData adopts a text of that form and refuses any other; it does
    // not change what the clock functions below return.
    static CString GetSyncData();
    static bool SetSyncData(LPCTSTR pszData);

    // Whole seconds, as a SYSTEMTIME conversion gives them.
    static COleDateTime GetCurrentTimeUTC();
    // With milliseconds.
    static SYSTEMTIME GetCurrentSystemTimeUTC();

    // A null or invalid date-time gives an empty text. Milliseconds only in df_transfer, rounded to the
    // nearest millisecond; the other forms round to the nearest second as COleDateTime does.
    static CString Format(const COleDateTime& odt, DWORD dwFormat = df_default);
    // The df_transfer text appended to str; false (nothing appended) for a null or invalid date-time.
    static bool AppendTransferText(std::u16string& str, const COleDateTime& odt);

    static COleDateTime DateTimeUTCToLocal(const COleDateTime& odtUTC);
    // A local time that is skipped or repeated when the clocks change is resolved by the system's mktime.
    static COleDateTime DateTimeLocalToUTC(const COleDateTime& odtLocal);
    // The server's own zone is the system's: the same conversion.
    static COleDateTime DateTimeLocalToUTC_system(const COleDateTime& odtLocal) { return DateTimeLocalToUTC(odtLocal); }
    // The local time of someone whose offset from UTC is nOffsetMinutes (east positive), the unit in which
    // messages carry their sender's offset.
    static COleDateTime DateTimeUTCToLocal_offset(const COleDateTime& odtUTC, LONG nOffsetMinutes);
    // The server's offset from UTC now, in minutes, east positive.
    static LONG GetCurrentUTCOffsetLocal_system();

    // Conversions in any zone of the id list, from the system time-zone database (TZDIR, else
    // /usr/share/zoneinfo). A local time that the clocks skip is read with the offset in force before
    // the change, so it lands after the change, moved on by the gap; a local time that occurs twice
    // takes its first occurrence. False, out unchanged, for an id that names no zone, a zone the
    // database lacks, or a null or invalid date-time.
    static bool DateTimeUTCToZone(const COleDateTime& odtUTC, int nTzId, COleDateTime& odtLocal);
    static bool DateTimeZoneToUTC(const COleDateTime& odtLocal, int nTzId, COleDateTime& odtUTC);
    // The zone's offset from UTC in seconds at a UTC instant (east positive).
    static bool GetZoneOffset(int nTzId, std::time_t tUTC, int& nOffsetSeconds);

    // The null date-time (status null), the "no time" of columns and contacts.
    static const COleDateTime m_odtNull;

    // A stretch of local time with one offset from UTC of the server's zone (local = UTC + offset).
    struct TIME_OFFSET_RANGE {
        COleDateTime odtStart;  // local, inclusive
        COleDateTime odtEnd;    // local, inclusive: the last millisecond before the clocks change
        LONG nOffset = 0;       // minutes
    };
    // The stretches of constant offset covering the local interval, in order. Where the clocks go back,
    // the repeated local hour lies in both neighbours (the first one is meant); local times the clocks
    // skip lie in none. False, nothing filled, for invalid times or a reversed interval.
    static bool GetUTCOffsetRanges(const COleDateTime& odtLocalFrom, const COleDateTime& odtLocalTo,
                                   std::vector<TIME_OFFSET_RANGE>& arrRanges);

    // The day at midnight / the time of day on 1899-12-30, to the nearest millisecond; the status is kept.
    static COleDateTime GetDatePart(const COleDateTime& odt);
    static COleDateTime GetTimePart(const COleDateTime& odt);
    // The date of one and the time of day of the other; invalid when either is not valid.
    static COleDateTime CombineDateTimeParts(const COleDateTime& odtDate, const COleDateTime& odtTime);
};
