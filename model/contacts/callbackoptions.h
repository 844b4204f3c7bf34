// The callback options of a survey task, a project or a contact list: for every call result how many calls
// may end with it and when and how the next attempt is made (codes 1 to 28, and code 29 for all calls
// together), the callback script, the rules for never-called contacts and the callback shift plan, which
// the configuration database stores in its own tables. Held by shared pointer and replaced copy-on-write;
// the plan is read and replaced under the options' own lock.
#pragma once

#include "infra/threads/readerwriterlock.h"
#include "model/agents/shift.h"
#include "model/xml/xmlserializable.h"

class CCallbackOptions : public CXmlSerializable {
public:
    static constexpr int RESULT_COUNT = 29;  // codes 1 to 29; 29 stands for all calls together

    CCallbackOptions();
    CCallbackOptions(const CCallbackOptions& other);
    CCallbackOptions& operator=(const CCallbackOptions& other);
    ~CCallbackOptions() override = default;

    // Every per-result entry, the script, both flags (the level only while forcing is on) and the plan.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    bool IsEqual(const CCallbackOptions& other) const { return IsEqual(static_cast<const CXmlSerializable*>(&other)); }
    CString GetXmlClassName() const override { return u"CallbackOptions"; }

    // Per result code 1 to 29; a code outside gives 0 or false and is not stored.
    SHORT GetAttempts(int nCode) const;
    void SetAttempts(int nCode, SHORT n);
    SHORT GetDelayDay(int nCode) const;
    SHORT GetDelayHour(int nCode) const;
    SHORT GetDelayMinute(int nCode) const;
    void SetDelay(int nCode, SHORT nDays, SHORT nHours, SHORT nMinutes);
    // 0 after the delay, 1 after the delay without the list's suspended time, 2 in the next shift.
    int GetNextAttemptType(int nCode) const;
    void SetNextAttemptType(int nCode, int nType);

    // "%d:%d:%d:%d:%d:%d;" per code 1 to 29: attempts, days, hours, minutes and the two flags (1 or 0).
    CString FormatResultSettings() const;
    // Fills the entries from that text without resetting them first: the last piece is code 29, the
    // pieces before it codes 1, 2, ...; a piece of fewer than four numbers changes nothing.
    void ReadResultSettings(const CString& strText);

    const CString& GetCallbackScript() const { return m_strCallbackScript; }
    void SetCallbackScript(const CString& str) { m_strCallbackScript = str; }
    bool GetNoFreshCallsOutsideShifts() const { return m_bNoFreshCallsOutsideShifts; }
    void SetNoFreshCallsOutsideShifts(bool b) { m_bNoFreshCallsOutsideShifts = b; }
    bool GetForceUnusedContacts() const { return m_bForceUnusedContacts; }
    void SetForceUnusedContacts(bool b) { m_bForceUnusedContacts = b; }
    double GetForceUnusedContactsLevel() const { return m_dForceUnusedContactsLevel; }
    // Taken into 0 to 1 (a fraction: 0.1 is 10 %).
    void SetForceUnusedContactsLevel(double d);

    // A copy of the plan, taken under the reader lock.
    CShiftArray GetShifts() const;
    // Replaces the plan under the writer lock.
    void SetShifts(const CShiftArray& arrShifts);
    // The plan as one text: the never-called flag ("1" or "0"), then "\v" and the text of each shift.
    CString FormatShifts() const;
    // The n-th shift of the text gets shift number n; an empty text means the flag set and no shifts.
    void ReadShifts(const CString& strText);

private:
    struct CEntry {
        SHORT nAttempts = 0;
        SHORT nDelayDay = 0;
        SHORT nDelayHour = 0;
        SHORT nDelayMinute = 0;
        bool bDelaySuspend = false;
        bool bNextShift = false;
        bool operator==(const CEntry& other) const = default;
    };
    static bool IsCode(int nCode) { return nCode >= 1 && nCode <= RESULT_COUNT; }
    void ApplyPiece(int nCode, const CString& strPiece);
    // The values besides the plan.
    void CopySettings(const CCallbackOptions& other);

    CEntry m_arrEntries[RESULT_COUNT];
    CString m_strCallbackScript;
    bool m_bNoFreshCallsOutsideShifts = true;
    bool m_bForceUnusedContacts = false;
    double m_dForceUnusedContactsLevel = 0.1;
    mutable CReaderWriterLock m_lock;
    CShiftArray m_arrShifts;
};
