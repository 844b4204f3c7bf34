// The callback options of a survey task, a project or a contact list: for every call result how many calls
// may end with it and when and how the next attempt is made (codes 1 to 28, and code 29 for all calls
// together), the callback script, the rules for never-called contacts and the callback shift plan, which
// the configuration database stores in its own tables. Held by shared pointer and replaced copy-on-write;
// the plan is read and replaced under the options' own lock.
//
// The XML element "CallbackOptions" holds code 29's attempts as "MaxTotalCalls", one "CallbackOption" per
// code 1 to 28, the plan in "Shifts" and the script in "CallbackScript" (callbackoptionsxml.cpp). Which
// shift a callback falls in, and where a time lies in the plan, is callbackshifts.cpp.
#pragma once

#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/agents/shift.h"
#include "model/xml/xmlserializable.h"

class CCall;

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
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CallbackOptions"; }
    virtual bool Equals(const CCallbackOptions& other) const { return IsEqual(&other); }

    // Per result code 1 to 29; a code outside gives 0 or false and is not stored.
    SHORT GetAttempts(int nCode) const;
    void SetAttempts(int nCode, SHORT n);
    SHORT GetDelayDay(int nCode) const;
    SHORT GetDelayHour(int nCode) const;
    SHORT GetDelayMinute(int nCode) const;
    void SetDelayDay(int nCode, SHORT n);
    void SetDelayHour(int nCode, SHORT n);
    void SetDelayMinute(int nCode, SHORT n);
    void SetDelay(int nCode, SHORT nDays, SHORT nHours, SHORT nMinutes);
    // The wait after the result: its days, hours and minutes.
    COleDateTimeSpan GetDelay(int nCode) const;
    bool GetDelaySuspend(int nCode) const;
    void SetDelaySuspend(int nCode, bool b);
    bool GetNextShift(int nCode) const;
    void SetNextShift(int nCode, bool b);
    // 0 after the delay, 1 after the delay without the list's suspended time, 2 in the next shift.
    int GetNextAttemptType(int nCode) const;
    void SetNextAttemptType(int nCode, int nType);

    // "%d:%d:%d:%d:%d:%d;" per code 1 to 29: attempts, days, hours, minutes and the two flags (1 or 0).
    CString FormatResultSettings() const;
    // Fills the entries from that text without resetting them first: the last piece is code 29, the
    // pieces before it codes 1, 2, ...; a piece of fewer than four numbers changes nothing.
    void ReadResultSettings(const CString& strText);
    // The codes whose delay leaves out the list's suspended time, as "3,7"; empty when there is none.
    CString FormatDelaySuspendResults() const;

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

    // ---- The plan in time (callbackshifts.cpp). Times are in the contact's own zone; a shift is addressed
    // by its 1-based position in the plan. ---------------------------------------------------------------
    // Monday 0 to Sunday 6.
    static int GetWeekday(const COleDateTime& odt);
    // The start of the node's window that runs at odt or comes next.
    static COleDateTime GetNodeWindowStart(const CShiftNode& node, const COleDateTime& odt);
    // The shift's window that runs at odt or comes next: its start and its length in minutes. False for a
    // shift outside the plan or one without windows.
    bool GetShiftWindow(LONG nShift, const COleDateTime& odt, COleDateTime& odtStart, LONG& nLength) const;
    // The shift of a contact's next callback after its calls (oldest first): the shift after its last
    // call's, last-resort shifts only while used less than the least-used ordinary one; with that shift's
    // window from odt. False without calls, without shifts or without a window.
    bool GetNextCallbackShift(const std::vector<CCall>& arrHistory, const COleDateTime& odt, LONG& nShift,
                              COleDateTime& odtStart, LONG& nLength) const;
    // True when odt lies in a window of a shift (the first in plan order): its shift, how far into the window
    // odt lies in percent, and the window's start and end. Otherwise, when a start or an end is asked for,
    // the shift whose next window starts first (shift 0 and a whole Monday without shifts); when neither
    // is, nShift stays as given and the percentage is that of the whole day.
    bool GetCurrentShift(const COleDateTime& odt, LONG& nShift, int* pPercentage = nullptr, COleDateTime* pStart = nullptr,
                         COleDateTime* pEnd = nullptr) const;

    // ---- XML entries (callbackoptionsxml.cpp) ------------------------------------------------------------
    // One "CallbackOption" per code 1 to 28, or per listed code of that range in the listed order.
    virtual void WriteCallbackOptionEntries(const XmlChildArgs& args) const;
    virtual void MakeCallbackOptionEntry(int nCode, XmlSharedObjectList& list) const;
    // A copy of each shift, or of those whose numbers are listed.
    virtual void WriteShiftEntries(const XmlChildArgs& args) const;
    virtual void WriteCallbackScript(const XmlChildArgs& args) const;
    // The script only when it differs from the other version's.
    virtual void WriteCallbackScriptDelta(const XmlChildArgs& args) const;
    // An entry without a code from 1 to 29 changes nothing; each attribute present sets that code's value.
    virtual void ReadCallbackOptionEntry(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadShiftEntries(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void ReadCallbackScript(const _tagXMLNode* pNode, UINT_PTR nContext);
    virtual void WriteMaxTotalCalls(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadMaxTotalCalls(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual bool CompareMaxTotalCalls(const CXmlAttributeSerializationEntry* pEntry,
                                      const CXmlAttributeSerializationEntry* pOtherEntry, const CXmlSerializable* pOther) const;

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

// One "CallbackOption" element: a call result's attempts, delay and next-attempt type. Each attribute has
// a presence flag: written only when present, set present by reading. "CallResult" is written in every
// selection of attributes.
class CCallbackOptionSerializer : public CXmlSerializable {
public:
    // bPresent: every field present (an entry built for writing) or none (one built for reading).
    explicit CCallbackOptionSerializer(bool bPresent = false);
    ~CCallbackOptionSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"CallbackOption"; }
    // The same object, or every presence flag and every value equal.
    virtual bool Compare(const CCallbackOptionSerializer& other) const;
    virtual bool Equals(const CCallbackOptionSerializer& other) const { return IsEqual(&other); }

    bool m_bHasCallResult;
    SHORT m_nCallResult = -1;
    bool m_bHasAttempts;
    SHORT m_nAttempts = -1;
    bool m_bHasDelayDay;
    SHORT m_nDelayDay = -1;
    bool m_bHasDelayHour;
    SHORT m_nDelayHour = -1;
    bool m_bHasDelayMinute;
    SHORT m_nDelayMinute = -1;
    bool m_bHasNextAttemptType;
    int m_nNextAttemptType = 0;
};
