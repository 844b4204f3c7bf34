// The start-up's care for what lies in the data folder and around it: the installation's secrets, the
// embedded configuration database made only where none ever was, the paths of a copied or moved data
// folder, the record of a completed start, and the report of a start that cannot go on.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "db/connectstring.h"
#include "infra/ini/inifilebase.h"
#include "server/app/datafolder.h"
#include "server/app/qelapp.h"
#include "server/app/startup.h"
#include "server/app/startupsecrets.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/qeldb.h"

bool CQelApp::LoadInstallationSecrets()
{
    CInstallationSecrets secrets;
    std::vector<CString> arrWarnings;
    CString strError;
    if (!ReadInstallationSecrets(secrets, arrWarnings, strError)) {
        ReportStartFailure(strError);
        return false;
    }
    ApplyInstallationSecrets(secrets, GetVersionString(), IsGuiMode(), arrWarnings);
    for (const CString& strWarning : arrWarnings) LogWarning(u"%s", strWarning);
    return true;
}

void EchoStartFailure(const CString& strText)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    std::fputs(FormatLogLine(st, GetCurrentThreadId(), LOG_LEVEL_ERROR, strText).ToUtf8().c_str(), stderr);
    std::fflush(stderr);
}

void CQelApp::ReportStartFailure(const CString& strText)
{
    ReportErrorText(strText);
    // Without log files the error line went to standard error already.
    if (HasLogFiles()) EchoStartFailure(strText);
}

bool CQelApp::PrepareConfigDbFile()
{
    CConfigDbTarget target = GetConfigDbTarget();
    CString strFile;
    if (!IsSQLiteConnectString(target.m_strConnect, strFile) || strFile.IsEmpty()) return true;
    std::error_code ec;
    // A file that cannot even be looked for is left to the connection, which says why.
    const bool bExists = std::filesystem::exists(strFile.ToUtf8(), ec);
    if (ec) return true;
    // An empty file is as lost as a missing one: SQLite would take it for a new database and the start
    // would make a default installation in it (dropping a journal that still lay beside it).
    const bool bEmpty = bExists && std::filesystem::is_regular_file(strFile.ToUtf8(), ec) &&
                        std::filesystem::file_size(strFile.ToUtf8(), ec) == 0 && !ec;
    if (bExists && !bEmpty) return true;
    CStartRecord record;
    // The record of a folder copied or moved since names the database where it was then.
    CDataFolderOrigin origin;
    const bool bRecorded = ReadStartRecord(m_strDataFolder, record) && !record.m_strConfigurationDatabase.IsEmpty();
    if (bRecorded) origin.Find(m_strDataFolder, &record, CString());
    if (bRecorded && (IsSamePath(record.m_strConfigurationDatabase, strFile) ||
                      IsSamePath(origin.Map(record.m_strConfigurationDatabase), strFile))) {
        const char16_t* pszHow = bEmpty ? u"it was emptied (0 bytes)" : u"it was deleted or renamed";
        if (!m_startOptions.m_bNewConfiguration) {
            CString strText;
            strText.Format(u"The configuration database '%s' is missing, although a start completed on it: %s. "
                           u"Restore it, or start once with -newconfiguration to make a new, empty configuration in its "
                           u"place",
                           strFile, pszHow);
            ReportStartFailure(strText);
            return false;
        }
        LogWarning(u"The configuration database '%s' is missing (%s): a new, empty configuration is made in its place "
                   u"(-newconfiguration)",
                   strFile, pszHow);
    } else if (bExists) {
        return true;  // an empty file no start completed on: the connection makes the configuration in it
    }
    // Only this start's first connection makes it; later ones find it or report it lost.
    target.m_bCreateFile = true;
    SetConfigDbTarget(target);
    return true;
}

bool CQelApp::AdoptDataFolderPaths(IQelDb& db)
{
    m_strPathsOrigin.Empty();
    const bool bRelocate = m_startOptions.m_bRelocate;
    CAdoptedPaths adopted;
    if (!::AdoptDataFolderPaths(m_strDataFolder, GetConfigDbTarget().m_strConnect, bRelocate ? &db : nullptr, adopted))
        return false;
    if (adopted.m_strOrigin.IsEmpty()) return true;
    CString strList;
    for (const CString& strMoved : adopted.m_arrMoved) strList += (strList.IsEmpty() ? CString() : CString(u", ")) + strMoved;
    if (bRelocate) {
        LogInfo(u"This data folder '%s' was copied or moved from '%s': its own paths are stored in place of those "
                u"that led there (-relocate): %s",
                m_strDataFolder, adopted.m_strOrigin, strList);
        return true;
    }
    m_strPathsOrigin = adopted.m_strOrigin;
    LogWarning(u"This data folder '%s' was copied or moved from '%s', into which the configuration still leads: %s. "
               u"This start uses the same paths in this folder and leaves the stored ones as they are; start once "
               u"with -relocate to store this folder's paths",
               m_strDataFolder, adopted.m_strOrigin, strList);
    return true;
}

void CQelApp::RecordCompletedStart()
{
    CStartRecord record;
    const bool bHad = ReadStartRecord(m_strDataFolder, record);
    CStartRecord updated;
    // A folder whose stored paths still lead into its original keeps naming that one.
    updated.m_strPathsFolder = m_strPathsOrigin.IsEmpty() ? m_strDataFolder : m_strPathsOrigin;
    CString strFile;
    if (IsSQLiteConnectString(GetConfigDbTarget().m_strConnect, strFile) && !strFile.IsEmpty()) {
        std::error_code ec;
        const auto path = std::filesystem::absolute(strFile.ToUtf8(), ec);
        updated.m_strConfigurationDatabase = ec ? strFile : CString::FromUtf8(path.lexically_normal().string());
    }
    if (bHad && updated.m_strPathsFolder == record.m_strPathsFolder &&
        updated.m_strConfigurationDatabase == record.m_strConfigurationDatabase)
        return;
    CString strError;
    if (!WriteStartRecord(m_strDataFolder, updated, strError))
        LogWarning(u"The record of this start cannot be written in the data folder '%s': %s", m_strDataFolder, strError);
}
