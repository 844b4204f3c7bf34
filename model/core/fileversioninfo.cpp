/*
 * Fills the version fields of a program file from a resource record that FindResource supplies,
 * which here exists just for the program's own file and is built in memory. Create works in a
 * fixed order: reset, find the record, copy the fixed part, choose a translation, then read the
 * texts of that translation's block. The getters return what the last Create or Reset left behind.
 * FindResource and GetUserLanguage are virtual, so a derived class can feed another record or
 * language through the same steps.
 */
#include "model/core/fileversioninfo.h"

#include "model/core/versioninfo.h"
#include "platform/timeutil.h"
#include "qel_version_record.h"

namespace {

constexpr WORD kOwnLanguage = LANGID_ENGLISH_US;
constexpr WORD kOwnCodePage = 1200;  // UTF-16

WORD PartOf(DWORD dwMS, DWORD dwLS, int nPart)
{
    switch (nPart) {
    case 0: return LOWORD(dwLS);
    case 1: return HIWORD(dwLS);
    case 2: return LOWORD(dwMS);
    case 3: return HIWORD(dwMS);
    default: return 0;
    }
}

CFileVersionResource OwnResource()
{
    const CVersionRecord& record = CVersionInfo::GetOwnRecord();
    const WORD* pVersion = record.arrFileVersion;
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    // MAKELONG takes the low word first, hence the swapped indexes: 5.2 packs as MAKELONG(2, 5) =
    // 0x00050002.
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = static_cast<DWORD>(MAKELONG(pVersion[1], pVersion[0]));
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = static_cast<DWORD>(MAKELONG(pVersion[3], pVersion[2]));
    fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
    fixed.dwFileFlags = record.dwFileFlags;
    fixed.dwFileOS = VOS_UNKNOWN;  // not a Windows file
    fixed.dwFileType = VFT_APP;
    CFileVersionResource resource;
    resource.fixedInfo = fixed;
    // The copyright line stands in the US-English string table; without one the record has no table.
    if (!record.pszLegalCopyright)
        return resource;
    resource.arrTranslations.push_back(static_cast<DWORD>(MAKELONG(kOwnLanguage, kOwnCodePage)));
    CString strVersion;
    strVersion.Format(u"%hu.%hu.%hu.%hu", pVersion[0], pVersion[1], pVersion[2], pVersion[3]);
    CString strBlock;
    // Create builds the same path from the translation it chose, so the two formats must agree or
    // no text is found. US English 0x0409 and code page 1200 = 0x04B0 give the block name
    // 040904B0.
    strBlock.Format(u"\\StringFileInfo\\%04lX%04X\\", static_cast<DWORD>(kOwnLanguage), kOwnCodePage);
    const std::pair<LPCTSTR, CString> values[] = {
        {u"CompanyName", CString(QEL_COMPANY_NAME)},     {u"FileVersion", strVersion},
        {u"LegalCopyright", record.pszLegalCopyright}, {u"ProductName", CString(record.pszProductName)},
        {u"ProductVersion", strVersion},
    };
    for (const auto& value : values)
        resource.arrStringValues.emplace_back(strBlock + value.first, value.second);
    return resource;
}

// Value names of a string table compare without regard to case, as the system's query does.
const CString* FindStringValue(const CFileVersionResource& resource, const CString& strQuery)
{
    for (const auto& value : resource.arrStringValues)
        if (value.first.CompareNoCase(strQuery) == 0)
            return &value.second;
    return nullptr;
}

}  // namespace

CFileVersionInfo::CFileVersionInfo()
{
    // Inside the constructor the virtual call reaches this class's Reset, not an override.
    Reset();
}

CFileVersionInfo::~CFileVersionInfo() = default;

void CFileVersionInfo::Reset()
{
    m_fixedInfo = VS_FIXEDFILEINFO{};
    for (CString* pstr : {&m_strCompanyName, &m_strFileDescription, &m_strFileVersion, &m_strInternalName,
                          &m_strLegalCopyright, &m_strOriginalFileName, &m_strProductName, &m_strProductVersion,
                          &m_strComments, &m_strLegalTrademarks, &m_strPrivateBuild, &m_strSpecialBuild,
                          &m_strFixedFileVersion})
        pstr->Empty();
}

bool CFileVersionInfo::Create(void* hModule)
{
    return Create(CVersionInfo::GetModuleFilePath(hModule).GetString());
}

bool CFileVersionInfo::Create(LPCTSTR pszPath)
{
    // Done before any exit, so a failed call leaves no fields of an earlier file.
    Reset();
    CFileVersionResource resource;
    if (!pszPath || !FindResource(CString(pszPath), resource))
        return false;

    if (resource.fixedInfo) {
        m_fixedInfo = *resource.fixedInfo;
        m_strFixedFileVersion.Format(u"%u.%u.%u.%u", HIWORD(m_fixedInfo.dwFileVersionMS),
                                     LOWORD(m_fixedInfo.dwFileVersionMS), HIWORD(m_fixedInfo.dwFileVersionLS),
                                     LOWORD(m_fixedInfo.dwFileVersionLS));
    }

    const int nChosen = ChooseTranslation(resource.arrTranslations, GetUserLanguage());
    // A record without translations still counts as success: the fixed part is set and the texts
    // stay empty.
    if (nChosen < 0)
        return true;
    const DWORD dwTranslation = resource.arrTranslations[static_cast<size_t>(nChosen)];
    CString strBlock;
    strBlock.Format(u"\\StringFileInfo\\%04lX%04X\\", static_cast<DWORD>(LOWORD(dwTranslation)), HIWORD(dwTranslation));
    const std::pair<LPCTSTR, CString*> names[] = {
        {u"CompanyName", &m_strCompanyName},       {u"FileDescription", &m_strFileDescription},
        {u"FileVersion", &m_strFileVersion},       {u"InternalName", &m_strInternalName},
        {u"LegalCopyright", &m_strLegalCopyright}, {u"OriginalFileName", &m_strOriginalFileName},
        {u"ProductName", &m_strProductName},       {u"ProductVersion", &m_strProductVersion},
        {u"Comments", &m_strComments},             {u"LegalTrademarks", &m_strLegalTrademarks},
        {u"PrivateBuild", &m_strPrivateBuild},     {u"SpecialBuild", &m_strSpecialBuild},
    };
    // Names absent from the table keep the empty text that Reset gave them.
    for (const auto& name : names)
        if (const CString* pstrValue = FindStringValue(resource, strBlock + name.first))
            *name.second = *pstrValue;
    return true;
}

WORD CFileVersionInfo::GetFileVersion(int nPart) const
{
    return PartOf(m_fixedInfo.dwFileVersionMS, m_fixedInfo.dwFileVersionLS, nPart);
}

WORD CFileVersionInfo::GetProductVersion(int nPart) const
{
    return PartOf(m_fixedInfo.dwProductVersionMS, m_fixedInfo.dwProductVersionLS, nPart);
}

COleDateTime CFileVersionInfo::GetFileDate() const
{
    // FILETIME holds the low half first, the reverse of the field order in the fixed part.
    return COleDateTime(FILETIME{m_fixedInfo.dwFileDateLS, m_fixedInfo.dwFileDateMS});
}

// Tries six matches in falling order of fit and takes the first hit. With entries for 0x0409 and
// 0x0407 and a user language of 0x0807, no entry is equal, but the low byte 0x07 matches the
// second, so the result is 1.
int CFileVersionInfo::ChooseTranslation(const std::vector<DWORD>& arrTranslations, LANGID wUserLanguage)
{
    if (arrTranslations.empty())
        return -1;
    auto find = [&arrTranslations](LANGID wLanguage, bool bPrimary) {
        for (size_t i = 0; i < arrTranslations.size(); ++i) {
            const WORD wEntry = LOWORD(arrTranslations[i]);
            if (bPrimary ? (wEntry & 0xFF) == (wLanguage & 0xFF) : wEntry == wLanguage)
                return static_cast<int>(i);
        }
        return -1;
    };
    // The language is the outer loop, so a related dialect of the user's language beats an exact
    // neutral entry.
    for (LANGID wLanguage : {wUserLanguage, LANGID_NEUTRAL, LANGID{0x0009}})
        for (bool bPrimary : {false, true})
            if (const int nIndex = find(wLanguage, bPrimary); nIndex >= 0)
                return nIndex;
    return 0;
}

bool CFileVersionInfo::FindResource(const CString& strPath, CFileVersionResource& resource) const
{
    if (!CVersionInfo::IsOwnFile(strPath))
        return false;
    resource = OwnResource();
    return true;
}

LANGID CFileVersionInfo::GetUserLanguage() const
{
    return GetUserDefaultLangID();
}
