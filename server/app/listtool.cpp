// The contact-list tool ("-lst-<action>:<list id>;<path>"): connects to the configuration database, loads
// the one list with its task or project, does the action on the list database and ends. The server runs
// it as the helper process of its file actions (server/lists/lsthelper.h) and reads its result from the
// standard output; the exit codes tell it what failed.
#include <memory>

#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "infra/ini/inifilebase.h"
#include "infra/util/utilities.h"
#include "model/core/masterkey.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "server/app/datafolder.h"
#include "server/app/listtool.h"
#include "server/app/qelapp.h"
#include "server/app/registrystartupsettings.h"
#include "server/app/startup.h"
#include "server/app/startupsecrets.h"
#include "server/base/inifile.h"
#include "server/configdb/configdbtarget.h"
#include "server/configdb/qeldbodbc.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/lsthelper.h"

namespace {

// The registries and the target the tool filled, emptied again when it ends.
struct CToolRun {
    ~CToolRun()
    {
        CContactList::EraseAll();
        CTasks::EraseAll();
        CProject::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
        SetConfigDbTarget({});
    }
};

// VACUUM INTO a new file beside the original, whose path is the result.
int CompactFile(const CString& strPath, CString& strMessage)
{
    if (!CUtilities::PathExists(strPath)) {
        strMessage.Format(u"File '%s' not found", strPath.GetString());
        return listtool::TOOL_FILE_ACTION_FAILED;
    }
    CString strCopy = strPath + u".compact";
    CUtilities::MakeUniqueFileName(strCopy);
    try {
        const std::unique_ptr<CDbConnection> pDb = CDbConnection::Open(MakeSQLiteConnectString(strPath));
        auto pVacuum = pDb->Prepare(u"VACUUM INTO ?");
        pVacuum->Bind(0, CDbValue(strCopy.GetString()));
        pVacuum->Execute();
    } catch (const CDBException& e) {
        strMessage = e.m_strError;
        return listtool::TOOL_FILE_ACTION_FAILED;
    }
    strMessage = strCopy;
    return listtool::TOOL_SUCCESS;
}

int RunListAction(int nOperation, CContactList& list, const CString& strPath, CString& strMessage)
{
    CContactListDB db(list.GetId());
    CString strError;
    switch (nOperation) {
    case listtool::OP_IMPORT:
    case listtool::OP_IMPORT_NODATA: {
        if (!db.EnsureConnection(u"RunContactListTool", &strError)) {
            strMessage = strError.IsEmpty() ? CString(u"Unknown error (1)") : strError;
            return listtool::TOOL_FILE_ACTION_FAILED;
        }
        if (db.ReplaceContacts(list, nOperation == listtool::OP_IMPORT, strPath, &strError)) return listtool::TOOL_SUCCESS;
        strMessage = strError.IsEmpty() ? CString(u"Unknown error (2)") : strError;
        return listtool::TOOL_FILE_ACTION_FAILED;
    }
    case listtool::OP_EXPORT:
    case listtool::OP_EXPORT_NODATA:
        if (db.ExportDataToLST(strPath, nOperation == listtool::OP_EXPORT, &strError)) return listtool::TOOL_SUCCESS;
        strMessage = strError;
        return listtool::TOOL_FILE_ACTION_FAILED;
    case listtool::OP_UPDATE_DATA: {
        lsthelper::SUpdateDescription description;
        switch (lsthelper::ReadUpdateDescriptionFile(strPath, description)) {
        case lsthelper::EDescriptionFile::Read: break;
        case lsthelper::EDescriptionFile::NotOpened:
            strMessage.Format(u"Cannot open the update description '%s'", strPath.GetString());
            return listtool::TOOL_FILE_ACTION_FAILED;
        case lsthelper::EDescriptionFile::Invalid:
            strMessage.Format(u"The file '%s' is no update description", strPath.GetString());
            return listtool::TOOL_FILE_ACTION_FAILED;
        }
        int nAdded = 0;
        if (!lsthelper::RunDataUpdate(db, description, &nAdded, &strError)) {
            strMessage = strError;
            return listtool::TOOL_UPDATE_FAILED;
        }
        strMessage.Format(u"%d", nAdded);
        return listtool::TOOL_SUCCESS;
    }
    default:
        strMessage = u"Unknown contact-list action";
        return listtool::TOOL_FILE_ACTION_FAILED;
    }
}

}  // namespace

namespace listtool {

int RunContactListTool(int nOperation, LONG nListId, const CString& strPath, CString& strMessage)
{
    // Compaction works on the file alone.
    if (nOperation == OP_COMPACT) return CompactFile(strPath, strMessage);
    CQelApp* pApp = GetQelApp();
    const CString strDataFolder = pApp ? pApp->GetDataFolder() : CString();
    CIniFileBase::SetProfileFiles(CIniFileBase::GetDefaultUserProfileFile(), CIniFileBase::GetDefaultMachineProfileFile(strDataFolder));
    if (!CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", false, false, &strMessage)) return TOOL_NO_SETTINGS;
    // The stored passwords it reads or writes are the server's: the same passphrase.
    CInstallationSecrets secrets;
    std::vector<CString> arrWarnings;
    if (!ReadInstallationSecrets(secrets, arrWarnings, strMessage)) return TOOL_NO_SETTINGS;
    ApplyInstallationSecrets(secrets, CString(), false, arrWarnings);
    CString strConnect = pApp ? pApp->GetDatabaseConnectionString() : CString();
    if (strConnect.IsEmpty()) strConnect = CIniFile::GetText(CIniFile::MainDatabase);
    if (strConnect.IsEmpty()) strConnect = DefaultConfigDbConnectString(strDataFolder);
    CToolRun run;
    SetConfigDbTarget({strConnect, CString()});

    CQelDbODBC db(false, false, false);
    CString strError;
    if (!db.Connect(&strError)) {
        strMessage = strError;
        return TOOL_NO_SETTINGS;
    }
    if (!db.GetGeneralSettingList()) {
        strMessage = u"The general settings cannot be read";
        return TOOL_NO_SETTINGS;
    }
    CGeneralSetting::SetLoaded();
    CSettings::CreateGeneralSettings();
    if (!db.GetDatabaseConnectionConfigurationList()) {
        strMessage = u"The database connection configurations cannot be read";
        return TOOL_NO_SETTINGS;
    }

    // A copied or moved data folder: the paths that lead into the original are this folder's here too.
    CAdoptedPaths adopted;
    AdoptDataFolderPaths(strDataFolder, strConnect, nullptr, adopted);
    CRegistryStartupSettings settings(db);
    CString strWorkingDirectory, strMasterKey;
    if (!EnsureWorkingDirectory(settings, strDataFolder, strWorkingDirectory) ||
        !LoadMasterKey(settings, strWorkingDirectory, strMasterKey))
        return TOOL_NO_MASTER_KEY;
    SetMasterEncryptionKey(strMasterKey);

    // The command line's id is 0 when it is no number, and no list has an id below 1.
    std::shared_ptr<CContactList> pList;
    if (nListId > 0 && !db.GetContactList(nListId, pList, &strError)) {
        strMessage = strError;
        return TOOL_NO_LIST;
    }
    if (!pList || !CContactList::Add(pList, true)) {
        strMessage.Format(u"No contact list has the ID %ld", nListId);
        return TOOL_NO_LIST;
    }
    if (pList->GetTaskId() > 0) {
        std::shared_ptr<CTask> pTask;
        if (!db.GetTask(pList->GetTaskId(), pTask, &strError) || !pTask || !CTasks::Add(pTask, true)) return TOOL_NO_TASK;
    } else if (pList->GetProjectId() > 0) {
        std::shared_ptr<CProject> pProject;
        if (!db.GetProject(pList->GetProjectId(), pProject, &strError) || !pProject || !CProject::Add(pProject, true))
            return TOOL_NO_TASK;
    }
    const int nExitCode = RunListAction(nOperation, *pList, strPath, strMessage);
    db.Disconnect();
    return nExitCode;
}

}  // namespace listtool
