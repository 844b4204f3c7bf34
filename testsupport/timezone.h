// Test helper: local time in a zone other than UTC (the machines run on UTC).
#pragma once

#include <string>

// The process's local time zone (TZ) while the object lives, and the zone it found restored after. The
// machines run on UTC, where local time and UTC agree whatever a conversion does, so tests of local time
// run in a zone with an offset (and with clock changes).
class CScopedTimeZone {
public:
    explicit CScopedTimeZone(const char* pszZone);
    ~CScopedTimeZone();
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
    bool m_bHadZone;
    std::string m_strOld;
};
