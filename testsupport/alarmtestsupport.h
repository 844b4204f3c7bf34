// Stand-ins for the alarm tests: the statistics writer, the pause registry and an owner's alarm settings;
// and a fixture that installs them with a test clock at a fixed date and empties the registry.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

#include "model/alarms/alarm.h"
#include "model/alarms/alarmclock.h"
#include "model/alarms/alarmoptionbase.h"
#include "model/blocks/alarmsettingsowner.h"
#include "model/blocks/pausealarmsettingsowner.h"
#include "platform/timeutil.h"
#include "testsupport/assertcount.h"
#include "testsupport/objectidsource.h"
#include "testsupport/utf8.h"

namespace alarmtest {

// Inserts get Ids 1, 2, ...; every copy the writer takes is kept.
class CTestStatisticsWriter : public IAlarmStatisticsWriter {
public:
    bool SendSaveAlarm(std::unique_ptr<CAlarm> pCopy, LONG& nId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bRefuse)
            return false;
        if (m_bFailInsert)
            return true;  // taken, but no row: the Id stays as it was
        nId = m_nNextId++;
        pCopy->SetId(nId);
        m_arrInserted.push_back(*pCopy);
        return true;
    }
    bool PostSaveAlarm(std::unique_ptr<CAlarm> pCopy) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bRefuse)
            return false;
        m_arrPosted.push_back(*pCopy);
        return true;
    }
    std::vector<CAlarm> Inserted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrInserted;
    }
    std::vector<CAlarm> Posted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrPosted;
    }
    // The posted versions of one alarm.
    std::vector<CAlarm> PostedOf(LONG nAlarmId)
    {
        std::vector<CAlarm> arr;
        for (const CAlarm& alarm : Posted())
            if (alarm.GetId() == nAlarmId) arr.push_back(alarm);
        return arr;
    }
    void Refuse(bool bRefuse)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRefuse = bRefuse;
    }
    void FailInsert(bool bFail)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bFailInsert = bFail;
    }

private:
    std::mutex m_mutex;
    LONG m_nNextId = 1;
    bool m_bRefuse = false;
    bool m_bFailInsert = false;
    std::vector<CAlarm> m_arrInserted;
    std::vector<CAlarm> m_arrPosted;
};

// The pause registry: its Ids through the object-type id query, its names through the directory.
class CTestPauseDirectory : public IAlarmPauseDirectory {
public:
    void Set(std::map<LONG, CString> mapPauses)
    {
        m_mapPauses = std::move(mapPauses);
        std::vector<LONG> vecIds;
        for (const auto& [nId, strName] : m_mapPauses)
            vecIds.push_back(nId);
        CTestObjectIds::Set<EObjectType::Pause>(std::move(vecIds));
    }
    CString GetPauseName(LONG nPauseId) override
    {
        auto it = m_mapPauses.find(nPauseId);
        return it != m_mapPauses.end() ? it->second : CString();
    }

private:
    std::map<LONG, CString> m_mapPauses;
};

// An owner's alarm entries by code.
class CTestAlarmSettings : public CAlarmSettingsOwner {
public:
    struct CEntry {
        bool m_bEnabled = false;
        COleDateTimeSpan m_span;
        LONG m_nCount = 0;
    };
    bool GetAlarmEnabled(LONG nKind) const override { return Find(nKind).m_bEnabled; }
    void SetAlarmEnabled(LONG nKind, bool bEnabled) override { m_mapEntries[nKind].m_bEnabled = bEnabled; }
    COleDateTimeSpan GetAlarmSpan(LONG nKind) const override { return Find(nKind).m_span; }
    void SetAlarmSpan(LONG nKind, const COleDateTimeSpan& span) override { m_mapEntries[nKind].m_span = span; }
    LONG GetAlarmCount(LONG nKind) const override { return Find(nKind).m_nCount; }
    void SetAlarmCount(LONG nKind, LONG nCount) override { m_mapEntries[nKind].m_nCount = nCount; }
    void SetTime(LONG nKind, int nSeconds)
    {
        SetAlarmEnabled(nKind, true);
        SetAlarmSpan(nKind, COleDateTimeSpan(0, 0, 0, nSeconds));
    }
    void SetCount(LONG nKind, LONG nCount)
    {
        SetAlarmEnabled(nKind, true);
        SetAlarmCount(nKind, nCount);
    }

private:
    CEntry Find(LONG nKind) const
    {
        auto it = m_mapEntries.find(nKind);
        return it != m_mapEntries.end() ? it->second : CEntry();
    }
    std::map<LONG, CEntry> m_mapEntries;
};

class CTestPauseAlarmSettings : public CPauseAlarmSettingsOwner {
public:
    bool GetPauseAlarm(LONG nPauseId, bool& bEnabled, COleDateTimeSpan& spanThreshold) const override
    {
        auto it = m_mapAlarms.find(nPauseId);
        if (it == m_mapAlarms.end())
            return false;
        bEnabled = it->second.first;
        spanThreshold = it->second.second;
        return true;
    }
    void SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanThreshold) override
    {
        m_mapAlarms[nPauseId] = {bEnabled, spanThreshold};
    }
    void GetPauseIds(CList<LONG, LONG>& listIds) const override
    {
        listIds.RemoveAll();
        for (const auto& [nId, entry] : m_mapAlarms)
            listIds.AddTail(nId);
    }
    bool PauseExists(LONG nPauseId) const override { return m_mapAlarms.count(nPauseId) != 0; }

private:
    std::map<LONG, std::pair<bool, COleDateTimeSpan>> m_mapAlarms;
};

// Installs the clock, the writer and the pause directory (the pause reasons stay unknown until a test sets
// them); counts debug assertions; the alarm registry starts and ends empty.
class CAlarmTest : public CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CAlarm::EraseAll();
        CAlarm::SetStatisticsWriter(&m_writer);
        CAlarmOptionBase::SetPauseDirectory(&m_pauses);
    }
    void TearDown() override
    {
        CAlarmOptionBase::SetPauseDirectory(nullptr);
        CTestObjectIds::ResetAll();
        CAlarm::SetStatisticsWriter(nullptr);
        CAlarm::EraseAll();
        CAssertCounter::TearDown();
    }
    void AdvanceSeconds(int nSeconds) { m_clock.Advance(static_cast<DWORD>(nSeconds) * 1000); }

    CTestClock m_clock{2024, 3, 1, 10, 0, 0};  // the date every alarm test starts at
    CTestStatisticsWriter m_writer;
    CTestPauseDirectory m_pauses;
};

using testsupport::U8;

}  // namespace alarmtest
