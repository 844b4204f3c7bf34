// The data folder as the start-up finds it: made private when it is made, the record of the starts that
// completed in it ("qel.started"), which tells a first start from a configuration database that went
// missing, and where a copied or moved folder came from, so that the paths the configuration stored for
// the original lead into this folder instead.
#pragma once

#include <vector>

#include "platform/cstring.h"

class IQelDb;

// Makes the folder and its missing parents; the folder itself, when made here, is its owner's alone
// (0700) whatever the umask. False with the reason in strError.
bool MakeDataFolder(const CString& strFolder, CString& strError);

// What the last completed start left in the data folder. Both paths absolute; either may be empty.
struct CStartRecord {
    // The folder the stored paths of the configuration (the working directory, the embedded lists
    // database) were made for: this folder, or the one it was copied or moved from until the
    // administrator lets the start store this folder's paths.
    CString m_strPathsFolder;
    // The embedded configuration database a start completed on.
    CString m_strConfigurationDatabase;
};

constexpr const char16_t* START_RECORD_FILE_NAME = u"qel.started";

// False when the folder holds no record (or none that can be read).
bool ReadStartRecord(const CString& strDataFolder, CStartRecord& record);
// Whole or not at all, owner-only; false with the reason in strError.
bool WriteStartRecord(const CString& strDataFolder, const CStartRecord& record, CString& strError);

// Whether two paths name one file or folder: the same after symbolic links and "." and ".." are
// resolved (the part that does not exist is compared as written).
bool IsSamePath(const CString& strFirst, const CString& strSecond);

// The folder a data folder was copied or moved from, when the paths stored in its configuration still
// lead there.
class CDataFolderOrigin {
public:
    // The origin is the record's folder of paths when it is not this folder; without a record, a stored
    // working directory that is another data folder (one that holds a configuration database or a start
    // record) counts as the origin too.
    void Find(const CString& strDataFolder, const CStartRecord* pRecord, const CString& strStoredWorkingDirectory);
    bool IsKnown() const { return !m_strOrigin.IsEmpty(); }
    const CString& GetOrigin() const { return m_strOrigin; }
    // A path inside the origin as the same path inside this folder; any other path as it is. A path in
    // the settings' form (backslashes) is compared in its file-system form and given back in it.
    CString Map(const CString& strPath) const;
    // An embedded database's connection string whose file lies inside the origin, with that file mapped;
    // any other string as it is.
    CString MapConnectString(const CString& strConnect) const;

private:
    CString m_strDataFolder;
    CString m_strOrigin;
};

// The stored paths of a copied or moved data folder, made this folder's in the loaded general settings
// (working directory, master key file) and database connection configurations. Only for the embedded
// default configuration database (strConfigDbConnect is the data folder's own), whose files lie in the data
// folder. With pSaveDb the new values are stored through it (the administrator's -relocate); without, the
// run uses them and the stored ones stay.
struct CAdoptedPaths {
    CString m_strOrigin;               // the folder the stored paths led into; empty when none
    std::vector<CString> m_arrMoved;   // each stored value that led there, described
};
// False when a value could not be stored.
bool AdoptDataFolderPaths(const CString& strDataFolder, const CString& strConfigDbConnect, IQelDb* pSaveDb,
                          CAdoptedPaths& adopted);
