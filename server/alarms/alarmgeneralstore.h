// Where a changed general alarm entry is saved: one row of the general alarm table. The server's alarm
// options save through the configuration database, on a fresh connection per change of the options.
#pragma once

#include <functional>
#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

class IQelDb;

class IAlarmGeneralStore {
public:
    virtual ~IAlarmGeneralStore() = default;
    // False when the row could not be saved; the store reports why.
    virtual bool SaveAlarmGeneral(LONG nAlarmId, bool bAlarmOn, LONG nValue, const CString& strAlarmName) = 0;
};
// Null: no database to save to.
using CAlarmGeneralStoreFactory = std::function<std::unique_ptr<IAlarmGeneralStore>()>;

// The rows saved through the configuration database.
class CQelDbAlarmGeneralStore : public IAlarmGeneralStore {
public:
    explicit CQelDbAlarmGeneralStore(std::shared_ptr<IQelDb> pDb);
    bool SaveAlarmGeneral(LONG nAlarmId, bool bAlarmOn, LONG nValue, const CString& strAlarmName) override;

    // The server's factory: a new connection, writable, reporting to the log, connected at once. A failed
    // connection is reported by the configuration database and every save then answers false.
    static std::unique_ptr<IAlarmGeneralStore> Open();

private:
    std::shared_ptr<IQelDb> m_pDb;
};
