// The newest client program in an update folder that a connecting client may take: one whose version
// shares the server's first three numbers and whose maker is one of the accepted companies.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "model/core/fileversioninfo.h"
#include "qel_version_record.h"
#include "server/app/qelapp.h"

namespace {

// Four numbers separated by "."; anything else gives fewer or more.
std::vector<ULONG> SplitVersion(const CString& strVersion)
{
    std::vector<ULONG> arrNumbers;
    const std::string str = strVersion.ToUtf8();
    size_t nStart = 0;
    for (;;) {
        const size_t nDot = str.find('.', nStart);
        const std::string strPart = str.substr(nStart, nDot == std::string::npos ? std::string::npos : nDot - nStart);
        if (strPart.empty() || strPart.find_first_not_of("0123456789") != std::string::npos || strPart.size() > 9)
            return {};
        arrNumbers.push_back(static_cast<ULONG>(std::stoul(strPart)));
        if (nDot == std::string::npos)
            return arrNumbers;
        nStart = nDot + 1;
    }
}

// The company alone, its partner and the telephony maker alone, and each of the two jointly with the
// company in either order; names the build leaves empty take no part.
bool IsAcceptedCompany(const CString& strCompany)
{
    const CString strOwn(QEL_COMPANY_NAME);
    std::vector<CString> arrAccepted{strOwn};
    for (const CString& strOther : {CString(QEL_PARTNER_COMPANY_NAME), CString(QEL_TELEPHONY_COMPANY_NAME)}) {
        if (strOther.IsEmpty())
            continue;
        arrAccepted.push_back(strOther);
        arrAccepted.push_back(strOwn + u" & " + strOther);
        arrAccepted.push_back(strOther + u" & " + strOwn);
    }
    for (const CString& strAccepted : arrAccepted)
        if (!strAccepted.IsEmpty() && strCompany == strAccepted)
            return true;
    return false;
}

}  // namespace

bool CQelApp::ReadExecutableVersion(const CString& strPath, CString& strVersion, CString& strCompany)
{
    CFileVersionInfo info;
    if (!info.Create(strPath))
        return false;
    strVersion.Format(u"%u.%u.%u.%u", info.GetFileVersion(0), info.GetFileVersion(1), info.GetFileVersion(2),
                      info.GetFileVersion(3));
    strCompany = info.GetCompanyName();
    return true;
}

bool CQelApp::FindNewestCompatibleExecutable(const CString& strFolder, const CString& strPlatform, CString& strPath,
                                             CString& strVersion)
{
    if (strFolder.IsEmpty())
        return false;
    // The program's own file version, as its version record holds it.
    const std::vector<ULONG> arrOwn{QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH,
                                    QEL_FILE_VERSION_BUILD};
    std::vector<ULONG> arrBest(4, 0);
    bool bFound = false;
    // The platform folder comes from a client: it is cut to a plain name, and one that names the update
    // folder itself or its parent is none.
    std::u16string strSub;
    for (char16_t ch : strPlatform.view())
        if (std::u16string_view(u"\\/:*?\"<>|").find(ch) == std::u16string_view::npos)
            strSub += ch;
    if (strSub == u"." || strSub == u"..")
        return false;
    std::filesystem::path folder(strFolder.ToUtf8());
    if (!strSub.empty())
        folder /= CString(strSub).ToUtf8();
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const CString strName = CString::FromUtf8(it->path().filename().string());
        if (strName.GetLength() < 4 || strName.Right(4).CompareNoCase(u".exe") != 0 || !it->is_regular_file(error))
            continue;
        const CString strFile = CString::FromUtf8(it->path().string());
        CString strFileVersion, strCompany;
        if (!ReadExecutableVersion(strFile, strFileVersion, strCompany))
            continue;
        const std::vector<ULONG> arrNumbers = SplitVersion(strFileVersion);
        strCompany.Trim();
        if (arrNumbers.size() != 4 || !IsAcceptedCompany(strCompany))
            continue;
        if (arrOwn.size() == 4 && !std::equal(arrOwn.begin(), arrOwn.begin() + 3, arrNumbers.begin()))
            continue;
        for (size_t i = 0; i < 4; ++i) {
            if (arrNumbers[i] < arrBest[i])
                break;
            if (arrNumbers[i] > arrBest[i]) {
                arrBest = arrNumbers;
                strPath = strFile;
                strVersion = strFileVersion;
                bFound = true;
                break;
            }
        }
    }
    return bFound;
}
