/*
 * Hands out object-group Ids from one counter shared by the whole process. The mutex is held
 * through the database work too, so two callers can't reserve the same block.
 */
#include "server/configdb/objectgroupids.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "model/settings/generalsetting.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/configdb/qeldbodbc.h"

namespace {

constexpr LONG kBlockSize = 10;

struct CCounter {
    std::mutex m_mutex;
    LONG m_nCurrent = -1;   // the last Id handed out; -1 before the first call
    LONG m_nReserved = -1;  // the end of the reserved block
};

CCounter& Counter()
{
    static CCounter s_counter;
    return s_counter;
}

}  // namespace

LONG CObjectGroupIds::GetNext(CQelDbODBC& db)
{
    CCounter& counter = Counter();
    std::lock_guard lock(counter.m_mutex);
    if (counter.m_nCurrent == -1) {
        counter.m_nCurrent = std::max(db.GetMaxObjectGroupId(), CSettings::GetInt(GS_NEXT_OBJECT_GROUP_ID));
        counter.m_nReserved = counter.m_nCurrent;
    }
    const LONG nId = ++counter.m_nCurrent;
    if (nId > counter.m_nReserved) {
        // With a start of 40, the first call returns 41 and stores 51; 42 to 51 then need no
        // write, and 52 stores 62. A restart after 43 continues at 52, leaving a gap but no
        // duplicate.
        counter.m_nReserved = nId + kBlockSize;
        CSettings::SetInt(GS_NEXT_OBJECT_GROUP_ID, counter.m_nReserved);
        if (std::shared_ptr<const CGeneralSetting> pSetting = CSettings::GetGeneralSetting(GS_NEXT_OBJECT_GROUP_ID))
            db.SaveGeneralSetting(*pSetting);
    }
    return nId;
}

void CObjectGroupIds::Reset()
{
    CCounter& counter = Counter();
    std::lock_guard lock(counter.m_mutex);
    counter.m_nCurrent = -1;
    counter.m_nReserved = -1;
}
