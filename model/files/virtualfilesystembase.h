// The model of one remote file browse: the request a supervisor console made (path, name patterns,
// options, the change it asked for) together with the answer (the entries found, the outcome of the
// change). The server's browser fills it and the supervisor protocol sends it in MFC archive form; the
// console reads it back with the same classes.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/timeutil.h"
#include "platform/types.h"

class CArchive;

// One entry of the answer: a file or folder name, a place (the file-system root) or one of the two
// root markers, a single backslash (drives) and two backslashes (network locations).
class CVirtualFileSystemObject : public CObject {
    DECLARE_SERIAL(CVirtualFileSystemObject)

public:
    CVirtualFileSystemObject() = default;
    CVirtualFileSystemObject(const CVirtualFileSystemObject& other) = default;
    CVirtualFileSystemObject& operator=(const CVirtualFileSystemObject& other) = default;
    ~CVirtualFileSystemObject() override = default;

    void Serialize(CArchive& ar) override;

    bool IsPlainFile() const;
    bool IsRootMarker() const;
    // "Drives" and "Network Locations" for the markers, otherwise the name.
    CString GetDisplayName() const;

    CString m_strName;
    bool m_bIsFolder = false;
    bool m_bIsLocation = false;
    DWORD m_dwReserved1 = 0;
    DWORD m_dwReserved2 = 0;
    FILETIME m_ftLastWrite{};
    ULONGLONG m_nSize = 0;
};

class CVirtualFileSystemBase {
public:
    static constexpr int FORMAT_VERSION = 2;

    CVirtualFileSystemBase();
    CVirtualFileSystemBase(const CVirtualFileSystemBase&) = delete;
    // Every member but the format version; the entries are copied.
    CVirtualFileSystemBase& operator=(const CVirtualFileSystemBase& other);
    virtual ~CVirtualFileSystemBase();

    virtual INT_PTR GetCount() const { return static_cast<INT_PTR>(m_arrEntries.size()); }
    // Null outside the range.
    virtual CVirtualFileSystemObject* GetAt(INT_PTR nIndex) const;
    // Reading: an archive that ends after the entries leaves the rest at the reset values; one that ends
    // inside the entries throws CArchiveException to the caller.
    virtual void Serialize(CArchive& ar);

    void ResetState();
    void SortByDisplayName();
    void AddEntry(std::unique_ptr<CVirtualFileSystemObject> pEntry) { m_arrEntries.push_back(std::move(pEntry)); }

    int m_nFormatVersion = FORMAT_VERSION;
    BOOL m_bIsDirectory = TRUE;
    CString m_strPath;
    CString m_strPatternList;
    BOOL m_bFoldersOnly = FALSE;
    CString m_strNewFolderName;
    BOOL m_bCreateFolder = FALSE;
    BOOL m_bRename = FALSE;
    BOOL m_bDelete = FALSE;
    DWORD m_dwLastError = 0;
    CString m_strErrorItem;
    BOOL m_bPathReset = FALSE;

protected:
    std::vector<std::unique_ptr<CVirtualFileSystemObject>> m_arrEntries;
};
