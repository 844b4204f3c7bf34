// Call statistics records as the telephony server sends them: the first byte chooses the "STATIS" text
// line (each following byte one UTF-16 unit) or the packed binary record. Neither form may crash; a
// binary record that loads whole is stored and loaded again to the same fields, in the current version.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "server/telephony/callstat.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

bool Load(const uint8_t* pData, size_t nSize, CallStat& stat)
{
    CMemFile file(pData, static_cast<UINT>(nSize));
    CArchive ar(&file, CArchive::load);
    try {
        stat.SerializeArchive(ar);
        return true;
    } catch (const CArchiveException&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0 || nSize > 1 << 16) return 0;
    const COleDateTime odtFixed(46000.5);
    if ((pData[0] & 1) == 0) {
        CallStat stat(0, odtFixed, 0, 0);
        stat.ParseLine(CString{std::u16string(pData + 1, pData + nSize)});
        (void)stat.FormatLine();
        return 0;
    }
    CallStat stat(0, odtFixed, 0, 0);
    if (!Load(pData + 1, nSize - 1, stat)) return 0;
    std::vector<BYTE> arrStored;
    {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        stat.SerializeArchive(ar);
        arrStored = file.GetData();
    }
    CallStat again(0, odtFixed, 0, 0);
    Check(Load(arrStored.data(), arrStored.size(), again));
    Check(again.GetVersion() == CallStat::CURRENT_VERSION);
    Check(again.FormatLine() == stat.FormatLine());
    Check(again.GetDialingMode() == stat.GetDialingMode() && again.GetTag() == stat.GetTag());
    return 0;
}
