// CAgentSharedState: the run-time state of one agent (status, interview progress, location, addresses,
// pause, availability, log-on and status-change times, waiting statistics), shared by every version of
// the agent so that an editor's copy and the stored version see the same live values. Nothing of it is
// stored; it leaves the process as a property list (supervisor consoles) and as the agent's
// "ObjectState" element.
//
// Many threads read and write it without any agent or registry lock: scalars are atomics, texts and
// times are immutable values swapped as a whole, and only the waiting statistics sit behind the state's
// own (re-entrant) lock. Each access stands alone; no two fields change together atomically.
#pragma once

#include <atomic>
#include <deque>
#include <memory>

#include "model/core/qelobject.h"
#include "model/registry/atomicsharedptr.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/synch.h"

class CAgentMonitoringDlg;
class CPropertyList;

class CAgentSharedState : public CQelObjectState {
public:
    // Agent status codes; 3 to 13 are work in progress, 18 counts with 1 as ready for calls.
    enum EStatus : LONG {
        STATUS_LOGGED_OFF = 0,
        STATUS_READY = 1,
        STATUS_PAUSE = 2,
        STATUS_INBOUND_CALL = 3,
        STATUS_OUTBOUND_CALL = 4,
        STATUS_MANUAL_CALL = 5,
        STATUS_CLERICAL_INBOUND = 6,
        STATUS_CLERICAL_OUTBOUND = 7,
        STATUS_EMAIL = 8,
        STATUS_FAX = 9,
        STATUS_VOICE_MAIL = 10,
        STATUS_WEB = 11,
        STATUS_OFF_HOOK = 12,
        STATUS_CALL_ME = 13,
        STATUS_KEY_IN = 14,
        STATUS_CAPI = 15,
        STATUS_SELECTING = 16,
        STATUS_BRIEF = 17,
        STATUS_PREDICTIVE = 18,
    };
    // The pause id that stands for coverage.
    static constexpr LONG PAUSE_COVERAGE = -2;

    explicit CAgentSharedState(LONG nAgentId);
    ~CAgentSharedState() override;

    // ---- Equality ----
    // Both session parts; a state that holds an invalid time equals no state, itself included.
    virtual bool IsSameAs(const CAgentSharedState& other) const;
    virtual bool IsSameAsXml(const CAgentSharedState& other) const { return IsEqual(&other); }
    virtual bool Equals(const CAgentSharedState& other) const { return IsSameAs(other); }
    // Interviewer session: status, interview, location, flags, pause, address, host, inbound group, the
    // running wait, minimum and maximum wait, wait count, log-on and status-change times. The total and
    // the history of the waits do not count.
    bool IsAgentPartEqual(const CAgentSharedState& other) const;
    // Supervisor session: address, host name, location.
    bool IsSupervisorPartEqual(const CAgentSharedState& other) const;

    // ---- XML ("ObjectState" with "AgentState" and "SupervisorState"; output only) ----
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"ObjectState"; }
    virtual void AddAgentStateChild(const XmlChildArgs& args) const;
    virtual void AddSupervisorStateChild(const XmlChildArgs& args) const;

    // ---- Single fields ----
    LONG GetStatusId() const { return m_nStatusId.load(); }
    void SetStatusId(LONG nStatusId) { m_nStatusId.store(nStatusId); }
    CString GetInterviewState() const { return LoadText(m_strInterviewState); }
    void SetInterviewState(const CString& str) { StoreText(m_strInterviewState, str); }
    LONG GetLocationId() const { return m_nLocationId.load(); }
    void SetLocationId(LONG nId) { m_nLocationId.store(nId); }
    LONG GetSupervisorLocationId() const { return m_nSupervisorLocationId.load(); }
    void SetSupervisorLocationId(LONG nId) { m_nSupervisorLocationId.store(nId); }
    bool IsAvailableForOutbound() const { return m_bAvailableForOutbound.load(); }
    void SetAvailableForOutbound(bool b) { m_bAvailableForOutbound.store(b); }
    bool IsAvailableForKeyIn() const { return m_bAvailableForKeyIn.load(); }
    void SetAvailableForKeyIn(bool b) { m_bAvailableForKeyIn.store(b); }
    LONG GetCurrentPauseId() const { return m_nCurrentPauseId.load(); }
    void SetCurrentPauseId(LONG nId) { m_nCurrentPauseId.store(nId); }
    CString GetIPAddress() const { return LoadText(m_strIPAddress); }
    void SetIPAddress(const CString& str) { StoreText(m_strIPAddress, str); }
    CString GetSupervisorIPAddress() const { return LoadText(m_strSupervisorIPAddress); }
    void SetSupervisorIPAddress(const CString& str) { StoreText(m_strSupervisorIPAddress, str); }
    CString GetHostName() const { return LoadText(m_strHostName); }
    void SetHostName(const CString& str) { StoreText(m_strHostName, str); }
    CString GetSupervisorHostName() const { return LoadText(m_strSupervisorHostName); }
    void SetSupervisorHostName(const CString& str) { StoreText(m_strSupervisorHostName, str); }
    LONG GetCurrentInboundGroupId() const { return m_nCurrentInboundGroupId.load(); }
    void SetCurrentInboundGroupId(LONG nId) { m_nCurrentInboundGroupId.store(nId); }
    // The administration window's monitoring dialog of this agent; the GUI thread alone uses it.
    std::weak_ptr<CAgentMonitoringDlg> GetMonitoringDlg() const { return m_pMonitoringDlg; }
    void SetMonitoringDlg(const std::weak_ptr<CAgentMonitoringDlg>& pDlg) { m_pMonitoringDlg = pDlg; }
    COleDateTime GetLogOnTime() const { return LoadTime(m_odtLogOnTime); }
    void SetLogOnTime(const COleDateTime& odt) { StoreTime(m_odtLogOnTime, odt); }
    // Kept to the whole second, as the consoles and the session records show it.
    COleDateTime GetStatusChangeTime() const { return LoadTime(m_odtStatusChangeTime); }
    void SetStatusChangeTime(const COleDateTime& odt) { StoreTime(m_odtStatusChangeTime, odt); }
    // The same change on the process clock, in milliseconds (0: none yet): what measures how long ago it
    // was, to the millisecond and unmoved by a change of the wall clock. Not part of any form.
    ULONGLONG GetStatusChangeTick() const { return m_nStatusChangeTick.load(); }
    void SetStatusChangeTick(ULONGLONG nTick) { m_nStatusChangeTick.store(nTick); }
    // Null while the agent is not waiting.
    COleDateTime GetStartWaitingTime() const;
    void SetStartWaitingTime(const COleDateTime& odt);

    // ---- Waiting ----
    bool IsWaiting() const;
    // Now minus the start of the running wait; 0 when not waiting.
    COleDateTimeSpan GetCurrentWaitingTime() const;
    // 0 until a wait has been counted.
    COleDateTimeSpan GetMinWaitingTime() const;
    COleDateTimeSpan GetMaxWaitingTime() const;
    COleDateTimeSpan GetAverageWaitingTime() const;
    // Raw values in days, for the property list and the session records.
    double GetWaitMin() const;
    double GetWaitMax() const;
    double GetWaitTotal() const;
    LONG GetWaitCount() const;
    // Starts (bWaiting) or ends a wait; true when the waiting flag changed. An ended wait is counted: the
    // minimum and maximum cover every wait since the last reset, the average the last nWindow waits
    // (every wait when nWindow is below 1).
    bool UpdateWaiting(bool bWaiting, LONG nWindow);
    // Clears the statistics; a running wait goes on and is counted when it ends.
    void ResetWaitingStatistics();

    // ---- Property list ----
    // Location ids of locations that are gone or deleted are written as -1.
    void ToPropertyList(CPropertyList& list) const;
    // Missing keys read as their defaults; a location id that no location has becomes -2. The wait history,
    // the inbound group and the monitoring dialog are not part of the form.
    void FromPropertyList(const CPropertyList& list);

    // A location id as the state writes it: an id above 0 of a location that is gone or deleted is -1.
    static LONG ValidLocationId(LONG nLocationId);

private:
    friend class CAgentStateSerializer;
    friend class CSupervisorStateSerializer;

    static CString LoadText(const atomic_shared_ptr<CString>& str);
    static void StoreText(atomic_shared_ptr<CString>& str, const CString& strValue);
    static COleDateTime LoadTime(const atomic_shared_ptr<COleDateTime>& odt);
    static void StoreTime(atomic_shared_ptr<COleDateTime>& odt, const COleDateTime& odtValue);

    atomic_shared_ptr<COleDateTime> m_odtLogOnTime;
    atomic_shared_ptr<COleDateTime> m_odtStatusChangeTime;
    std::atomic<ULONGLONG> m_nStatusChangeTick{0};
    atomic_shared_ptr<CString> m_strInterviewState;
    std::atomic<LONG> m_nStatusId{STATUS_LOGGED_OFF};
    std::atomic<LONG> m_nLocationId{-1};
    std::atomic<LONG> m_nSupervisorLocationId{-1};
    std::atomic<bool> m_bAvailableForOutbound{false};
    std::atomic<bool> m_bAvailableForKeyIn{false};
    std::atomic<LONG> m_nCurrentPauseId{0};
    atomic_shared_ptr<CString> m_strIPAddress;
    atomic_shared_ptr<CString> m_strSupervisorIPAddress;
    atomic_shared_ptr<CString> m_strHostName;
    atomic_shared_ptr<CString> m_strSupervisorHostName;
    std::atomic<LONG> m_nCurrentInboundGroupId{-1};
    std::weak_ptr<CAgentMonitoringDlg> m_pMonitoringDlg;

    mutable CCriticalSection m_lock;  // guards the waiting statistics and the start of the running wait
    double m_dWaitMin = 0;
    double m_dWaitMax = 0;
    double m_dWaitTotal = 0;
    LONG m_nWaitCount = 0;
    atomic_shared_ptr<COleDateTime> m_odtStartWaitingTime;
    std::deque<double> m_dqWaitHistory;  // oldest first
};

// The interviewer session of an agent's state as the element "AgentState"; made for one write or
// comparison, bound to a state it does not own.
class CAgentStateSerializer : public CXmlSerializable {
public:
    explicit CAgentStateSerializer(const CAgentSharedState* pState) : m_pState(pState) {}
    ~CAgentStateSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"AgentState"; }

    // The whole states, supervisor part included.
    virtual bool IsSameState(const CAgentStateSerializer& other) const;
    virtual bool IsEqualForward(const CXmlSerializable* pOther) const { return IsEqual(pOther); }
    virtual bool IsSameStateForward(const CAgentStateSerializer& other) const { return IsSameState(other); }
    virtual void WriteLocationId(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteMinWaitingTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteMaxWaitingTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void WriteAverageWaitingTime(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;

private:
    const CAgentSharedState* m_pState;
};

// The supervisor session of an agent's state as the element "SupervisorState".
class CSupervisorStateSerializer : public CXmlSerializable {
public:
    explicit CSupervisorStateSerializer(const CAgentSharedState* pState) : m_pState(pState) {}
    ~CSupervisorStateSerializer() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"SupervisorState"; }

    virtual bool IsEqualForward(const CXmlSerializable* pOther) const { return IsEqual(pOther); }
    virtual void WriteLocationId(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    bool IsSameSupervisorPart(const CSupervisorStateSerializer& other) const;

private:
    const CAgentSharedState* m_pState;
};
