// A centre of stand-in live objects for the alarm engine tests: calls with legs, agents, groups, numbers
// and e-mail boxes kept in maps, the application's posts recorded, the option rows saved to a list.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "testsupport/alarmtestsupport.h"
#include "server/alarms/alarmcentre.h"
#include "server/alarms/alarmoption.h"
#include "server/alarms/unreademailalarms.h"

namespace alarmtest {

// Timers started and stopped at the test clock's time.
class CTestTimers {
public:
    // A timer that was not started before gives null, which tells the alarm checks there is no
    // such timer. A stopped timer is still found. The pointer goes into a map node, so starting
    // further timers does not invalidate it.
    const CStatTimer* Find(EAlarmTimer nTimer) const
    {
        auto it = m_mapTimers.find(nTimer);
        return it != m_mapTimers.end() ? &it->second : nullptr;
    }
    void Start(EAlarmTimer nTimer)
    {
        // emplace keeps a timer that is already there and returns its entry, so a Start after a
        // Stop goes on with the same CStatTimer and not with a fresh one. For a new key the timer
        // is created and set running at the same clock time.
        m_mapTimers.emplace(nTimer, CStatTimer(GetAlarmTimeUtc())).first->second.SetRunning(true, GetAlarmTimeUtc());
    }
    // The timer must have been started before: at() throws std::out_of_range for a missing one, so
    // a wrong test setup shows up at once.
    void Stop(EAlarmTimer nTimer) { m_mapTimers.at(nTimer).SetRunning(false, GetAlarmTimeUtc()); }

private:
    std::map<EAlarmTimer, CStatTimer> m_mapTimers;
};

// Supplies the three open-alarm overrides by forwarding them to the given COpenAlarmMap member. It
// is used where changes need no counting; CTestObject writes the same three out because it also
// counts versions. The last line has no line break after it, so the macro is used without a
// semicolon.
#define ALARMTEST_OPEN_ALARMS(map)                                                                             \
    bool GetAlarmId(LONG nCode, LONG& nAlarmId) override { return map.GetAlarmId(nCode, nAlarmId); }         \
    void SetAlarmId(LONG nCode, LONG nAlarmId) override { map.SetAlarmId(nCode, nAlarmId); }                 \
    void RemoveAlarmId(LONG nCode) override { map.RemoveAlarmId(nCode); }

// One leg of a call, for an agent or for a group alike: the object id is the agent's or the
// group's, depending on which list of CTestCall holds it. Tests reach its alarms and timers
// directly through the public members.
class CTestLeg final : public IAlarmCallLeg {
public:
    explicit CTestLeg(LONG nObjectId) : m_nObjectId(nObjectId) {}
    ALARMTEST_OPEN_ALARMS(m_alarms)
    LONG GetObjectId() override { return m_nObjectId; }
    const CStatTimer* GetTimer(EAlarmTimer nTimer) override { return m_timers.Find(nTimer); }

    LONG m_nObjectId;
    COpenAlarmMap m_alarms;
    CTestTimers m_timers;
};

// A call whose state, target and number are plain members a test sets before a round. It owns its
// legs and keeps the agents' and the groups' apart.
class CTestCall final : public IAlarmCall {
public:
    explicit CTestCall(LONG nCallId) : m_nCallId(nCallId) {}
    ALARMTEST_OPEN_ALARMS(m_alarms)
    LONG GetCallId() override { return m_nCallId; }
    SHORT GetCallState() override { return m_nCallState; }
    CString GetTargetText() override { return m_strTarget; }
    CString GetTargetIdText() override { return m_strTargetId; }
    LONG GetInboundNumberId() override { return m_nInboundNumberId; }
    const CStatTimer* GetTimer(EAlarmTimer nTimer) override { return m_timers.Find(nTimer); }
    void GetAgentLegs(std::vector<IAlarmCallLeg*>& arrLegs) override { Legs(m_arrAgentLegs, arrLegs); }
    void GetGroupLegs(std::vector<IAlarmCallLeg*>& arrLegs) override { Legs(m_arrGroupLegs, arrLegs); }
    // Each leg has its own heap object, so the returned reference stays good when the vector grows
    // with later legs. It ends when the entry is reset or the call is destroyed.
    CTestLeg& AddAgentLeg(LONG nAgentId) { return *m_arrAgentLegs.emplace_back(std::make_unique<CTestLeg>(nAgentId)); }
    CTestLeg& AddGroupLeg(LONG nGroupId) { return *m_arrGroupLegs.emplace_back(std::make_unique<CTestLeg>(nGroupId)); }

    LONG m_nCallId;
    COpenAlarmMap m_alarms;
    CTestTimers m_timers;
    SHORT m_nCallState = 2;
    CString m_strTarget;
    CString m_strTargetId;
    LONG m_nInboundNumberId = -1;
    std::vector<std::unique_ptr<CTestLeg>> m_arrAgentLegs;  // a null entry is a missing leg
    std::vector<std::unique_ptr<CTestLeg>> m_arrGroupLegs;

private:
    // Hands out plain pointers that stay owned by the call, so they must not be kept longer than
    // it lives. Null entries are passed on as null and keep their position, which lets a test
    // check how a missing leg is treated.
    static void Legs(const std::vector<std::unique_ptr<CTestLeg>>& arrOwn, std::vector<IAlarmCallLeg*>& arrLegs)
    {
        // The caller may reuse one vector for several calls, so what it held before has to go.
        arrLegs.clear();
        for (const auto& pLeg : arrOwn)
            arrLegs.push_back(pLeg.get());
    }
};

// Shared by the objects below: an open-alarm map and the alarm entries.
class CTestOwner {
public:
    CTestOwner(LONG nId, LPCTSTR pszName) : m_nId(nId), m_strName(pszName) {}
    COpenAlarmMap m_alarms;
    LONG m_nId;
    CString m_strName;
    CTestAlarmSettings m_settings;
};

// An agent with two separate records of alarms: the open-alarm map inherited from CTestOwner, and
// the running alarm ids, which have their own map and mutex because requests may be worked on
// another thread than the test's.
class CTestAgent : public IAlarmAgent, public CTestOwner {
public:
    CTestAgent(LONG nId, LPCTSTR pszName) : CTestOwner(nId, pszName) {}
    ALARMTEST_OPEN_ALARMS(m_alarms)
    LONG GetId() override { return m_nId; }
    CString GetDisplayName() override { return m_strName; }
    LONG GetStatusId() override { return m_nStatus; }
    LONG GetUTCOffset() override { return m_nUTCOffset; }
    LONG GetCurrentPauseId() override { return m_nPauseId; }
    bool GetSession(CAlarmSessionTimers& timers) override
    {
        // Without a session the caller's timers are left as they were, so the return value has to
        // be checked before they are used.
        if (m_bSession)
            timers = m_session;
        return m_bSession;
    }
    const CAlarmSettingsOwner& GetAlarmSettings() override { return m_settings; }
    const CPauseAlarmSettingsOwner& GetPauseAlarmSettings() override { return m_pauseSettings; }
    LONG ExchangeRunningAlarmId(LONG nCode, LONG nAlarmId) override
    {
        // Reading the old id and writing the new one happen under one lock, so two threads
        // exchanging the same code cannot both receive the same previous id.
        std::lock_guard<std::mutex> lock(m_mutex);
        // A code not seen before is entered with 0, the value for no running alarm. For example,
        // exchanging in 17 for code 803 first returns 0, and exchanging in 0 afterwards returns 17
        // and leaves the code without a running alarm.
        LONG& nCurrent = m_mapRunning.try_emplace(nCode, 0).first->second;
        const LONG nPrevious = nCurrent;
        nCurrent = nAlarmId;
        return nPrevious;
    }
    LONG RunningAlarmId(LONG nCode)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_mapRunning.find(nCode);
        // A code that was never exchanged and one that was set back to 0 look the same to the
        // caller. Unlike the exchange, this lookup adds no entry.
        return it != m_mapRunning.end() ? it->second : 0;
    }
    // Starts a session timer now: the pause timer with the reason, the ready or selecting-number timer.
    void StartSessionTimer(CStatTimer CAlarmSessionTimers::*pTimer)
    {
        // A running timer implies a session, so the flag is set here even if the test had cleared
        // it. The chosen timer is replaced by a new one, which drops its earlier running time,
        // unlike CTestTimers::Start.
        m_bSession = true;
        (m_session.*pTimer) = CStatTimer(GetAlarmTimeUtc());
        (m_session.*pTimer).SetRunning(true, GetAlarmTimeUtc());
    }

    LONG m_nStatus = 1;
    LONG m_nUTCOffset = 60;
    LONG m_nPauseId = -1;
    bool m_bSession = true;
    CAlarmSessionTimers m_session;
    CTestPauseAlarmSettings m_pauseSettings;

private:
    std::mutex m_mutex;
    std::map<LONG, LONG> m_mapRunning;
};

// A group, number or box: I is its interface.
template <class I>
class CTestObject : public I, public CTestOwner {
public:
    using CTestOwner::CTestOwner;
    bool GetAlarmId(LONG nCode, LONG& nAlarmId) override { return m_alarms.GetAlarmId(nCode, nAlarmId); }
    void SetAlarmId(LONG nCode, LONG nAlarmId) override
    {
        // The version goes up with each call, even when the same id is set again, so a test can
        // detect needless writes.
        m_alarms.SetAlarmId(nCode, nAlarmId);
        ++m_nVersions;
    }
    void RemoveAlarmId(LONG nCode) override
    {
        // Removing a code counts as a change too, whether or not an alarm was open for it.
        m_alarms.RemoveAlarmId(nCode);
        ++m_nVersions;
    }
    LONG GetId() override { return m_nId; }
    CString GetName() override { return m_strName; }
    const CAlarmSettingsOwner& GetAlarmSettings() override { return m_settings; }

    // Changes of the open-alarm map: for an e-mail box, each is a new version of the box.
    int m_nVersions = 0;
};

// An inbound group whose occupation and agent distribution are set by the test rather than
// computed from agents or calls.
class CTestInboundGroup : public CTestObject<IAlarmInboundGroup> {
public:
    using CTestObject::CTestObject;
    double GetQueueOccupation() override { return m_dOccupation; }
    bool GetAgentDistribution(CAlarmAgentDistribution& distribution) override
    {
        // The distribution is copied even when the result is false, in contrast to
        // CTestAgent::GetSession, so a caller that ignores the result would still see the test's
        // figures.
        distribution = m_distribution;
        return m_bDistribution;
    }
    double m_dOccupation = 0;
    bool m_bDistribution = true;
    CAlarmAgentDistribution m_distribution;
};

// An outbound group that reports the agent counts the test put in m_count; the agents in the
// centre's map do not enter into them.
class CTestOutboundGroup : public CTestObject<IAlarmOutboundGroup> {
public:
    using CTestObject::CTestObject;
    void CountAgents(CAlarmAgentCount& count) override { count = m_count; }
    CAlarmAgentCount m_count;
};

// An inbound number for the overflow checks. Depth and the reached flag are independent members,
// so a test can set one without the other.
class CTestInboundNumber : public CTestObject<IAlarmInboundNumber> {
public:
    using CTestObject::CTestObject;
    LONG GetMaxOverflowDepth() override { return m_nMaxOverflowDepth; }
    bool IsOverflowReached() override { return m_bOverflow; }
    LONG m_nMaxOverflowDepth = 0;
    bool m_bOverflow = false;
};

// An e-mail box for the overflow checks; its changes of open alarms are counted in m_nVersions of
// the base.
class CTestEmailBox : public CTestObject<IAlarmEmailBox> {
public:
    using CTestObject::CTestObject;
    LONG GetMaxOverflowDepth() override { return m_nMaxOverflowDepth; }
    bool IsAlarmMaxOverflowReached() override { return m_bOverflow; }
    LONG m_nMaxOverflowDepth = 0;
    bool m_bOverflow = false;
};

// The general alarm rows saved, in order.
class CTestAlarmStore : public IAlarmGeneralStore {
public:
    struct CRow {
        LONG m_nAlarmId;
        bool m_bAlarmOn;
        LONG m_nValue;
        CString m_strAlarmName;
    };
    // Keeps a reference, not a copy: the rows belong to the centre and outlast each store, so the
    // vector must live longer than the store does.
    explicit CTestAlarmStore(std::vector<CRow>& arrRows) : m_arrRows(arrRows) {}
    bool SaveAlarmGeneral(LONG nAlarmId, bool bAlarmOn, LONG nValue, const CString& strAlarmName) override
    {
        m_arrRows.push_back({nAlarmId, bAlarmOn, nValue, strAlarmName});
        // Saving reports success each time, so a failing save is not something this store can
        // stand in for.
        return true;
    }

private:
    std::vector<CRow>& m_arrRows;
};

class CTestAlarmCentre : public CAlarmCentre {
public:
    // The option gets a factory that makes a new store on each call, and all these stores append
    // to the one m_arrRows. Since m_pOption is declared after m_arrRows, the rows exist before the
    // option is built and are destroyed after it; that order of the members has to stay.
    CTestAlarmCentre()
        : m_pOption(std::make_unique<CAlarmOption>(
              *this, [this] { return std::make_unique<CTestAlarmStore>(m_arrRows); }))
    {
    }

    // With m_bOption false the engine gets null, as if there were no alarm options. The object
    // itself stays, and Option() still returns it, so a test can switch the flag back with nothing
    // lost.
    CAlarmOption* GetAlarmOption() override { return m_bOption ? m_pOption.get() : nullptr; }
    void AddAlarm(const std::shared_ptr<CAlarm>& pAlarm, bool bNotify) override
    {
        // An alarm added without notification fails the test, whichever test it is.
        EXPECT_TRUE(bNotify);
        CAlarmCentre::AddAlarm(pAlarm, bNotify);
        // The hook runs after the base class has added the alarm, on the caller's thread and
        // without m_mutex held, so it may itself call the centre's recording methods or queue a
        // new request.
        if (m_fnOnAdd)
            m_fnOnAdd(*pAlarm);
    }
    void PostAlarmUpdate(LONG nAlarmId) override
    {
        // Posts can come from the alarm thread while the test reads them, so each access to the
        // two record lists takes this lock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrUpdates.push_back(nAlarmId);
    }
    void AddAlarmToView(LONG nAlarmId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrShown.push_back(nAlarmId);
    }
    LONG GetMemoryUsage() override { return m_nMemory; }
    LONG GetConnectedWebServerCount() override { return m_nWebServers; }
    CUnreadEmailAlarms& GetUnreadEmailAlarms() override { return m_unreadEmail; }
    CString GetSurveyTaskName(LONG nTaskId) override
    {
        auto it = m_mapSurveys.find(nTaskId);
        // An unknown task id gives an empty name, not an error.
        return it != m_mapSurveys.end() ? it->second : CString();
    }

    void GetCallIds(std::vector<LONG>& arrIds) override
    {
        // The hook runs before the ids are collected, so calls it adds or removes already count
        // for the same round. It may also block, which holds the round at its start.
        if (m_fnOnRound)
            m_fnOnRound();
        Ids(m_mapCalls, arrIds);
    }
    // Runs the check straight on the stored call, on the caller's thread; no lock is taken here. A
    // call that has gone since its id was listed gives false, and fnCheck does not run.
    bool CheckLockedCall(LONG nCallId, const std::function<void(IAlarmCall&)>& fnCheck) override
    {
        auto it = m_mapCalls.find(nCallId);
        if (it == m_mapCalls.end())
            return false;
        // Counts the calls that were found and checked, not the attempts, so a test can tell how
        // many checks a round made.
        ++m_nCallChecks;
        fnCheck(*it->second);
        return true;
    }
    void GetAgentIds(std::vector<LONG>& arrIds) override { Ids(m_mapAgents, arrIds); }
    // Ids and objects are fetched in two steps, here and for the other kinds below. An id whose
    // object was removed in between gives null, and the shared pointer keeps a found object alive
    // while it is checked.
    std::shared_ptr<IAlarmAgent> GetAgent(LONG nId) override { return Find(m_mapAgents, nId); }
    void GetInboundGroupIds(std::vector<LONG>& arrIds) override { Ids(m_mapInboundGroups, arrIds); }
    std::shared_ptr<IAlarmInboundGroup> GetInboundGroup(LONG nId) override { return Find(m_mapInboundGroups, nId); }
    void GetOutboundGroupIds(std::vector<LONG>& arrIds) override { Ids(m_mapOutboundGroups, arrIds); }
    std::shared_ptr<IAlarmOutboundGroup> GetOutboundGroup(LONG nId) override { return Find(m_mapOutboundGroups, nId); }
    void GetEmailBoxIds(std::vector<LONG>& arrIds) override { Ids(m_mapEmailBoxes, arrIds); }
    std::shared_ptr<IAlarmEmailBox> GetEmailBox(LONG nId) override { return Find(m_mapEmailBoxes, nId); }
    void GetInboundNumberIds(std::vector<LONG>& arrIds) override { Ids(m_mapInboundNumbers, arrIds); }
    std::shared_ptr<IAlarmInboundNumber> GetInboundNumber(LONG nId) override { return Find(m_mapInboundNumbers, nId); }

    template <class T, class... A>
    std::shared_ptr<T> Add(std::map<LONG, std::shared_ptr<T>>& map, LONG nId, A&&... args)
    {
        // The id is both the map key and the first constructor argument, so the two agree. Adding
        // an id a second time replaces the map's object; a test that still holds the old pointer
        // keeps the old object, which the centre no longer finds.
        return map[nId] = std::make_shared<T>(nId, std::forward<A>(args)...);
    }
    std::vector<LONG> Updates()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy made under the lock, so the test can compare it while further posts
        // arrive.
        return m_arrUpdates;
    }
    std::vector<LONG> Shown()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrShown;
    }
    // Empties both lists under one lock, so no post can fall between the two. The option rows and
    // the call check count are left alone.
    void ClearRecords()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrUpdates.clear();
        m_arrShown.clear();
    }
    CAlarmOption& Option() { return *m_pOption; }

    std::map<LONG, std::shared_ptr<CTestCall>> m_mapCalls;
    std::map<LONG, std::shared_ptr<CTestAgent>> m_mapAgents;
    std::map<LONG, std::shared_ptr<CTestInboundGroup>> m_mapInboundGroups;
    std::map<LONG, std::shared_ptr<CTestOutboundGroup>> m_mapOutboundGroups;
    std::map<LONG, std::shared_ptr<CTestEmailBox>> m_mapEmailBoxes;
    std::map<LONG, std::shared_ptr<CTestInboundNumber>> m_mapInboundNumbers;
    std::map<LONG, CString> m_mapSurveys;
    std::vector<CTestAlarmStore::CRow> m_arrRows;
    LONG m_nMemory = 100;
    LONG m_nWebServers = 0;
    bool m_bOption = true;
    int m_nCallChecks = 0;
    std::function<void()> m_fnOnRound;                // at the start of every round
    std::function<void(const CAlarm&)> m_fnOnAdd;     // when a new alarm enters the registry

private:
    template <class T>
    static void Ids(const std::map<LONG, std::shared_ptr<T>>& map, std::vector<LONG>& arrIds)
    {
        // The ids come out in ascending order because the map is sorted, which gives the tests a
        // fixed order of alarms.
        arrIds.clear();
        for (const auto& [nId, pObject] : map)
            arrIds.push_back(nId);
    }
    template <class T>
    static std::shared_ptr<T> Find(const std::map<LONG, std::shared_ptr<T>>& map, LONG nId)
    {
        auto it = map.find(nId);
        return it != map.end() ? it->second : nullptr;
    }

    std::mutex m_mutex;
    std::vector<LONG> m_arrUpdates;
    std::vector<LONG> m_arrShown;
    CUnreadEmailAlarms m_unreadEmail;
    std::unique_ptr<CAlarmOption> m_pOption;
};

// The alarm test fixture with a centre.
class CAlarmEngineTest : public CAlarmTest {
protected:
    // The registry's current version of an alarm; fails the test when it has none.
    static std::shared_ptr<const CAlarm> Stored(LONG nAlarmId)
    {
        std::shared_ptr<const CAlarm> pAlarm = CAlarm::GetObject(nAlarmId);
        // The expectation marks the test as failed but does not end it; the null pointer still
        // goes back to the caller.
        EXPECT_TRUE(pAlarm) << nAlarmId;
        return pAlarm;
    }
    static LONG OpenId(IOpenAlarms& owner, LONG nCode)
    {
        // No open alarm gives -1, so one comparison covers both the presence and the id of the
        // alarm.
        LONG nAlarmId = -1;
        return owner.GetAlarmId(nCode, nAlarmId) ? nAlarmId : -1;
    }

public:
    // Google Test builds a new fixture for each test, so every test starts with an empty centre.
    CTestAlarmCentre m_centre;
};

}  // namespace alarmtest
