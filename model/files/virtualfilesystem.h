// CVirtualFileSystem: the server's remote file browser. It carries out a supervisor's browse request
// (an optional create, rename or delete in the browsed folder, then the listing) and fills the model
// that goes back to the console.
//
// With an allowed root, the browsed path is canonicalised (links and ".." resolved) and must be the root
// or lie inside it; otherwise the root is shown and the path reset flag set. The names of a rename or
// delete are plain item names of the browsed folder: a name with a separator, "." or ".." is refused with
// ERROR_INVALID_NAME, so no change reaches outside the folder. Links are removed as links, never followed.
#pragma once

#include "model/files/virtualfilesystembase.h"

constexpr DWORD ERROR_INVALID_NAME = 123;

class CVirtualFileSystem : public CVirtualFileSystemBase {
public:
    CVirtualFileSystem() = default;
    ~CVirtualFileSystem() override = default;

    // strPath: a folder, empty for the root markers, "\" for the file-system root, "\\" and below for
    // network locations (none on this system). bCreateOrOpen: create a new folder, or, with a rename,
    // open the renamed folder.
    virtual void Browse(CString strPath, CString strAllowedRoot, CString strPatternList, bool bFoldersOnly,
                        bool bCreateOrOpen, CString strOldName, CString strNewName, bool bDelete);

    // Whether the canonical form of the path is the root's or lies inside it; false when either does not exist.
    static bool IsInsideRoot(const CString& strPath, const CString& strRoot);

private:
    void CreateNewFolder(const CString& strFolder);
    bool RenameItem(const CString& strFolder, const CString& strOldName, CString strNewName, CString& strRenamed);
    void DeleteItem(const CString& strFolder, const CString& strName);
    bool DeleteTree(const CString& strFolder, const CString& strRelative);
    void ListFolder(const CString& strFolder);
    void AddLocation(const CString& strName);
    void SetError(const CString& strItem, DWORD dwError);
};
