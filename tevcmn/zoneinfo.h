// The compiled zone files (TZif) behind CTimeTools' zone conversions, read by cctz from the system's zone
// database ($TZDIR, else /usr/share/zoneinfo). A file that is damaged or not a zone file at all names no
// zone. Each zone is read once per process.
#pragma once

#include <cstdint>
#include <string>

namespace tevcmn {

// East of UTC positive, in seconds, of the zone that the compiled file at strPath (an absolute path) holds,
// at a UTC instant in seconds since 1970; false when the file does not read as a zone.
bool ZoneFileOffsetAt(const std::string& strPath, int64_t tUTC, int& nOffset);

}  // namespace tevcmn
