// The survey task's file operations: compiling survey files into questionnaire images and back, reading
// either as the task's file, and the supervisor export's question, storage and analysis program.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <thread>

#include "db/ado/accessconnectionpool.h"
#include "db/surveydata/dbstructure.h"
#include "db/surveydata/qesfile.h"
#include "infra/util/utilities.h"
#include "model/core/qxsharedapp.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/surveytaskbase.h"
#include "model/tasks/taskexportname.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "tevcmn/archiveversion.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"
#include "tevcmn/zip.h"

namespace {

// In this run mode the process opens survey files itself; in every other mode CreateQexFromQes and
// ConvertQesToQexFile leave that to the helper.
constexpr int kRunModeCommandLine = 4;
constexpr DWORD kAccessWaitMs = 5000;
constexpr int kArchiveBufferSize = 4096;
constexpr UINT kCopyBlock = 0x8000;
constexpr int kDatabaseTypeAccess = 3;
constexpr LONG kLanguageId = 2057;
// A Read or SaveToQesFormat that returns false is still accepted when the questionnaire's error
// level is above this value: 8 fails, 9 goes on.
constexpr int kErrorLevelUsable = 8;
constexpr int kMaxErrorText = 256;
// Deflate gives at most about 1032 bytes for one: an entry that claims more is no honest archive.
constexpr unsigned long long kMaxDeflateRatio = 1032;

constexpr UINT IDS_SURVEY_FILE_FILTER = 63014;
constexpr UINT IDS_UNSUPPORTED_FILE_TYPE = 63016;
constexpr UINT IDS_QES_CONVERSION_FIRST = 63216;  // codes 1 to 4: 63216 to 63219
constexpr UINT IDS_EXPORT_INSTRUCTION = 63984;
constexpr UINT IDS_EXPORT_INSTRUCTION_EMPTY = 63985;
constexpr UINT IDS_EXPORT_CONTENT = 63986;
constexpr UINT IDS_EXPORT_CONTENT_EMPTY = 63987;
constexpr UINT IDS_EXPORT_LINK_ANALYSE = 63988;
constexpr UINT IDS_EXPORT_LINK_SAVE = 63989;
constexpr UINT IDS_EXPORT_LINK_SHOW = 63990;
constexpr UINT IDS_EXPORT_LINK_CLOSE = 63991;
constexpr UINT IDS_EXPORT_UNZIP_FAILED = 63992;
constexpr UINT IDS_EXPORT_COPY_FAILED = 63993;
constexpr UINT IDS_FILE_CREATE_FAILED = 64350;

// Ids of the command links in the export dialog. ShowTaskDialog returns one of them, and
// GetSupervisorExportChoice turns it into the choice numbers 0 to 3 that the rest of the export
// code works with.
constexpr int kLinkAnalyse = 101;
constexpr int kLinkSave = 102;
constexpr int kLinkShow = 103;
constexpr int kLinkClose = 104;

// Both pointers are atomic so that installing one on one thread and reading it on another is no
// data race. Neither object is owned or deleted here, and null means not installed.
std::atomic<CSurveyTaskBase::PFN_QES_HELPER> g_pfnQesHelper{nullptr};
std::atomic<CSurveyTaskBase::ISupervisorExportUi*> g_pExportUi{nullptr};

// Without an application object the mode is 0, which differs from the command-line mode, so the
// helper path is taken.
int GetRunMode()
{
    const CQxSharedApp* pApp = GetSharedApp();
    return pApp ? pApp->GetRunMode() : 0;
}

CString ErrorMessageOf(const CFileException& e)
{
    return e.GetErrorMessage().Left(kMaxErrorText);
}

// Maps the archive's cause code to a text; a cause without a text of its own is reported by its
// number, so the message is never empty.
CString ErrorMessageOf(const CArchiveException& e)
{
    CString str;
    switch (e.m_cause) {
    case CArchiveException::endOfFile: str = u"Attempted to access an object beyond the end of the archive."; break;
    case CArchiveException::badSchema: str = u"The archive is not a questionnaire image of a known version."; break;
    case CArchiveException::readOnly: str = u"Attempted to write to an archive opened for loading."; break;
    case CArchiveException::writeOnly: str = u"Attempted to read from an archive opened for storing."; break;
    default: str.Format(u"An archive error occurred (%d).", e.m_cause); break;
    }
    return str.Left(kMaxErrorText);
}

CString UnknownErrorIn(const char16_t* pszFunction)
{
    CString str;
    str.Format(LoadStringText(IDS_UNKNOWN_ERROR_IN).GetString(), pszFunction);
    return str;
}

// The whole file into the memory file in 32 KB blocks, from its start.
void CopyFileInto(const CString& strPath, CMemFile& fileOut)
{
    CFile file(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
    fileOut.SeekToBegin();
    std::vector<BYTE> buffer(kCopyBlock);
    for (;;) {
        // The last block is usually shorter than the buffer, so nRead, not the block size, decides
        // how much is written; 0 marks the end of the file.
        const UINT nRead = file.Read(buffer.data(), kCopyBlock);
        if (nRead == 0) break;
        fileOut.Write(buffer.data(), nRead);
    }
    fileOut.Flush();
}

// The byte count is the file's length rather than the size of the vector behind it.
DWORD ChecksumOf(const CMemFile& file)
{
    const std::vector<BYTE>& data = file.GetData();
    return CStaticTools::GetChecksumForMemory(data.data(), static_cast<size_t>(file.GetLength()));
}

CString ExtensionOf(const CString& strPath)
{
    const std::filesystem::path path(strPath.ToUtf8());
    CString str = CString::FromUtf8(path.extension().string());
    str.Trim();
    str.MakeLower();
    return str;
}

CString FileNameOf(const CString& strPath)
{
    return CString::FromUtf8(std::filesystem::path(strPath.ToUtf8()).filename().string());
}

// A non-empty result ends in a slash, so a file name can be appended directly: /data/a.qes gives
// /data/, while a bare a.qes gives an empty string.
CString FolderOf(const CString& strPath)
{
    CString str = CString::FromUtf8(std::filesystem::path(strPath.ToUtf8()).parent_path().string());
    if (!str.IsEmpty() && str[str.GetLength() - 1] != u'/') str += u'/';
    return str;
}

// Success of stat is the whole test, so a directory of that name counts as existing too.
bool FileExists(const CString& strPath)
{
    struct stat st {};
    return stat(strPath.ToUtf8().c_str(), &st) == 0;
}

// The result of unlink is ignored, so a file that isn't there is no error for the callers that
// clear a destination first.
void DeleteFileAt(const CString& strPath)
{
    unlink(strPath.ToUtf8().c_str());
}

// A rename, or a copy where the two lie on different file systems.
bool MoveFileTo(const CString& strFrom, const CString& strTo)
{
    if (rename(strFrom.ToUtf8().c_str(), strTo.ToUtf8().c_str()) == 0) return true;
    // EXDEV is the error of a rename across file systems and the only one answered with a copy.
    // The source is deleted only after the copy succeeded, so a failure leaves it in place.
    if (errno != EXDEV || !CUtilities::CopyFileBinary(strFrom, strTo)) return false;
    DeleteFileAt(strFrom);
    return true;
}

// The text resource holds a place for the argument. Without an application object nothing is
// shown.
void ShowError(UINT nTextId, const CString& strArgument)
{
    CString strText;
    strText.Format(LoadStringText(nTextId).GetString(), strArgument.GetString());
    if (CQxSharedApp* pApp = GetSharedApp()) pApp->ShowMessageBox(strText, MB_ICONERROR);
}

// The first entry of the zip export, when it is a ".qes", written to the destination under that name
// only: the entry's own path never names a file here.
bool ExtractFirstSurveyFile(const CString& strZip, const CString& strDestination)
{
    // The whole zip is held in memory. The zip handle gets a pointer into this buffer, so the
    // buffer must stay alive and unchanged until CloseZipU.
    CMemFile archive;
    try {
        CopyFileInto(strZip, archive);
    } catch (const CFileException&) {
        return false;
    }
    const std::vector<BYTE>& bytes = archive.GetData();
    HZIP hZip = OpenZipU(bytes.data(), static_cast<unsigned>(bytes.size()), ZIP_MEMORY);
    if (!hZip) return false;
    ZIPENTRYW entry;
    std::vector<BYTE> content;
    // The order of the tests matters: entry is filled only once GetZipItemW succeeded, and the
    // claimed size is checked before anything is unpacked. An entry of 99 packed bytes may claim
    // at most (99 + 1) * 1032 = 103200 bytes; the cast makes the product 64 bits wide.
    const bool bRead = GetZipItemW(hZip, 0, &entry) == ZR_OK && ExtensionOf(entry.name) == u".qes" &&
                       entry.unc_size <= (static_cast<unsigned long long>(entry.comp_size) + 1) * kMaxDeflateRatio &&
                       UnzipItem(hZip, 0, content, ZIP_MEMORY) == ZR_OK;
    // Closed before bRead is looked at, so the handle is released on success and on failure alike.
    CloseZipU(hZip);
    if (!bRead) return false;
    try {
        CFile file(strDestination, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        // An empty entry still creates an empty file; only the write is skipped.
        if (!content.empty()) file.Write(content.data(), static_cast<UINT>(content.size()));
        file.Close();
        return true;
    } catch (const CFileException&) {
        // A failed write would otherwise leave part of a survey file under the name the user
        // chose.
        DeleteFileAt(strDestination);
        return false;
    }
}

// Runs the program with the connection string as its standard input's first line, without waiting.
void StartWithInput(const CString& strCommand, const CString& strConnect)
{
    // The thread outlives this call, so it captures its own copies of the command and the input.
    // It waits for the program without a limit and drops the output. Passing the connection string
    // through standard input keeps it out of the program's arguments.
    std::thread([strCommand, strInput = strConnect.ToUtf8() + "\n"] {
        CString strOutput;
        CUtilities::RunProgramWithInput(strCommand, CString(), strInput, strOutput, INFINITE);
    }).detach();
}

}  // namespace

void CSurveyTaskBase::SetQesHelper(PFN_QES_HELPER pfnHelper)
{
    g_pfnQesHelper = pfnHelper;
}

CSurveyTaskBase::PFN_QES_HELPER CSurveyTaskBase::GetQesHelper()
{
    return g_pfnQesHelper;
}

// Only the pointer is stored, so the object must live until another one or null is set.
void CSurveyTaskBase::SetSupervisorExportUi(ISupervisorExportUi* pUi)
{
    g_pExportUi = pUi;
}

// Compiles a survey file into an image in fileOut and returns the image's checksum. This method
// and ConvertQesToQexFile call each other, but the run mode keeps that from looping: on the
// command line the conversion calls this method, which compiles in process; in other modes this
// method calls the conversion, which asks the helper.
bool CSurveyTaskBase::CreateQexFromQes(const CString& strQesFile, CMemFile& fileOut, DWORD& dwChecksum, CString& strError)
{
    strError.Empty();
    if (GetRunMode() != kRunModeCommandLine) {
        CQxSharedApp* pApp = GetSharedApp();
        const CString strTemp = pApp ? pApp->GetTempFileName(u"QEX") : CString();
        if (strTemp.IsEmpty()) {
            strError = UnknownErrorIn(u"CSurveyTaskBase::CreateQexFromQes");
            return false;
        }
        // The helper's result is a file, so the image takes a detour through a temporary path and
        // is then read into memory.
        if (!ConvertQesToQexFile(strQesFile, strTemp, strError)) return false;
        try {
            CopyFileInto(strTemp, fileOut);
        } catch (const CFileException& e) {
            strError = ErrorMessageOf(e);
            return false;
        }
        dwChecksum = ChecksumOf(fileOut);
        return true;
    }

    // The number of simultaneous Access connections is limited by slots; after five seconds
    // without a free one the call gives up.
    if (!WaitForFreeAccessConnection(kAccessWaitMs)) return false;
    // Gives the slot back on every way out, exceptions included. It is declared only after the
    // wait succeeded, so a slot that was not obtained is not released, and outside the try block,
    // so the questionnaire is destroyed before the slot is free.
    struct CSlot {
        ~CSlot() { ReleaseAccessConnection(); }
    } slot;
    try {
        auto pQuestionnaire = std::make_unique<CQuestionnaire>();
        const CString strConnect = qesfile::MakeAceConnectString(strQesFile);
        // False alone is no failure here: the read is rejected only if the error level is also at
        // most kErrorLevelUsable.
        if (!pQuestionnaire->Read(strConnect, true, true, true, true, true, kDatabaseTypeAccess, kLanguageId, false) &&
            pQuestionnaire->GetErrorLevel() <= kErrorLevelUsable) {
            strError = pQuestionnaire->GetLastError();
            return false;
        }
        pQuestionnaire->PrepareLinks();
        fileOut.SeekToBegin();
        CArchiveVersion ar(&fileOut, CArchive::store, kArchiveBufferSize);
        CQxSharedApp* pApp = GetSharedApp();
        pQuestionnaire->Serialize(ar, pApp ? pApp->GetTempFolder() : CString());
        // The archive collects its output in a buffer of 4096 bytes. It has to be flushed and
        // closed before the checksum is taken, or the last bytes would be missing from it.
        ar.Flush();
        ar.Close();
        dwChecksum = ChecksumOf(fileOut);
        return true;
    } catch (const CFileException& e) {
        strError = ErrorMessageOf(e);
    } catch (const CArchiveException& e) {
        strError = ErrorMessageOf(e);
    } catch (...) {
        // Catches whatever else is thrown, so that no exception leaves the method and the caller
        // gets a text with the function's name.
        strError = UnknownErrorIn(u"CSurveyTaskBase::CreateQexFromQes");
    }
    return false;
}

// Writes the image of a survey file to strQexFile. The command-line mode compiles in this process;
// other modes call the installed helper and move its result to the wanted path.
bool CSurveyTaskBase::ConvertQesToQexFile(const CString& strQesFile, const CString& strQexFile, CString& strError)
{
    if (GetRunMode() == kRunModeCommandLine) {
        // The image is completed in memory first, so a survey file that does not compile leaves an
        // existing target untouched.
        CMemFile image(1024);
        DWORD dwChecksum = 0;
        if (!CreateQexFromQes(strQesFile, image, dwChecksum, strError)) return false;
        CFile file;
        CFileException error;
        if (!file.Open(strQexFile, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error)) {
            // The message names the target path and the operating system's error number.
            strError.Format(LoadStringText(IDS_FILE_CREATE_FAILED).GetString(), strQexFile.GetString(), error.m_lOsError);
            return false;
        }
        try {
            const std::vector<BYTE>& bytes = image.GetData();
            if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(image.GetLength()));
            file.Close();
        } catch (const CFileException& e) {
            // A half-written image must not pass for a whole one.
            file.Abort();
            DeleteFileAt(strQexFile);
            strError = ErrorMessageOf(e);
            return false;
        }
        return true;
    }

    // Read once into a local variable, so the pointer tested for null is the one that is called,
    // even if SetQesHelper runs in between.
    const PFN_QES_HELPER pfnHelper = GetQesHelper();
    CString strResult;
    if (!pfnHelper) {
        strError = u"No helper process is available to compile the survey file";
        return false;
    }
    // strResult has two meanings: the path of the finished image on success, the error text on
    // failure.
    if (!pfnHelper(u"convert", -1, strQesFile, strResult)) {
        strError = strResult;
        return false;
    }
    // The helper may already have written to the wanted path. This test must come before the
    // delete below, which would otherwise remove the result itself.
    if (strResult == strQexFile) return true;
    DeleteFileAt(strQexFile);
    return MoveFileTo(strResult, strQexFile);
}

// Loads an image and writes it as a new survey database. Returns 0 on success, 1 if the target
// exists, 3 if the image can't be loaded, no connection is free or the database can't be created,
// and 4 if saving the questionnaire fails. ShowQesConversionError takes these codes; strSurveyName
// serves only the log entry.
int CSurveyTaskBase::CreateQesFromQex(const CString& strQexFile, const CString& strQesFile, const CString& strSurveyName,
                                      CString& strError)
{
    strError.Empty();
    // An existing survey file is never overwritten. For this code strError carries the path, not a
    // message.
    if (FileExists(strQesFile)) {
        strError = strQesFile;
        return 1;
    }
    CQuestionnaire questionnaire;
    try {
        CFile file(strQexFile, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary);
        CArchiveVersion ar(&file, CArchive::load, kArchiveBufferSize);
        questionnaire.Serialize(ar, FolderOf(strQesFile));
        ar.Close();
    } catch (const CFileException& e) {
        strError = ErrorMessageOf(e);
        return 3;
    } catch (const CArchiveException& e) {
        strError = ErrorMessageOf(e);
        return 3;
    } catch (...) {
        strError = UnknownErrorIn(u"CSurveyTaskBase::CreateQesFromQex");
        return 3;
    }

    // The slot is taken only after the image has been loaded, so a slow or failing load doesn't
    // keep a connection from others.
    if (!WaitForFreeAccessConnection(kAccessWaitMs)) {
        ASSERT(false);
        if (CQxSharedApp* pApp = GetSharedApp())
            pApp->LogSharedError(u"Error while saving qes structure for survey %s. Error: No free access connection available.",
                                 strSurveyName);
        return 3;
    }
    struct CSlot {
        ~CSlot() { ReleaseAccessConnection(); }
    } slot;
    const CString strConnect = qesfile::MakeAceConnectString(strQesFile);
    int nMajor = 0, nMinor = 0;
    CQuestionnaire::GetNewestFileVersion(nMajor, nMinor);
    CDBStructureAdo structure(nullptr, -1);
    // The version goes in as one number, major times 100 plus minor: 5 and 12 become 512.
    if (!structure.CreateDatabase(strConnect, nMajor * 100 + nMinor)) {
        strError = structure.GetLastError();
        return 3;
    }
    // The structure's connection is closed before SaveToQesFormat opens the same database through
    // the connection string.
    structure.Close();
    questionnaire.SetNewestFileVersion();
    // As with reading, false still counts as success when the error level is above
    // kErrorLevelUsable.
    if (questionnaire.SaveToQesFormat(strConnect, kDatabaseTypeAccess) || questionnaire.GetErrorLevel() > kErrorLevelUsable)
        return 0;
    strError = questionnaire.GetLastError();
    return 4;
}

// Shows the message for a code from CreateQesFromQex. Code 0 is silent, and the others select
// consecutive texts: code 3 gives 63216 + 2 = 63218.
void CSurveyTaskBase::ShowQesConversionError(int nCode, const CString& strSurveyName)
{
    if (nCode == 0) return;
    if (nCode < 1 || nCode > 4) {
        ASSERT(false);
        return;
    }
    ShowError(IDS_QES_CONVERSION_FIRST + static_cast<UINT>(nCode - 1), strSurveyName);
}

// Fills the memory file with a questionnaire image whichever of the two formats the path has: a
// .qes is compiled, a .qex is copied unchanged. The extension alone decides, and any other is
// refused with a message that names the path.
bool CSurveyTaskBase::ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const
{
    const CString strExtension = ExtensionOf(strPath);
    if (strExtension == u".qes") {
        // The call requires a checksum variable, but the value isn't passed on from here.
        DWORD dwChecksum = 0;
        return CreateQexFromQes(strPath, file, dwChecksum, strError);
    }
    if (strExtension != u".qex") {
        strError.Format(LoadStringText(IDS_UNSUPPORTED_FILE_TYPE).GetString(), u".qes; .qex", strPath.GetString());
        return false;
    }
    ASSERT(nFlag != 0);
    try {
        CopyFileInto(strPath, file);
        return true;
    } catch (const CFileException& e) {
        strError = ErrorMessageOf(e);
        return false;
    }
}

// Only assembles the dialog's data and shows nothing. The same structure later serves both the
// task dialog and the save dialog.
CSurveyTaskBase::CSupervisorExportDialog CSurveyTaskBase::MakeSupervisorExportDialog(const CString& strExportPath,
                                                                                     LONG nRecordCount,
                                                                                     bool bAnalysisToolInstalled) const
{
    COleDateTime odtExport;
    bool bAnonymized = false;
    // The export's time comes from its file name. If the name can't be parsed or holds no valid
    // time, the current time stands in, so the dialog can still be built.
    if (!ParseExportFileName(FileNameOf(strExportPath), odtExport, false, bAnonymized) ||
        odtExport.GetStatus() != COleDateTime::valid) {
        ASSERT(false);
        odtExport = CTimeTools::GetCurrentTimeUTC();
    }
    // The time is kept in UTC up to here; the content text and the proposed file name both use
    // local time.
    const COleDateTime odtDisplay = CTimeTools::DateTimeUTCToLocal(odtExport);
    const CString strTime = CTimeTools::Format(odtDisplay, CTimeTools::df_date | CTimeTools::df_time);

    CSupervisorExportDialog dialog;
    dialog.m_strTitle = u"Supervisor Export";
    // A count of zero or less selects the texts for an empty export. Both content texts are
    // formatted with the same three arguments: name, time and count.
    const bool bHasRecords = nRecordCount >= 1;
    dialog.m_strInstruction = LoadStringText(bHasRecords ? IDS_EXPORT_INSTRUCTION : IDS_EXPORT_INSTRUCTION_EMPTY);
    dialog.m_strContent.Format(LoadStringText(bHasRecords ? IDS_EXPORT_CONTENT : IDS_EXPORT_CONTENT_EMPTY).GetString(),
                               GetName().GetString(), strTime.GetString(), nRecordCount);
    // Offered only with the tool installed. ChooseSupervisorExportDestination accepts a pick only
    // from this list, so the link can't be chosen when it isn't shown.
    if (bAnalysisToolInstalled) dialog.m_arrLinks.emplace_back(kLinkAnalyse, LoadStringText(IDS_EXPORT_LINK_ANALYSE));
    dialog.m_arrLinks.emplace_back(kLinkSave, LoadStringText(IDS_EXPORT_LINK_SAVE));
    dialog.m_arrLinks.emplace_back(kLinkShow, LoadStringText(IDS_EXPORT_LINK_SHOW));
    dialog.m_arrLinks.emplace_back(kLinkClose, LoadStringText(IDS_EXPORT_LINK_CLOSE));
    dialog.m_strDefaultExtension = u"qes";
    // Hyphens replace the colons of the time, as Windows doesn't allow colons in file names:
    // 14:07:09 becomes 14-07-09.
    dialog.m_strDefaultFileName = GetName() + odtDisplay.Format(u" [%Y-%m-%d %H-%M-%S].qes");
    dialog.m_strFilter = LoadStringText(IDS_SURVEY_FILE_FILTER);
    return dialog;
}

// Translates a link id into the choice SaveSupervisorExport acts on: 1 saves, 2 saves and opens
// the analysis tool, 3 saves and shows the file in its folder. Closing, cancelling or any other id
// gives 0, which saves nothing.
int CSurveyTaskBase::GetSupervisorExportChoice(int nCommandLink)
{
    switch (nCommandLink) {
    case kLinkAnalyse: return 2;
    case kLinkSave: return 1;
    case kLinkShow: return 3;
    default: return 0;
    }
}

// Asks first what to do and then where to save. strExportPath goes in as the export's path and is
// replaced by the chosen one only when both dialogs were confirmed; on a return of 0 it is
// unchanged.
int CSurveyTaskBase::ChooseSupervisorExportDestination(CString& strExportPath, LONG nRecordCount) const
{
    // Loaded once, so that both dialogs go to the same object.
    ISupervisorExportUi* pUi = g_pExportUi;
    // Without the administration GUI there is nobody to ask.
    if (!pUi) return 0;
    CQxSharedApp* pApp = GetSharedApp();
    const bool bAnalysisTool = pApp && !pApp->GetAnalysisToolPath().IsEmpty();
    const CSupervisorExportDialog dialog = MakeSupervisorExportDialog(strExportPath, nRecordCount, bAnalysisTool);
    const int nPick = pUi->ShowTaskDialog(dialog);
    // 0 is accepted as a dialog ended without a link. Any id that was not offered is treated like
    // closing, for example 101 when no analysis tool is installed.
    const bool bKnown = nPick == 0 || nPick == kLinkClose || std::any_of(dialog.m_arrLinks.begin(), dialog.m_arrLinks.end(),
                                                                           [nPick](const auto& link) { return link.first == nPick; });
    ASSERT(bKnown);
    const int nChoice = bKnown ? GetSupervisorExportChoice(nPick) : 0;
    if (nChoice == 0) return 0;
    CString strPath;
    if (!pUi->ShowSaveFileDialog(dialog, strPath)) return 0;
    strExportPath = strPath;
    return nChoice;
}

// Puts the survey file at the destination and then carries out the choice. Any failure to produce
// the file returns before the switch, so neither the tool nor the file manager is pointed at a
// file that wasn't written.
void CSurveyTaskBase::SaveSupervisorExport(int nChoice, const CString& strExportPath, const CString& strDestination) const
{
    const bool bOtherPlace = strDestination != strExportPath;
    // An old file at the destination is removed first, but not when the destination is the export
    // itself, since that would delete the source.
    if (bOtherPlace) DeleteFileAt(strDestination);
    const CString strExtension = ExtensionOf(strExportPath);
    if (strExtension == u".zip") {
        if (!ExtractFirstSurveyFile(strExportPath, strDestination)) {
            ShowError(IDS_EXPORT_UNZIP_FAILED, strExportPath);
            return;
        }
    } else if (strExtension == u".qes") {
        // An export saved onto its own path is already in place and needs no copy.
        if (bOtherPlace && !CUtilities::CopyFileBinary(strExportPath, strDestination)) {
            ShowError(IDS_EXPORT_COPY_FAILED, strExportPath);
            return;
        }
    } else {
        ASSERT(false);
        return;
    }
    switch (nChoice) {
    // The file has been saved above, so nothing is left to do.
    case 1: break;
    case 2: OpenInAnalysisTool(strDestination); break;
    case 3:
        // The pointer is read again and may be null by now; the saved file stays either way.
        if (ISupervisorExportUi* pUi = g_pExportUi) pUi->ShowInFileManager(strDestination);
        break;
    default: ASSERT(false); break;
    }
}

// The doubled percent sign survives Format as a plain %s, the place where OpenInAnalysisTool
// inserts the file. Type 4 and survey 17 end the command with %s /type:4 /surveyId:17
// /surveyConnection:-, where the closing hyphen goes with the connection string sent on standard
// input.
CString CSurveyTaskBase::BuildAnalysisToolCommand(const CString& strProgram, int nType, LONG nSurveyId)
{
    CString strCommand;
    strCommand.Format(u"\"%s\" %%s /type:%d /surveyId:%ld /surveyConnection:-", strProgram.GetString(), nType, nSurveyId);
    return strCommand;
}

void CSurveyTaskBase::OpenInAnalysisTool(const CString& strPath) const
{
    CQxSharedApp* pApp = GetSharedApp();
    const CString strProgram = pApp ? pApp->GetAnalysisToolPath() : CString();
    // Without a configured program nothing is started; the saved file remains.
    if (strProgram.IsEmpty()) return;
    CString strConnect;
    // If the configuration isn't found, the string stays empty and the program receives a blank
    // first line.
    if (const auto pConfiguration = CDatabaseConnectionConfiguration::GetObject(GetDatabaseConnectionConfigurationId()))
        strConnect = pConfiguration->GetConnectionString();
    // Interview storage 2 gives type 5, every other storage type 4.
    const CString strTemplate = BuildAnalysisToolCommand(strProgram, GetInterviewStorage() == 2 ? 5 : 4, GetId());
    const int nPos = strTemplate.Find(u"%s");
    // The quoted path is spliced in rather than formatted, so percent signs in it are not read as
    // format codes. The 2 skips the two characters of the placeholder.
    const CString strCommand = strTemplate.Left(nPos) + CUtilities::QuoteArgument(strPath) + strTemplate.Mid(nPos + 2);
    StartWithInput(strCommand, strConnect);
}

void CSurveyTask::HandleSupervisorExportFile(const CString& strPath, LONG nCount) const
{
    // A copy goes to the dialog, which may replace it, while strPath keeps naming the export;
    // SaveSupervisorExport needs both to tell source from destination.
    CString strDestination = strPath;
    const int nChoice = ChooseSupervisorExportDestination(strDestination, nCount);
    if (nChoice != 0) SaveSupervisorExport(nChoice, strPath, strDestination);
}
