// The open-alarm map of an object an alarm can concern: from alarm code to the Id of the object's open
// alarm of that code, so an object has at most one open alarm per code. The alarm evaluation raises,
// refreshes and closes alarms through it.
#pragma once

#include <map>

#include "platform/types.h"

class IOpenAlarms {
public:
    // False when the object has no open alarm of the code.
    virtual bool GetAlarmId(LONG nCode, LONG& nAlarmId) = 0;
    virtual void SetAlarmId(LONG nCode, LONG nAlarmId) = 0;
    virtual void RemoveAlarmId(LONG nCode) = 0;

protected:
    ~IOpenAlarms() = default;
};

// The map itself; its owner guards it with the lock of the state that holds it.
class COpenAlarmMap : public IOpenAlarms {
public:
    bool GetAlarmId(LONG nCode, LONG& nAlarmId) override;
    void SetAlarmId(LONG nCode, LONG nAlarmId) override { m_mapAlarms[nCode] = nAlarmId; }
    void RemoveAlarmId(LONG nCode) override { m_mapAlarms.erase(nCode); }
    bool IsEmpty() const { return m_mapAlarms.empty(); }

    // Writes the current version of every open alarm once more, in code order, when its owner ends, so
    // that the stored rows get the latest values; Ids the registry no longer holds are skipped.
    void WriteOpenAlarms() const;

private:
    std::map<LONG, LONG> m_mapAlarms;
};
