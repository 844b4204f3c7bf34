// The alarms of an entry point (an inbound number, an e-mail box): per alarm code whether it is on and its
// threshold in whole seconds; a flag alarm has no threshold. Kept as the compact alarm text "code:value;",
// one entry per alarm that is on, in the entry point's fixed order.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

class CEntryPointAlarms {
public:
    struct Alarm {
        LONG nCode = 0;
        bool bFlag = false;  // on or off only; written with the value 0
        bool bOn = false;
        LONG nSeconds = 0;
    };
    // The alarms in their text order; the codes of flag alarms are named in flagCodes.
    CEntryPointAlarms(std::initializer_list<LONG> codes, std::initializer_list<LONG> flagCodes);

    bool operator==(const CEntryPointAlarms& other) const;

    bool IsOn(LONG nCode) const;
    LONG GetSeconds(LONG nCode) const;
    // Unknown codes are ignored.
    void Set(LONG nCode, bool bOn, LONG nSeconds = 0);

    CString GetAlarmsString() const;
    // Every alarm off, then on for each entry of two whole numbers with a known code; the thresholds of
    // the alarms not named keep their values.
    void SetAlarmsFromString(const CString& strText);

private:
    Alarm* Find(LONG nCode);
    const Alarm* Find(LONG nCode) const;

    std::vector<Alarm> m_vecAlarms;
};
