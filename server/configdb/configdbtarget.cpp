/*
 * Holds the process-wide connection target and the query time-out source, both guarded by one
 * mutex and handed over as copies, so a later change does not reach a copy already taken. The
 * schema helpers keep no state and only build names.
 */
#include "server/configdb/configdbtarget.h"

#include <algorithm>
#include <mutex>

#include "model/settings/generalsetting.h"

namespace {

std::mutex s_mutex;
CConfigDbTarget s_target;
std::function<DWORD()> s_timeoutSource;

}  // namespace

void SetConfigDbTarget(const CConfigDbTarget& target)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_target = target;
}

CConfigDbTarget GetConfigDbTarget()
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_target;
}

void SetConfigDbQueryTimeoutSource(std::function<DWORD()> source)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    s_timeoutSource = std::move(source);
}

DWORD GetConfigDbQueryTimeout()
{
    std::function<DWORD()> source;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        // Copied so that the source runs after the lock is released; it may then call these
        // functions itself without deadlock on the non-recursive mutex.
        source = s_timeoutSource;
    }
    if (source) return source();
    // The general setting of the main database's query time-out, as long as it is loaded: an instance that
    // connects before the general settings (the start-up's) has no time-out.
    lfobjectmap::CReadGuard guard;
    const CGeneralSetting* pSetting = CGeneralSetting::Borrow(GENERAL_SETTING_QUERY_TIMEOUT);
    if (pSetting == nullptr) return 0;
    // Limits the time-out to 0 through 3600 seconds: -5 becomes 0, 7200 becomes 3600.
    return static_cast<DWORD>(std::clamp<LONG>(pSetting->GetLongValue(), 0, 3600));
}

CString OwnSchemaOf(const CString& strConfigurationSchema, const char16_t* pszOwn)
{
    return strConfigurationSchema.IsEmpty() ? CString(pszOwn) : strConfigurationSchema + u"_" + pszOwn;
}

CString ListsSchemaOf(const CString& strConfigurationSchema)
{
    return OwnSchemaOf(strConfigurationSchema, u"lists");
}

CString SurveysSchemaOf(const CString& strConfigurationSchema)
{
    return OwnSchemaOf(strConfigurationSchema, u"surveys");
}
