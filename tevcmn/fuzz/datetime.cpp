// Date-time texts as peers and files give them: the COleDateTime parser under each flag, the
// property-list form, the static tools' test and the clock offset of the time synchronisation. Each
// input byte is one UTF-16 unit. A text that reads must give a valid value that the calendar can
// split, and the property-list form must come back from its own text unchanged.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/oledatetime.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const CString strText{std::u16string(pData, pData + nSize)};
    for (DWORD dwFlags : {DWORD{0}, VAR_DATEVALUEONLY, VAR_TIMEVALUEONLY}) {
        COleDateTime odt;
        if (!odt.ParseDateTime(strText.GetString(), dwFlags)) {
            Check(odt.GetStatus() == COleDateTime::invalid);
            continue;
        }
        Check(odt.GetStatus() == COleDateTime::valid);
        SYSTEMTIME st{};
        Check(odt.GetAsSystemTime(st));
        if (dwFlags == VAR_DATEVALUEONLY) Check(odt.m_dt == std::trunc(odt.m_dt));
        if (dwFlags == VAR_TIMEVALUEONLY) Check(odt.m_dt >= 0 && odt.m_dt < 1);
    }
    COleDateTime odtTools;
    if (CStaticTools::IsDateTime(strText.GetString(), odtTools)) Check(odtTools.GetStatus() == COleDateTime::valid);

    COleDateTime odt;
    if (CPropertyList::TextToDateTime(strText, odt)) {
        COleDateTime odtBack;
        Check(CPropertyList::TextToDateTime(CPropertyList::DateTimeToText(odt), odtBack));
        Check(odtBack.GetStatus() == odt.GetStatus());
        if (odt.GetStatus() == COleDateTime::valid) Check(odtBack.m_dt == odt.m_dt);
    }

    // The offset a peer sends: taken whole or not at all, and given back as it was taken.
    const CString strSaved = CTimeTools::GetSyncData();
    if (CTimeTools::SetSyncData(strText.GetString())) {
        const CString strTaken = CTimeTools::GetSyncData();
        Check(CTimeTools::SetSyncData(strTaken.GetString()) && CTimeTools::GetSyncData() == strTaken);
    } else {
        Check(CTimeTools::GetSyncData() == strSaved);
    }
    Check(CTimeTools::SetSyncData(strSaved.GetString()));
    return 0;
}
