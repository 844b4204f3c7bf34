/*
 * Starts a second process of the program for one contact-list action, waits for it, and turns its
 * exit code and output into a result. RunLstHelperProcess has BuildHelperArguments compose the
 * arguments, RunToolProcess quote them into one command line and run it, and FormatToolError word
 * a failure. WriteUpdateDescription and RunDataUpdate are two ends of a data update: the first
 * writes a description as XML, the second applies one to the list's database. The only state kept
 * here is the program path, which a mutex guards.
 */
#include "server/lists/lsthelper.h"

#include <unistd.h>

#include <climits>
#include <mutex>

#include "infra/log/applog.h"
#include "infra/util/utilities.h"
#include "infra/xml/xmlnode.h"
#include "model/settings/settings.h"
#include "server/base/runmode.h"
#include "server/base/serverservices.h"
#include "server/configdb/configdbtarget.h"
#include "server/lists/datafoldersource.h"
#include "server/lists/contactlistdb.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace lsthelper {

namespace {

std::mutex g_mutexProgram;
CString g_strProgram;

// A path set by SetHelperProgram wins; otherwise the running executable's path comes from
// /proc/self/exe, which Linux provides. Empty when that link can't be read.
CString HelperProgram()
{
    {
        // The inner block limits the lock to the shared string, so it is released before the link
        // is read.
        std::lock_guard lock(g_mutexProgram);
        if (!g_strProgram.IsEmpty()) return g_strProgram;
    }
    char szExe[PATH_MAX];
    // readlink writes no terminating zero, so the text is built from the returned length. A result
    // of 0 or -1 gives the empty string.
    const ssize_t n = readlink("/proc/self/exe", szExe, sizeof(szExe) - 1);
    return n > 0 ? CString::FromUtf8(std::string_view(szExe, static_cast<size_t>(n))) : CString();
}

// Passed to the child process by RunToolProcess. Empty when getcwd fails or when the path has
// MAX_PATH_CHARS characters or more.
CString CurrentFolder()
{
    char szCwd[PATH_MAX];
    if (!getcwd(szCwd, sizeof(szCwd))) return CString();
    const CString strCwd = CString::FromUtf8(szCwd);
    return strCwd.GetLength() < CUtilities::MAX_PATH_CHARS ? strCwd : CString();
}

// The node tree writes values as they stand; its parser takes a backslash as the escape of the next unit.
CString EscapeAttribute(const CString& strValue)
{
    CString str = strValue;
    // Backslashes have to be doubled first. For a"b this order gives a\"b; the other order would
    // double the new backslash too, and the quote would then end the value early.
    str.Replace(u"\\", u"\\\\");
    str.Replace(u"\"", u"\\\"");
    return str;
}

}  // namespace

// The run mode is tested before the setting, so a process in command-line mode does the work
// itself instead of starting another. Without a log object the setting alone decides.
bool UseHelperProcess()
{
    const CAppLog* pLog = GetAppLog();
    if (pLog && pLog->GetRunMode() == static_cast<int>(RunMode::CommandLine)) return false;
    return CSettings::IsLstFileExternalProcess();
}

void SetHelperProgram(const CString& strPath)
{
    std::lock_guard lock(g_mutexProgram);
    g_strProgram = strPath;
}

std::vector<CString> BuildToolArguments(const CString& strToolCommand)
{
    std::vector<CString> arrArgs{CString(u"-database:") + kConnectionFromInput, u"-time:" + CTimeTools::GetSyncData(), strToolCommand};
    // The helper finds the same profile, working directory and master key file as the server.
    const IDataFolderSource* pFolder = ServerServices().pDataFolder.load();
    // The switch and its value are separate arguments, so both are added or neither is.
    if (pFolder && !pFolder->GetDataFolder().IsEmpty()) {
        arrArgs.push_back(u"-data");
        arrArgs.push_back(pFolder->GetDataFolder());
    }
    return arrArgs;
}

std::vector<CString> BuildHelperArguments(const CString& strAction, LONG nListId, const CString& strPath)
{
    CString strList;
    // Action "export" for list 12 and file /tmp/a.lst gives "-lst-export:12;/tmp/a.lst". It stays
    // one argument, and RunToolProcess quotes it, so a path may contain spaces.
    strList.Format(u"-lst-%s:%ld;%s", strAction.GetString(), nListId, strPath.GetString());
    return BuildToolArguments(strList);
}

int RunToolProcess(const std::vector<CString>& arrArgs, DWORD dwTimeoutMs, CString& strOutput)
{
    CString strCommand = CUtilities::QuoteArgument(HelperProgram());
    for (const CString& strArg : arrArgs) strCommand += u" " + CUtilities::QuoteArgument(strArg);
    // The line end marks where the connection string stops on the helper's standard input.
    const std::string strInput = GetConfigDbTarget().m_strConnect.ToUtf8() + "\n";
    const int nCode = CUtilities::RunProgramWithInput(strCommand, CurrentFolder(), strInput, strOutput, dwTimeoutMs);
    // Output made up of line ends alone becomes empty here, which the callers take as no message.
    strOutput.TrimRight(u"\r\n");
    return nCode;
}

CString FormatToolError(int nCode, const CString& strOutput)
{
    CString strResult;
    if (strOutput.IsEmpty())
        strResult.Format(u"Error %ld", static_cast<LONG>(nCode));
    else
        strResult.Format(u"Error %ld: %s", static_cast<LONG>(nCode), strOutput.GetString());
    return strResult;
}

bool RunLstHelperProcess(const CString& strAction, LONG nListId, const CString& strPath, CString& strResult)
{
    CAppLog* pLog = GetAppLog();
    if (pLog)
        pLog->LogDebug(2, u"Helper process for LST action '%s' for list %ld on file '%s' started...", strAction.GetString(),
                       nListId, strPath.GetString());
    CString strOutput;
    const int nCode = RunToolProcess(BuildHelperArguments(strAction, nListId, strPath), kTimeoutMs, strOutput);
    if (nCode == 0) {
        strResult = strOutput;
        if (pLog) {
            if (strOutput.IsEmpty())
                pLog->LogDebug(2, u"Helper process for LST action '%s' for list %ld on file '%s' completed successfully",
                               strAction.GetString(), nListId, strPath.GetString());
            else
                pLog->LogDebug(2, u"Helper process for LST action '%s' for list %ld on file '%s' completed successfully with result '%s'",
                               strAction.GetString(), nListId, strPath.GetString(), strOutput.GetString());
        }
        return true;
    }
    if (pLog)
        pLog->LogDebug(2, u"Helper process for LST action '%s' for list %ld on file '%s' failed with error %ld: %s", strAction.GetString(),
                       nListId, strPath.GetString(), static_cast<LONG>(nCode), strOutput.GetString());
    // On failure strResult holds the worded error instead of the plain output, so callers must
    // look at the return value before they use it.
    strResult = FormatToolError(nCode, strOutput);
    return false;
}

CString WriteUpdateDescription(const SUpdateDescription& description)
{
    _tagXMLNode root;
    root.m_strName = u"Update";
    _tagXMLNode* pRoot = &root;
    if (!description.arrContactIds.empty())
        pRoot->AddAttribute(u"Contacts", CStaticTools::WriteStringSeparatorVectorLong(description.arrContactIds, u','));
    CString strNumber;
    strNumber.Format(u"%ld", description.nContactsToAdd);
    pRoot->AddAttribute(u"Add", strNumber);
    // Written apart from the Field elements, so that fields given as an empty list differ from
    // fields not given at all.
    pRoot->AddAttribute(u"Update", description.bFieldsGiven ? u"1" : u"0");
    for (const CContactListField& field : description.arrFields) {
        _tagXMLNode* pField = pRoot->AddChild(u"Field");
        // Names and roles are free text and need escaping; the numeric attributes can't contain a
        // quote or a backslash.
        pField->AddAttribute(u"Name", EscapeAttribute(field.GetName()));
        strNumber.Format(u"%ld", field.GetType());
        pField->AddAttribute(u"Type", strNumber);
        strNumber.Format(u"%ld", field.GetSize());
        pField->AddAttribute(u"Size", strNumber);
        pField->AddAttribute(u"Roles", EscapeAttribute(field.GetRolesText()));
    }
    return pRoot->ToXml();
}

bool RunDataUpdate(CContactListDB& db, const SUpdateDescription& description, int* pnAdded, CString* pstrError)
{
    // The flag with an empty field list counts as no fields.
    const bool bFields = description.bFieldsGiven && !description.arrFields.empty();
    // This path doesn't touch pnAdded, so a caller that reads the count must set it beforehand.
    if (!description.arrContactIds.empty() && bFields)
        return db.UpdateData_UpdateExisting(description.arrContactIds, description.arrFields, pstrError);
    return db.UpdateData(description.nContactsToAdd, pnAdded, bFields ? &description.arrFields : nullptr, pstrError);
}

}  // namespace lsthelper
