#include "testsupport/timezone.h"

#include <cstdlib>
#include <ctime>

CScopedTimeZone::CScopedTimeZone(const char* pszZone)
{
    const char* pszOld = std::getenv("TZ");
    m_bHadZone = pszOld != nullptr;
    m_strOld = pszOld ? pszOld : "";
    setenv("TZ", pszZone, 1);
    tzset();
}

CScopedTimeZone::~CScopedTimeZone()
{
    if (m_bHadZone)
        setenv("TZ", m_strOld.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
