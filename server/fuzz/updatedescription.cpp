// The data update's description as the contact-list tool reads it from a file: any bytes. Whatever it
// reads, the server's own writing of that description reads back to the same ids, numbers and fields.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/lists/lsthelper.h"

namespace {

void Check(bool bOk)
{
    if (!bOk) std::abort();
}

bool SameFields(const std::vector<CContactListField>& a, const std::vector<CContactListField>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].GetName() != b[i].GetName() || a[i].GetType() != b[i].GetType() || a[i].GetSize() != b[i].GetSize() ||
            a[i].GetRolesText() != b[i].GetRolesText())
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    lsthelper::SUpdateDescription description;
    if (!lsthelper::ReadUpdateDescription(std::string_view(reinterpret_cast<const char*>(pData), nSize), description)) return 0;
    // No text of the server holds U+0000 (the database layer refuses it), nor does a description it writes.
    for (const CContactListField& field : description.arrFields)
        if (field.GetName().view().find(u'\0') != std::u16string_view::npos || field.GetRolesText().view().find(u'\0') != std::u16string_view::npos)
            return 0;
    lsthelper::SUpdateDescription again;
    Check(lsthelper::ReadUpdateDescription(lsthelper::WriteUpdateDescription(description), again));
    Check(again.arrContactIds == description.arrContactIds);
    Check(again.nContactsToAdd == description.nContactsToAdd);
    Check(again.bFieldsGiven == description.bFieldsGiven);
    Check(SameFields(again.arrFields, description.arrFields));
    return 0;
}
