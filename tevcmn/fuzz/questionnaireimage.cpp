// Questionnaire images as files and peers give them: a damaged one must be refused with an archive
// exception, and one that loads must store again to bytes that load and store to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/archiveversion.h"
#include "tevcmn/questionnaire.h"

namespace {

std::vector<BYTE> StoreImage(CQuestionnaire& questionnaire)
{
    CMemFile file;
    CArchiveVersion ar(&file, CArchive::store);
    questionnaire.Serialize(ar, CString());
    ar.Close();
    return std::vector<BYTE>(file.GetData().begin(), file.GetData().begin() + static_cast<std::ptrdiff_t>(file.GetLength()));
}

bool LoadImage(const BYTE* pData, size_t nSize, CQuestionnaire& questionnaire)
{
    CMemFile file(pData, static_cast<UINT>(nSize));
    CArchiveVersion ar(&file, CArchive::load);
    try {
        questionnaire.Serialize(ar, CString());
        return true;
    } catch (const CArchiveException&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CQuestionnaire first;
    if (!LoadImage(pData, nSize, first)) return 0;
    const std::vector<BYTE> arrStored = StoreImage(first);
    CQuestionnaire second;
    if (!LoadImage(arrStored.data(), arrStored.size(), second)) std::abort();
    if (StoreImage(second) != arrStored) std::abort();
    return 0;
}
