// CVersionInfo: the version data of one program file, as shown to users and sent to supervisors.
//
// Linux files carry no version resources. The program's own record is compiled in (made by the build,
// see the model CMake file); any other file has none, which Read reports like a file without one.
// Libraries of this system are linked into the program, so the module that contains a library
// function is the program and reads the program's record.
#pragma once

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

constexpr DWORD VS_FF_DEBUG = 0x00000001;
constexpr DWORD VS_FF_PRERELEASE = 0x00000002;

// The fixed part and the one string the program reads of a version resource.
struct CVersionRecord {
    WORD arrFileVersion[4];  // most significant first
    DWORD dwFileFlags;
    LPCTSTR pszLegalCopyright;  // null: no US-English string table
    LPCTSTR pszProductName;     // the name the program shows itself under
};

namespace propertyfields {
struct SField;
}

class CVersionInfo {
public:
    CVersionInfo() = default;
    CVersionInfo(const CVersionInfo&) = default;
    CVersionInfo& operator=(const CVersionInfo&) = default;
    virtual ~CVersionInfo() = default;

    // Reads the file at the module path, the program's own when the path is empty. False, with every
    // field as it was, when the file has no version record.
    bool Read();
    // These set the module path first, unless their argument is null.
    bool ReadFromAddress(const void* pAddress);
    bool ReadFromModule(void* hModule);  // a handle from dlopen
    bool ReadFromFile(LPCTSTR pszPath);

    const CString& GetModulePath() const { return m_strModulePath; }
    const CString& GetVersion() const { return m_strVersion; }
    bool Is64Bit() const { return m_b64Bit; }
    const CString& GetCopyright() const { return m_strCopyright; }
    bool IsTestBuild() const { return m_bTestBuild; }
    DWORD GetFileFlags() const { return m_dwFileFlags; }
    const COleDateTime& GetFileDate() const { return m_odtFileDate; }

    // Keys "Mod", "64b", "Ver", "Cpy", "Tst", "Dat" in this order; the file flags are not part of it.
    CString ToPropertyList() const;
    // Keys that are absent leave their fields as they are.
    void FromPropertyList(LPCTSTR pszText);
    // "<name> version <version> (64-bit)", and for a test build "  -  BETA from <file date>".
    CString FormatVersionText(LPCTSTR pszProductName) const;

    // The program's own full path (empty when the system cannot tell).
    static CString GetOwnExecutablePath();
    // The file of a module handle from dlopen: the program's own for the program and for null; empty when
    // the handle names nothing.
    static CString GetModuleFilePath(void* hModule);
    // The file is the program's own (under any name).
    static bool IsOwnFile(const CString& strPath);
    // The record compiled into the program.
    static const CVersionRecord& GetOwnRecord();

protected:
    // The record of the file at strPath, or null. The program's own file gives its compiled-in record.
    virtual const CVersionRecord* FindRecord(const CString& strPath) const;

private:
    static const propertyfields::SField s_arrPropertyFields[];
    CString m_strModulePath;
    CString m_strVersion;
    bool m_b64Bit = false;
    CString m_strCopyright;
    bool m_bTestBuild = false;
    DWORD m_dwFileFlags = 0;
    COleDateTime m_odtFileDate;
};
