// The compiled zone files (TZif) behind CTimeTools' zone conversions, read by cctz from the system's zone
// database ($TZDIR, else /usr/share/zoneinfo). A file that is damaged or not a zone file at all names no
// zone. Each zone is read once per process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tevcmn {

// East of UTC positive, in seconds, of the zone that the compiled file at strPath (an absolute path) holds,
// at a UTC instant in seconds since 1970; false when the file does not read as a zone.
bool ZoneFileOffsetAt(const std::string& strPath, int64_t tUTC, int& nOffset);

// The same for bytes handed in as a zone file, read through the same checks and reader as a system
// file, at each of arrInstants: for the fuzz target. Every call loads a zone of its own, which stays
// loaded for the process's life.
bool ZoneBytesOffsetsAt(std::string_view bytes, const std::vector<int64_t>& arrInstants, std::vector<int>& arrOffsets);

}  // namespace tevcmn
