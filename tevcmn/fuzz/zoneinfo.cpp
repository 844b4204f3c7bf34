// Compiled zone files (TZif) as the system gives them, damaged or planted ones included. A file that
// reads must answer, at any instant, an offset within a day; any sanitizer report is a failure.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "tevcmn/zoneinfo.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

void CheckOffset(const tevcmn::CZoneData& zone, int64_t tUTC)
{
    const int nOffset = tevcmn::ZoneOffsetAt(zone, tUTC);
    Check(nOffset >= -89999 && nOffset <= 93599);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const auto pZone = tevcmn::ReadZoneFile(std::string_view(reinterpret_cast<const char*>(pData), nSize));
    if (!pZone) return 0;
    const int64_t s_arrInstants[] = {std::numeric_limits<int64_t>::min(), -(int64_t{1} << 40), -2208988800, -1, 0,
                                     1774746000, 1793926800, 4102444800, 253402300799, int64_t{1} << 40,
                                     std::numeric_limits<int64_t>::max()};
    for (int64_t t : s_arrInstants) CheckOffset(*pZone, t);
    // Every day of a few years around each rule change the footer may describe.
    for (int64_t t = 4102444800; t < 4102444800 + 3 * 366 * 86400; t += 86400 / 2) CheckOffset(*pZone, t);
    return 0;
}
