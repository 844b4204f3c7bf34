// CAlarmOptionBase: the server-wide ("general") alarm options: per general alarm kind a switch and, where
// the kind needs one, its threshold; per pause reason a pause alarm entry. Exchanged as two texts, the
// options text ("code:value;" items) and the pause alarm text ("pause:switch:seconds;" items), and kept
// one row per entry in the configuration database (code, switch, value, stored name; a pause alarm under
// the code 1000 plus the pause Id).
//
// Every operation takes the object's lock, so the server's one object can be read by the alarm thread
// while a supervisor's change is applied to it.
#pragma once

#include <map>
#include <vector>

#include "model/blocks/alarmtext.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"
#include "platform/types.h"

// The names of the pause reasons, for the alarms of a pause; whoever keeps the pause registry installs it.
// The pause reasons' Ids come through the object-type id query, as every kind's do.
class IAlarmPauseDirectory {
public:
    virtual ~IAlarmPauseDirectory() = default;
    virtual CString GetPauseName(LONG nPauseId) = 0;
};

// One row of the general alarm table.
struct CAlarmGeneralRow {
    LONG m_nAlarmId = 0;
    bool m_bOn = false;
    LONG m_nValue = 0;  // seconds for a time threshold
    CString m_strName;
};

class CAlarmOptionBase {
public:
    // How an entry keeps its value.
    enum EEntryKind : int {
        ENTRY_SWITCH,       // a switch only
        ENTRY_TIME,         // a switch and a time span (whole seconds in texts and rows)
        ENTRY_THRESHOLD,    // a switch and a 16-bit threshold
        ENTRY_THRESHOLD32,  // a switch and a 32-bit threshold
        ENTRY_LEVEL,        // a 16-bit threshold of voice quality (807), without a switch of its own
    };
    // Switch and time of one pause reason (the pause alarm entry of the agents' settings as well).
    using PauseAlarm = CPauseAlarm;
    // A pause alarm entry is stored as the row pause id + 1000 under this name.
    static constexpr LONG PAUSE_ALARM_ID_OFFSET = 1000;
    static constexpr const char16_t* PAUSE_ALARM_NAME = u"Dynamic Pause";

    static void SetPauseDirectory(IAlarmPauseDirectory* pDirectory);
    static IAlarmPauseDirectory* GetPauseDirectory();

    // One pause alarm entry (off, zero) for every pause reason of the registry.
    CAlarmOptionBase();
    // The general entries and working members as they stand; the pause alarm entries rebuilt for the
    // pause reasons of the registry, with the source's switch and time where it has an entry. While the
    // pause reasons are not known to this process, every entry is copied: none can be told to be gone.
    CAlarmOptionBase(const CAlarmOptionBase& other);
    CAlarmOptionBase& operator=(const CAlarmOptionBase&) = delete;
    virtual ~CAlarmOptionBase() = default;

    // Turns every general switch off, then on for the entries the text lists; thresholds and spans not
    // listed keep their values. Malformed items are skipped; a 16-bit threshold out of range is clamped,
    // as the text's number readers do.
    virtual void SetFromString(const CString& strText);
    virtual CString GetString() const;
    // Sets (adds or replaces) the pause alarm entry of one pause reason.
    virtual void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime);
    // The same without what a subclass does on a change: for filling the object from its stored rows.
    void StorePauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime);

    // False when the pause reason has no entry.
    bool FindPauseAlarm(LONG nPauseId, PauseAlarm& entry) const;
    bool IsPauseAlarmEnabled(LONG nPauseId) const;
    // Zero when the pause reason has no entry.
    COleDateTimeSpan GetPauseAlarmTime(LONG nPauseId) const;
    // Items of the pause reasons that are not deleted, in ascending Id (of every entry while the pause
    // reasons are not known to this process).
    CString GetPauseString() const;
    // Applies the entries the text lists through SetPauseAlarm; the others stay as they are.
    void SetPauseString(const CString& strText);

    // The general entries by alarm code. A code without such an entry is a programming error: asserted,
    // answered with false, zero or 0, and ignored by the setters.
    static bool HasEntry(LONG nCode);
    static EEntryKind GetEntryKind(LONG nCode);
    // The name stored with the entry's row.
    static CString GetStoredName(LONG nCode);
    bool IsAlarmOn(LONG nCode) const;
    void SetAlarmOn(LONG nCode, bool bOn);
    COleDateTimeSpan GetAlarmTime(LONG nCode) const;
    void SetAlarmTime(LONG nCode, const COleDateTimeSpan& spanTime);
    LONG GetAlarmThreshold(LONG nCode) const;
    // A 16-bit threshold keeps the low 16 bits of the number, as a 16-bit member set from it does.
    void SetAlarmThreshold(LONG nCode, LONG nThreshold);

    // ---- The database rows ----
    // Applies one stored row: a general entry takes its switch and value as its kind says (808 to 812
    // their value only), a code above 1000 becomes a pause alarm entry (stored, not saved back); 7, 13,
    // 83, 84 and other codes change nothing.
    void ApplyStoredRow(LONG nAlarmId, bool bOn, LONG nValue);
    // The rows of the general entries (not the pause alarms) in the order they are saved. With pOld only
    // those that changed against it (spans by the half-second rule); a change of voice quality (807) or of
    // one of its thresholds gives the rows of 807 and 808 to 812, all with the switch of 807.
    std::vector<CAlarmGeneralRow> GetGeneralRows(const CAlarmOptionBase* pOld = nullptr) const;
    static CAlarmGeneralRow MakePauseRow(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime);

    // Working copies of the alarm settings of the e-mail box of the call being checked; in neither text
    // nor the database.
    struct CMailAlarms {
        bool m_bMailWaitingTime = false;
        COleDateTimeSpan m_spanMailWaitingTime;
        bool m_bMailProcessingTime = false;
        COleDateTimeSpan m_spanMailProcessingTime;
        bool m_bMailOverflowDepth = false;
        LONG m_nMailOverflowDepth = 0;
    };
    CMailAlarms GetMailAlarms() const;
    void SetMailAlarms(const CMailAlarms& mail);

protected:
    mutable CCriticalSection m_csLock;

private:
    struct SEntry;
    struct SValues;
    enum EMember { MEMBER_SWITCH, MEMBER_SPAN, MEMBER_THRESHOLD };
    static const SEntry* FindEntry(LONG nCode);
    // The entry when it has the member; else null, and asserted.
    static const SEntry* FindEntryWith(LONG nCode, EMember nMember);
    // The switch and value of the entry's row in the values.
    static void GetRow(const SValues& values, const SEntry& entry, bool& bOn, LONG& nValue);
    static bool IsRowChanged(const SValues& values, const SValues& old, const SEntry& entry);
    CPauseAlarmMap CopyPauseAlarms() const;

    // The general entries and the working members, copied as a whole.
    struct SValues {
        bool m_bUnreadEmail = false;
        SHORT m_nUnreadEmail = 1;
        bool m_bDidNotSupported = false;
        bool m_bNoRouteFound = false;
        bool m_bNoGroupFound = false;
        bool m_bIsdnProblems = false;
        bool m_bLowFreeDiskSpace = false;
        bool m_bIvrAlarm = false;
        bool m_bMaxIncomingCallsForDid = false;
        bool m_bBlackListRejected = false;
        bool m_bNodeConnection = false;
        CMailAlarms m_mail;
        bool m_bGeneralResponseTime = false;
        COleDateTimeSpan m_spanGeneralResponseTime;
        bool m_bGeneralQueueTime = false;
        COleDateTimeSpan m_spanGeneralQueueTime;
        bool m_bGeneralAvailableMembers = false;
        SHORT m_nGeneralAvailableMembers = 0;
        bool m_bGeneralBusyMembers = false;
        SHORT m_nGeneralBusyMembers = 0;
        bool m_bGeneralQueueOccupation = false;
        SHORT m_nGeneralQueueOccupation = 100;
        bool m_bGeneralClerical = false;
        COleDateTimeSpan m_spanGeneralClerical;
        bool m_bGeneralParked = false;
        COleDateTimeSpan m_spanGeneralParked;
        bool m_bGeneralRinging = false;
        COleDateTimeSpan m_spanGeneralRinging;
        bool m_bGeneralTalking = false;
        COleDateTimeSpan m_spanGeneralTalking;
        bool m_bGeneralPause = false;
        COleDateTimeSpan m_spanGeneralPause;
        bool m_bWebMinConnections = false;
        SHORT m_nWebMinConnections = 1;
        bool m_bWebWrongVersion = false;
        bool m_bWebUpdateError = false;
        bool m_bMemoryUsage = false;
        LONG m_nMemoryUsage = 1024;
        bool m_bVoipNetworkConditions = false;
        bool m_bVoipMicrophoneOverdriven = false;
        bool m_bHighCpu = false;
        bool m_bVoipNoSpeakers = false;
        bool m_bVoipNoMicrophone = false;
        bool m_bVoipSoundDeviceLost = false;
        bool m_bVoiceQuality = false;
        SHORT m_nVoiceQualityPacketLoss = 1;
        SHORT m_nVoiceQualityLatency = 100;
        SHORT m_nVoiceQualityJitter = 30;
        SHORT m_nVoiceQualityMos = 40;
        SHORT m_nVoiceQualityRValue = 80;
        bool m_bUpdateLoop = false;
    };

    SValues m_values;
    CPauseAlarmMap m_mapPauseAlarms;
};
