// The report definitions a VxScript file carries: its zip entries "reports/<name>.rdl".
#include <memory>
#include <vector>

#include "model/tasks/vxscripttask.h"
#include "platform/memfile.h"
#include "tevcmn/zip.h"

namespace {

constexpr int kVxReportPrefixLength = 8;  // "reports/"
constexpr int kVxReportSuffixLength = 4;  // ".rdl"

// The report names of the archive in entry order, in lower case; false when the bytes are no archive.
bool ListVxScriptReports(const std::vector<BYTE>& arrBytes, std::vector<CString>& arrNames)
{
    arrNames.clear();
    if (arrBytes.empty() || arrBytes.size() > 0xFFFFFFFFu)
        return false;
    HZIP hZip = OpenZipU(arrBytes.data(), static_cast<unsigned>(arrBytes.size()), ZIP_MEMORY);
    if (!hZip)
        return false;
    ZIPENTRYW entry;
    for (int i = 0; GetZipItemW(hZip, i, &entry) == ZR_OK; ++i) {
        CString strName = entry.name;
        strName.MakeLower();
        if (strName.GetLength() >= kVxReportPrefixLength + kVxReportSuffixLength &&
            strName.Left(kVxReportPrefixLength) == u"reports/" && strName.Right(kVxReportSuffixLength) == u".rdl")
            arrNames.push_back(strName.Mid(kVxReportPrefixLength,
                                           strName.GetLength() - kVxReportPrefixLength - kVxReportSuffixLength));
    }
    CloseZipU(hZip);
    return true;
}

}  // namespace

bool CVxScriptTask::LoadScript(const CMemFile& file) const
{
    auto pState = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(GetState());
    if (!pState)
        return false;
    auto pNames = std::make_shared<std::vector<CString>>();
    if (!ListVxScriptReports(file.GetData(), *pNames))
        return false;
    pState->SetReportNames(std::move(pNames));
    return true;
}
