// The compiled zone files (TZif) behind CTimeTools' zone conversions, read from their bytes. A file that
// is damaged or not a zone file at all gives null: every count and offset is checked against the bytes
// present and the format's limits before it is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace tevcmn {

struct CZoneData;

std::shared_ptr<const CZoneData> ReadZoneFile(std::string_view svBytes);
// East of UTC positive, in seconds, at a UTC instant in seconds since 1970.
int ZoneOffsetAt(const CZoneData& zone, int64_t tUTC);

}  // namespace tevcmn
