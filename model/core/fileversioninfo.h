// CFileVersionInfo: the version fields of a program file: the fixed part (file and product version,
// flags, operating system, type, date) and the twelve standard texts, taken from the string table whose
// language suits the user best.
//
// Linux files carry no version resources. The program's own file answers with the record the build
// compiled in (CVersionInfo::GetOwnRecord and the company name): its version as file and product
// version, one US-English string table (none when the record has no copyright line) with the company
// and product names, the copyright and both versions as text. Any other file has no version resource:
// Create is false, every field reset.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/cstring.h"
#include "platform/langid.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// The fixed part of a version resource, in the Windows layout.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VOS_UNKNOWN = 0;
constexpr DWORD VFT_APP = 1;

// What a file's version resource answers to the three queries Create makes.
struct CFileVersionResource {
    std::optional<VS_FIXEDFILEINFO> fixedInfo;                // "\"
    std::vector<DWORD> arrTranslations;                       // "\VarFileInfo\Translation": language low, code page high
    std::vector<std::pair<CString, CString>> arrStringValues;  // "\StringFileInfo\<block>\<name>" and its text
};

class CFileVersionInfo {
public:
    CFileVersionInfo();
    CFileVersionInfo(const CFileVersionInfo&) = default;
    CFileVersionInfo& operator=(const CFileVersionInfo&) = default;
    virtual ~CFileVersionInfo();
    virtual void Reset();

    // A module handle from dlopen (null: the program itself).
    bool Create(void* hModule);
    bool Create(LPCTSTR pszPath);

    // Part 0 is the lowest 16 bits of the version, 3 the highest; any other part 0.
    WORD GetFileVersion(int nPart) const;
    WORD GetProductVersion(int nPart) const;
    DWORD GetFileOS() const { return m_fixedInfo.dwFileOS; }
    DWORD GetFileType() const { return m_fixedInfo.dwFileType; }
    // The fixed part's date, in local time.
    COleDateTime GetFileDate() const;

    CString GetCompanyName() const { return m_strCompanyName; }
    CString GetFileDescription() const { return m_strFileDescription; }
    CString GetFileVersionString() const { return m_strFileVersion; }
    CString GetInternalName() const { return m_strInternalName; }
    CString GetLegalCopyright() const { return m_strLegalCopyright; }
    CString GetOriginalFileName() const { return m_strOriginalFileName; }
    CString GetProductName() const { return m_strProductName; }
    CString GetProductVersionString() const { return m_strProductVersion; }
    CString GetComments() const { return m_strComments; }
    CString GetLegalTrademarks() const { return m_strLegalTrademarks; }
    CString GetPrivateBuild() const { return m_strPrivateBuild; }
    CString GetSpecialBuild() const { return m_strSpecialBuild; }
    // "%u.%u.%u.%u" of the fixed part's file version, most significant first.
    CString GetFixedFileVersionText() const { return m_strFixedFileVersion; }

    // The index of the translation to read for a user of that language: the user's language exactly, or
    // its primary language; else neutral, else English, each exactly or by primary language; else the
    // first. -1 for an empty table.
    static int ChooseTranslation(const std::vector<DWORD>& arrTranslations, LANGID wUserLanguage);

protected:
    // The version resource of the file; false when it has none.
    virtual bool FindResource(const CString& strPath, CFileVersionResource& resource) const;
    virtual LANGID GetUserLanguage() const;

private:
    VS_FIXEDFILEINFO m_fixedInfo;
    CString m_strCompanyName;
    CString m_strFileDescription;
    CString m_strFileVersion;
    CString m_strInternalName;
    CString m_strLegalCopyright;
    CString m_strOriginalFileName;
    CString m_strProductName;
    CString m_strProductVersion;
    CString m_strComments;
    CString m_strLegalTrademarks;
    CString m_strPrivateBuild;
    CString m_strSpecialBuild;
    CString m_strFixedFileVersion;
};
