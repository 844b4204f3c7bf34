// Compiled zone files (TZif) as the system gives them, damaged or planted ones included, read through the
// same checks and reader as the system's files. A file that reads must answer, at any instant, an offset
// within the format's range (more than -25 hours, less than 26); any sanitizer report is a failure.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include "tevcmn/zoneinfo.h"

namespace {

std::vector<int64_t> Instants()
{
    std::vector<int64_t> arr = {std::numeric_limits<int64_t>::min(), -(int64_t{1} << 40), -2208988800, -1, 0,
                                1774746000, 1793926800, 4102444800, 253402300799, int64_t{1} << 40,
                                std::numeric_limits<int64_t>::max()};
    // Every half day of a few years around each rule change the footer may describe.
    for (int64_t t = 4102444800; t < 4102444800 + 3 * 366 * 86400; t += 86400 / 2) arr.push_back(t);
    return arr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::vector<int64_t> s_arrInstants = Instants();
    std::vector<int> arrOffsets;
    if (!tevcmn::ZoneBytesOffsetsAt(std::string_view(reinterpret_cast<const char*>(pData), nSize), s_arrInstants, arrOffsets))
        return 0;
    if (arrOffsets.size() != s_arrInstants.size()) std::abort();
    for (int nOffset : arrOffsets)
        if (nOffset < -89999 || nOffset > 93599) std::abort();
    return 0;
}
