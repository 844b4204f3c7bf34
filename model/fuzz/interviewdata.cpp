// Interview records as peers and files hand them over: the bytes as an archive, and as a compact text
// (each byte one UTF-16 unit). Whatever they hold, reading ends, and what was read survives writing and
// reading again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "model/contacts/interviewdata.h"
#include "platform/archive.h"
#include "platform/memfile.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

bool Same(const CInterviewData& a, const CInterviewData& b)
{
    return a.GetInterviewId() == b.GetInterviewId() && a.GetSeed() == b.GetSeed() &&
           a.IsCompleted() == b.IsCompleted() && a.GetOrdinal() == b.GetOrdinal() && a.GetValues() == b.GetValues();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CMemFile file(pData, static_cast<UINT>(nSize));
    CInterviewData fromArchive;
    try {
        CArchive ar(&file, CArchive::load);
        fromArchive.Serialize(ar);
    } catch (const CArchiveException&) {
    }
    CMemFile stored;
    {
        CArchive ar(&stored, CArchive::store);
        fromArchive.Serialize(ar);
    }
    stored.SeekToBegin();
    CInterviewData again;
    {
        CArchive ar(&stored, CArchive::load);
        again.Serialize(ar);
    }
    Check(Same(fromArchive, again));

    CInterviewData fromText;
    fromText.FromCompactString(CString(std::u16string(pData, pData + nSize)));
    CInterviewData textAgain;
    textAgain.FromCompactString(fromText.ToCompactString());
    Check(Same(fromText, textAgain));
    CInterviewData listAgain;
    listAgain.FromPropertyListString(fromText.ToPropertyListString());
    Check(Same(fromText, listAgain));
    return 0;
}
