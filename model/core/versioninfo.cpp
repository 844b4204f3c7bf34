#include "model/core/versioninfo.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "model/core/propertyfields.h"
#include "qel_version_record.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/timetools.h"

namespace {

// Compares device and inode instead of the paths, so a symbolic link, a hard link or a relative
// spelling of the same file still matches. A path that cannot be examined matches nothing.
bool SameFile(const std::string& strA, const std::string& strB)
{
    struct stat stA {};
    struct stat stB {};
    return stat(strA.c_str(), &stA) == 0 && stat(strB.c_str(), &stB) == 0 && stA.st_dev == stB.st_dev &&
           stA.st_ino == stB.st_ino;
}

}  // namespace

CString CVersionInfo::GetOwnExecutablePath()
{
    std::string str(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", str.data(), str.size());
    // readlink cuts a long path off without an error, so a result that fills all 4096 bytes counts
    // as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= str.size())
        return CString();
    str.resize(static_cast<size_t>(n));
    return CString::FromUtf8(str);
}

const CVersionRecord& CVersionInfo::GetOwnRecord()
{
    static const CVersionRecord s_record = {
        {QEL_FILE_VERSION_MAJOR, QEL_FILE_VERSION_MINOR, QEL_FILE_VERSION_PATCH, QEL_FILE_VERSION_BUILD},
        QEL_FILE_FLAGS,
        QEL_LEGAL_COPYRIGHT,
        QEL_PRODUCT_NAME};
    return s_record;
}

CString CVersionInfo::GetModuleFilePath(void* hModule)
{
    if (!hModule)
        return GetOwnExecutablePath();
    link_map* pMap = nullptr;
    if (dlinfo(hModule, RTLD_DI_LINKMAP, &pMap) != 0 || !pMap || !pMap->l_name)
        return CString();
    std::string strName = pMap->l_name;
    // The dynamic linker lists the main program under an empty name.
    return strName.empty() ? GetOwnExecutablePath() : CString::FromUtf8(strName);
}

bool CVersionInfo::IsOwnFile(const CString& strPath)
{
    return SameFile(strPath.ToUtf8(), "/proc/self/exe");
}

const CVersionRecord* CVersionInfo::FindRecord(const CString& strPath) const
{
    return IsOwnFile(strPath) ? &GetOwnRecord() : nullptr;
}

bool CVersionInfo::Read()
{
    if (m_strModulePath.IsEmpty())
        m_strModulePath = GetOwnExecutablePath();
    const CVersionRecord* pRecord = FindRecord(m_strModulePath);
    if (!pRecord)
        return false;

    const WORD* pVersion = pRecord->arrFileVersion;
    m_strVersion.Format(u"%hu.%hu.%hu.%hu", pVersion[0], pVersion[1], pVersion[2], pVersion[3]);
    m_bTestBuild = pVersion[3] == 0;
    m_dwFileFlags = pRecord->dwFileFlags;
    if (pRecord->pszLegalCopyright)
        m_strCopyright = pRecord->pszLegalCopyright;
    // This is the pointer size of the running process, which fits because only its own file gets
    // this far.
    m_b64Bit = sizeof(void*) == 8;

    struct stat st {};
    // The version is already filled in, so a missing file date becomes null and the read still
    // succeeds.
    if (stat(m_strModulePath.ToUtf8().c_str(), &st) != 0) {
        m_odtFileDate = COleDateTime();
        m_odtFileDate.SetStatus(COleDateTime::null);
        return true;
    }
    COleDateTime odtUTC = COleDateTime::FromTimeTUtc(st.st_mtim.tv_sec);
    m_odtFileDate = odtUTC.GetStatus() == COleDateTime::valid ? CTimeTools::DateTimeUTCToLocal(odtUTC) : odtUTC;
    return true;
}

bool CVersionInfo::ReadFromAddress(const void* pAddress)
{
    Dl_info info{};
    if (pAddress && dladdr(pAddress, &info) && info.dli_fname) {
        // The program itself may be named as it was started (or not at all): take its full path then.
        std::string strName = info.dli_fname;
        m_strModulePath = strName.empty() || SameFile(strName, "/proc/self/exe") ? GetOwnExecutablePath()
                                                                                  : CString::FromUtf8(strName);
    }
    // If the address was not resolved, the path keeps its earlier value, and Read falls back on
    // the executable when that is empty.
    return Read();
}

bool CVersionInfo::ReadFromModule(void* hModule)
{
    if (hModule) {
        const CString strPath = GetModuleFilePath(hModule);
        if (!strPath.IsEmpty())
            m_strModulePath = strPath;
    }
    return Read();
}

bool CVersionInfo::ReadFromFile(LPCTSTR pszPath)
{
    if (pszPath)
        m_strModulePath = pszPath;
    return Read();
}

using propertyfields::Field;

// m_dwFileFlags has no row, so it is not carried over by a property list.
const propertyfields::SField CVersionInfo::s_arrPropertyFields[] = {
    Field<CVersionInfo, &CVersionInfo::m_strModulePath>(u"Mod"),
    Field<CVersionInfo, &CVersionInfo::m_b64Bit>(u"64b"),
    Field<CVersionInfo, &CVersionInfo::m_strVersion>(u"Ver"),
    Field<CVersionInfo, &CVersionInfo::m_strCopyright>(u"Cpy"),
    Field<CVersionInfo, &CVersionInfo::m_bTestBuild>(u"Tst"),
    Field<CVersionInfo, &CVersionInfo::m_odtFileDate>(u"Dat"),
};

CString CVersionInfo::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CVersionInfo::FromPropertyList(LPCTSTR pszText)
{
    propertyfields::FromText(pszText, *this, s_arrPropertyFields);
}

CString CVersionInfo::FormatVersionText(LPCTSTR pszProductName) const
{
    CString str;
    str.Format(u"%s version %s", pszProductName ? pszProductName : u"", m_strVersion.GetString());
    str += m_b64Bit ? u" (64-bit)" : u" (32-bit)";
    if (m_bTestBuild)
        str.AppendFormat(u"  -  BETA from %s", m_odtFileDate.Format(DWORD{0}).GetString());
    return str;
}
