// CSADirRead: lists folders of the local machine: first a list of folders (one, or one with all its
// subfolders), then the file and folder entries in them that match one or more name patterns, with
// attributes, times and sizes. The remote file browser answers a supervisor's browse request with it.
// One thread at a time uses an instance.
//
// Names are matched as the browser's clients expect from their own system: without regard to case, and
// "*.*" matches every name. Names beginning with a dot count as hidden.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/timeutil.h"
#include "platform/types.h"

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;

struct DirReadEntry {
    CString m_strPath;  // the scanned folder, a separator, the item's name
    bool m_bIsFolder = false;
    DWORD m_dwAttributes = 0;
    FILETIME m_ftCreation{};  // the inode's change time: Linux file systems do not all keep a birth time
    FILETIME m_ftLastWrite{};
    ULONGLONG m_nSize = 0;
};

class CSADirRead {
public:
    enum ESortOrder { SORT_PATH = 1, SORT_LAST_WRITE = 2, SORT_SIZE = 3 };

    CSADirRead() = default;
    virtual ~CSADirRead() = default;

    // Always true: the start folder (trailing separators removed) and, when recursing, its subfolders
    // before it, each folder's subfolders before the folder itself.
    bool ReadFolders(const CString& strStartFolder, bool bRecurse);
    // Appends, folder by folder, its subfolders (with bFolders) and then its files pattern by pattern
    // (patterns separated by semicolons). False when a search failed; the entries found stay.
    bool ReadEntries(const CString& strPatterns, bool bFiles, bool bFolders, bool bHidden);
    bool ResetFolders();
    bool ResetEntries();
    // Any other order leaves the list unchanged. Not stable.
    bool SortEntries(int nOrder, bool bDescending);

    const std::vector<CString>& GetFolders() const { return m_arrFolders; }
    const std::vector<DirReadEntry>& GetEntries() const { return m_arrEntries; }

    static void TrimTrailingSeparators(CString& strPath);

protected:
    bool CollectSubfolders(std::vector<CString>& arrFolders, const CString& strFolder);
    bool CollectMatches(const CString& strFolder, const CString& strPattern, bool bFiles, bool bFolders,
                        bool bHidden);

private:
    CString m_strRoot;
    std::vector<CString> m_arrFolders;
    std::vector<DirReadEntry> m_arrEntries;
};
