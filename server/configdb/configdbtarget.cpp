#include "server/configdb/configdbtarget.h"

#include <mutex>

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
        source = s_timeoutSource;
    }
    return source ? source() : 0;
}
