/*
 * Carries the paths stored by a copied or moved data folder over to where the folder lies now, and
 * keeps the small text record this rests on. The record is read and written as key=value lines.
 * CDataFolderOrigin::Find settles on one origin folder, from the record or else from the stored
 * working directory, and Map and MapConnectString rewrite paths against it. AdoptDataFolderPaths
 * drives this over the loaded general settings and connection configurations, so both must be
 * loaded before it runs.
 */
#include "server/app/datafolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/connectstring.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/file.h"
#include "server/app/startup.h"
#include "server/configdb/qeldb.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathsKey = "PathsFolder=";
constexpr const char* kDatabaseKey = "ConfigurationDatabase=";

// File-system errors do not come out of here: a path that cannot be made absolute or resolved is
// only normalised as text, so callers always get something to compare.
fs::path Resolved(const CString& strPath)
{
    std::error_code ec;
    fs::path path = fs::absolute(fs::path(strPath.ToUtf8()), ec);
    if (ec) return fs::path(strPath.ToUtf8()).lexically_normal();
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// The path relative to the folder when it lies inside it ("." for the folder itself); empty otherwise.
fs::path Inside(const fs::path& path, const fs::path& folder)
{
    // Compares whole path elements, not characters: against "/data/old", "/data/old/lists/a.db"
    // gives "lists/a.db", while "/data/older/a.db" gives "../older/a.db" and is refused below.
    const fs::path rel = path.lexically_relative(folder);
    if (rel.empty() || *rel.begin() == "..") return fs::path();
    return rel;
}

bool IsDataFolder(const fs::path& folder)
{
    std::error_code ec;
    // Either file is enough. With the error code passed, a folder that cannot be looked into
    // counts as no data folder instead of throwing.
    return fs::exists(folder / "configuration.db", ec) || fs::exists(folder / fs::path(CString(START_RECORD_FILE_NAME).ToUtf8()), ec);
}

}  // namespace

bool MakeDataFolder(const CString& strFolder, CString& strError)
{
    const fs::path folder(strFolder.ToUtf8());
    std::error_code ec;
    // A folder that is there already is accepted as it stands; its permissions are not touched.
    if (fs::is_directory(folder, ec)) return true;
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
    if (ec) {
        strError = CString::FromUtf8(ec.message());
        return false;
    }
    // What the folder holds (databases, keys, logs) is nobody else's business.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        strError = CString::FromUtf8(std::strerror(errno));
        return false;
    }
    // mkdir takes the umask's bits away from the mode, so a umask of 0277 would leave 0500; chmod
    // sets exactly 0700.
    if (chmod(folder.c_str(), 0700) != 0) {
        strError = CString::FromUtf8(std::strerror(errno));
        return false;
    }
    return true;
}

bool ReadStartRecord(const CString& strDataFolder, CStartRecord& record)
{
    std::ifstream in(fs::path(strDataFolder.ToUtf8()) / fs::path(CString(START_RECORD_FILE_NAME).ToUtf8()));
    if (!in) return false;
    // Filled apart from the caller's record, which stays as it was when the file cannot be opened
    // and otherwise loses its old values, also for keys the file lacks.
    CStartRecord read;
    std::string strLine;
    while (std::getline(in, strLine)) {
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        // A prefix test: the value is the whole rest of the line, so a path may itself contain
        // "=". Lines with neither key are skipped, and of a repeated key the last one counts.
        if (strLine.rfind(kPathsKey, 0) == 0) read.m_strPathsFolder = CString::FromUtf8(strLine.substr(std::strlen(kPathsKey)));
        else if (strLine.rfind(kDatabaseKey, 0) == 0)
            read.m_strConfigurationDatabase = CString::FromUtf8(strLine.substr(std::strlen(kDatabaseKey)));
    }
    record = read;
    return true;
}

bool WriteStartRecord(const CString& strDataFolder, const CStartRecord& record, CString& strError)
{
    std::string strText = kPathsKey + record.m_strPathsFolder.ToUtf8() + "\n";
    if (!record.m_strConfigurationDatabase.IsEmpty()) strText += kDatabaseKey + record.m_strConfigurationDatabase.ToUtf8() + "\n";
    const fs::path path = fs::path(strDataFolder.ToUtf8()) / fs::path(CString(START_RECORD_FILE_NAME).ToUtf8());
    if (const int nError = WriteFileWhole(path.string(), strText, GetPrivateFileMode(path.string())); nError != 0) {
        strError = CString::FromUtf8(std::strerror(nError));
        return false;
    }
    return true;
}

bool IsSamePath(const CString& strFirst, const CString& strSecond)
{
    return Resolved(strFirst) == Resolved(strSecond);
}

void CDataFolderOrigin::Find(const CString& strDataFolder, const CStartRecord* pRecord, const CString& strStoredWorkingDirectory)
{
    m_strDataFolder = strDataFolder;
    m_strOrigin.Empty();
    // A record that names a folder decides alone. If that is this folder, the origin stays empty
    // and the stored working directory is not consulted.
    if (pRecord && !pRecord->m_strPathsFolder.IsEmpty()) {
        if (!IsSamePath(pRecord->m_strPathsFolder, strDataFolder)) m_strOrigin = pRecord->m_strPathsFolder;
        return;
    }
    // A folder from before the record: a working directory that is the data folder of another installation.
    if (strStoredWorkingDirectory.IsEmpty() || strStoredWorkingDirectory[0] != u'/') return;
    if (IsSamePath(strStoredWorkingDirectory, strDataFolder)) return;
    // A working directory elsewhere is normally just a setting; it counts only when a data folder
    // is still found there. The record's origin above needs nothing left on the disk.
    if (IsDataFolder(Resolved(strStoredWorkingDirectory))) m_strOrigin = strStoredWorkingDirectory;
}

CString CDataFolderOrigin::Map(const CString& strPath) const
{
    if (m_strOrigin.IsEmpty() || strPath.IsEmpty() || strPath[0] != u'/') return strPath;
    // Both sides are resolved, so a path stored through a symbolic link still matches, and the
    // remainder is the resolved one.
    const fs::path rel = Inside(Resolved(strPath), Resolved(m_strOrigin));
    if (rel.empty()) return strPath;
    // With origin "/data/old" and this folder "/data/new", "/data/old/logs" becomes
    // "/data/new/logs". The origin itself gives ".", which is not appended because normalising
    // "/data/new/." would leave a trailing slash.
    const fs::path mapped = rel == "." ? fs::path(m_strDataFolder.ToUtf8()) : fs::path(m_strDataFolder.ToUtf8()) / rel;
    return CString::FromUtf8(mapped.lexically_normal().string());
}

CString CDataFolderOrigin::MapConnectString(const CString& strConnect) const
{
    CString strFile;
    if (m_strOrigin.IsEmpty() || !IsSQLiteConnectString(strConnect, strFile)) return strConnect;
    const CString strMapped = Map(strFile);
    // An unaffected string goes back exactly as written, not parsed and rebuilt; callers compare
    // it with the original to see whether anything changed.
    if (strMapped == strFile) return strConnect;
    std::vector<CConnectStringPart> parts = ParseConnectString(strConnect);
    for (CConnectStringPart& part : parts)
        if (part.m_strKey.CompareNoCase(CString(u"Database")) == 0) part.m_strValue = strMapped;
    return BuildConnectString(parts);
}

bool AdoptDataFolderPaths(const CString& strDataFolder, const CString& strConfigDbConnect, IQelDb* pSaveDb,
                          CAdoptedPaths& adopted)
{
    adopted = CAdoptedPaths();
    if (strConfigDbConnect != DefaultConfigDbConnectString(strDataFolder)) return true;
    CStartRecord record;
    const bool bRecord = ReadStartRecord(strDataFolder, record);
    CDataFolderOrigin origin;
    origin.Find(strDataFolder, bRecord ? &record : nullptr, CSettings::GetString(GENERAL_SETTING_WORKING_DIRECTORY));
    if (!origin.IsKnown()) return true;
    CString strLine;
    for (int nId : {GENERAL_SETTING_WORKING_DIRECTORY, GENERAL_SETTING_MASTER_KEY_FILE}) {
        if (!CSettings::GetGeneralSetting(nId)) continue;
        const CString strValue = CSettings::GetString(nId);
        const CString strMapped = origin.Map(strValue);
        if (strMapped == strValue) continue;
        CSettings::SetString(nId, strMapped);
        // The setting is fetched after SetString so that the object saved holds the new value. A
        // failed save returns at once: earlier changes stay in force and adopted.m_strOrigin stays
        // empty.
        if (pSaveDb) {
            auto pSetting = CSettings::GetGeneralSetting(nId);
            if (!pSetting || !pSaveDb->SaveGeneralSetting(*pSetting)) return false;
        }
        strLine.Format(u"general setting %d '%s'", nId, strValue.GetString());
        adopted.m_arrMoved.push_back(strLine);
    }
    std::vector<std::shared_ptr<const CDatabaseConnectionConfiguration>> arrConfigurations;
    {
        // Collected first, in a scope of its own, so that the loop object is gone before Replace
        // below changes the list it walks.
        CDatabaseConnectionConfiguration::Loop configurations(false);
        while (configurations.HasNext())
            if (auto pConfiguration = configurations.GetNext()) arrConfigurations.push_back(pConfiguration);
    }
    for (const auto& pConfiguration : arrConfigurations) {
        // The listed object is const and shared, so changes go into a copy. Both connection
        // strings are mapped on that one copy, which is then saved and swapped in once.
        auto pCopy = std::make_shared<CDatabaseConnectionConfiguration>(*pConfiguration);
        bool bChanged = false;
        for (bool bReports : {false, true}) {
            const CString strConnect = pConfiguration->GetConnectionStringOf(bReports);
            const CString strMapped = origin.MapConnectString(strConnect);
            if (strMapped == strConnect) continue;
            pCopy->SetConnectionStringOf(bReports, strMapped);
            bChanged = true;
            strLine.Format(u"database connection configuration %ld '%s'", pConfiguration->GetId(),
                           MaskConnectStringPassword(strConnect).GetString());
            adopted.m_arrMoved.push_back(strLine);
        }
        if (!bChanged) continue;
        // Saved before it is swapped in: after a failed save the loaded list still holds the old
        // configuration.
        if (pSaveDb && !pSaveDb->SaveDatabaseConnectionConfiguration(*pCopy)) return false;
        if (!CDatabaseConnectionConfiguration::Replace(pConfiguration, pCopy)) return false;
    }
    if (!adopted.m_arrMoved.empty()) adopted.m_strOrigin = origin.GetOrigin();
    return true;
}
