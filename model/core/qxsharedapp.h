// CQxSharedApp: the application base shared by the server and GUI code. Code outside the application
// object reaches the running application through GetSharedApp and the operations declared here; what
// needs the server is left to the application object (pure virtual).
//
// Main-thread posting: any thread hands work to the application thread with PostToMainThread. There
// is no main window on Linux, so every message goes to the application thread as a thread message.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "model/core/versioninfo.h"
#include "platform/carray.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/format.h"
#include "platform/winapp.h"

class CMainFrame;
class CReport;
class CMessage;
class CMessageHeader;
class CMessageUi;

class CQxSharedApp : public CWinApp {
public:
    explicit CQxSharedApp(LPCTSTR pszAppName = nullptr);
    ~CQxSharedApp() override;

    // Fills the platform code (2: not Windows) and the version word (the kernel's major and minor
    // release numbers); does not call the CWinApp base operation.
    BOOL InitInstance() override;

    // Formats the text and writes it to the log as one error line.
    template <class... A>
    void LogSharedError(LPCTSTR pszFormat, const A&... args)
    {
        LogSharedErrorV(pszFormat, MakeFormatArgs(args...));
    }
    virtual void LogSharedErrorV(LPCTSTR pszFormat, CFormatArgs args) = 0;

    // The edit lock of an object for the local user, whoever that is: true when the result code is 0 or
    // 2. The lock code is the object-type code, with 0x100 for a new object; pText (may be null) names
    // the holder of a lock held by somebody else.
    virtual bool LockObjectLocal(SHORT nLockCode, LONG nId, int& nResult, CString* pText, int nMode) = 0;
    virtual void UnlockObjectLocal(SHORT nLockCode, LONG nId) = 0;
    // The group tree's activation of an agent's membership, for the local user; without a server the
    // change cannot be made.
    virtual bool SetInboundMembershipActive(LONG /*nAgentId*/, LONG /*nGroupId*/, bool /*bActive*/) { return false; }
    virtual bool SetCapiMembershipActive(LONG /*nAgentId*/, LONG /*nGroupId*/, bool /*bActive*/) { return false; }
    virtual bool SetCodingMembershipActive(LONG /*nAgentId*/, LONG /*nGroupId*/, bool /*bActive*/) { return false; }
    virtual bool IsMailingEnabled() = 0;
    // The supervisor on whose behalf the local administration acts; -3 is the server itself.
    virtual int GetCurrentSupervisorId() const { return -3; }
    // Id of the active memory-usage alarm, -1 when none.
    virtual int GetMemoryAlarmId() = 0;
    // The ids of the kind of an object-type code, in its registry's order (model/core/objecttype.h).
    virtual void GetObjectIds(SHORT nObjectType, CList<LONG, LONG>& listIds, bool bIncludeDeleted);

    // Related objects (model/core/qxsharedapprelated.cpp). What the relations read of the kinds (outbound
    // groups and their tasks, job-link targets, who works at a location) is served by the code that owns
    // those registries; without a source every look-up finds nothing. "Live": present and not deleted.
    class IRelatedObjects {
    public:
        virtual ~IRelatedObjects() = default;
        virtual bool GetScheduleJobLinkId(LONG nScheduleId, LONG& nJobLinkId) = 0;  // live schedule
        // A live job link of either kind: its job, and the kind and Id of the object it works on.
        virtual bool GetJobLinkTarget(LONG nLinkId, LONG& nJobId, SHORT& nObjectType, LONG& nObjectId) = 0;
        // The first live job link, in snapshot order, whose job is the job.
        virtual bool GetFirstJobLinkOfJob(LONG nJobId, LONG& nJobLinkId) = 0;
        virtual bool GetAgentOutboundGroupId(LONG nAgentId, LONG& nGroupId) = 0;   // present agent
        virtual bool GetLocationCurrentAgentId(LONG nLocationId, LONG& nAgentId) = 0;  // present location
        virtual bool IsOutboundGroupLive(LONG nGroupId) = 0;
        // The first live outbound group, in snapshot order, whose task is the task.
        virtual bool GetFirstOutboundGroupOfTask(LONG nTaskId, LONG& nGroupId) = 0;
        // A present contact list whose target is a task: that task.
        virtual bool GetContactListTaskId(LONG nListId, LONG& nTaskId) = 0;
    };
    // Not owned; null removes the source.
    static void SetRelatedObjects(IRelatedObjects* pSource);
    static IRelatedObjects* GetRelatedObjects();
    // The Id of the object of kind nRelatedType that the object (nObjectType, nId) relates to; false, with
    // nRelatedId untouched, when there is none.
    static bool FindRelatedObjectId(SHORT nObjectType, LONG nId, SHORT nRelatedType, LONG& nRelatedId);

    // Tells the local user why saving an object failed (code 0: nothing to tell).
    virtual void ReportSaveError(int nCode, CString strName, CString strOtherName);
    // Shows a text to the local user. There is no screen on Linux: the text becomes an error line.
    virtual void ShowMessageBox(const CString& strText, UINT nType);

    // User messages of the local GUI (model/core/qxsharedappmessages.cpp). All run on the application thread.
    // Purposes of a body request, handed back to OnMessageLoaded with the body.
    enum EMessagePurpose {
        MESSAGE_STORE = 0,
        MESSAGE_NOTIFY = 1,
        MESSAGE_OPEN = 2,
        MESSAGE_REPLY = 3,
        MESSAGE_FORWARD = 4,
    };
    // Provided by the application object: ask the statistics thread for a body, store a read flag.
    virtual void RequestMessage(int nMessageId, int nPurpose);
    virtual void StoreMessageRead(int nMessageId, bool bRead);
    // Replaces the header registry's content with the answer to a header request; bodies loaded before
    // stay with their headers.
    virtual void SetMessageHeaders(int nValue, const CList<std::shared_ptr<CMessageHeader>>& listHeaders);
    virtual void OpenMessage(int nMessageId);
    // True when the user sent the reply or forward; false too while the body is still being loaded.
    virtual bool ReplyToMessage(int nMessageId);
    virtual bool ForwardMessage(int nMessageId);
    virtual void OnMessageLoaded(std::shared_ptr<const CMessage> pMessage, const CList<LONG, LONG>& listRecipients,
                                 int nPurpose);
    // A read flag changed by another session or the database.
    virtual void SetMessageReadFlag(int nMessageId, bool bRead);
    bool SaveMessageHeader(std::shared_ptr<CMessageHeader> pHeader, bool bCreateState);
    // The value of the last header request, the starting value of the message filter.
    static void SetMessageOwner(int nValue);
    static int GetMessageOwner();
    // Kind 0: check the log; kind 1: a mailing of the list failed. Posted to the application thread.
    void ReportMailingError(int nKind, int nListId, CString strMailingName);
    // Thread message 1624: hands the notification to the GUI, or frees it without one.
    void OnCheckLogNotification(WPARAM wParam, LPARAM lParam);
    BOOL OnThreadMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    // The GUI side of the messages; not owned, null without a GUI.
    void SetMessageUi(CMessageUi* pUi) { m_pMessageUi = pUi; }
    CMessageUi* GetMessageUi() const { return m_pMessageUi; }
    // Where ReportMailingError finds a list's name: true and the name when the list exists. Set by the
    // code that owns the contact-list registry.
    using PFN_LIST_NAME = bool (*)(LONG nListId, CString& strName);
    static void SetListNameSource(PFN_LIST_NAME pfnSource);

    // Temporary files (model/core/qxsharedapptemp.cpp). The temp folder is the folder named after the
    // application in the system's temp folder, private to the user that runs it; it ends with a
    // separator. Registered files and folders are removed at exit. Any thread.
    CString& GetTempFolder();
    // A new, empty, uniquely named file in the temp folder (the prefix's first three characters, a
    // hexadecimal number, ".tmp"), registered; empty text on failure.
    CString GetTempFileName(const CString& strPrefix);
    void RegisterTempFile(const CString& strPath);
    // A folder below the temp folder, removed with all it holds at exit.
    void AddTempFolder(const CString& strFolder);
    bool IsTempFileRegistered(const CString& strPath);
    // False, deleting nothing, for a path that was never registered.
    bool DeleteTempFile(const CString& strPath);
    // Run once during exit processing: removes what still exists of the register, then the temp folder
    // when it is empty (other instances may still use it).
    void RemoveTempFiles();

    // Installed programs: the register of installed programs (one entry per program, with text values
    // such as "DisplayName", "InstallLocation" and "Publisher") and the folders add-on programs are
    // installed in. The application object connects them to the machine's profile; here there are none.
    virtual void GetInstalledProgramEntries(CStringArray& arrEntries);
    virtual bool GetInstalledProgramValue(const CString& strEntry, const CString& strValueName, CString& strValue);
    virtual void GetProgramFolders(CStringArray& arrFolders);
    // A text value of the product's own entry; values longer than 63 characters count as absent.
    bool GetProductInstallInfo(const CString& strValueName, CString& strValue);
    CString GetProductInstallValue(const CString& strValueName);
    // Paths of the survey analysis tool and the telephony server's script tool; empty when not
    // installed. Looked up once per process.
    const CString& GetAnalysisToolPath();
    const CString& GetScriptToolPath();

    // Report menus (model/core/qxsharedappreports.cpp). For each report filter object type (-42 to -20)
    // the ids of the reports that can be filtered by it, in natural, case-insensitive name order. The
    // menus themselves belong to the GUI; these are what they are built from. Application thread.
    void RebuildReportLists();
    // Appends the filter types offered for an object type; the survey-task type (-35) for tasks only
    // when a selection is given and holds survey tasks only.
    void GetReportFilterTypes(SHORT nObjectType, CArray<int, int>& arrCodes, const CArray<LONG, LONG>* pSelectedIds = nullptr);
    int GetReportCount(int nFilterType) const;
    bool GetReportAt(int nFilterType, int nIndex, CReport& report) const;
    // The report at an index counted over the codes' lists in order.
    bool FindReportByIndex(const CArray<int, int>& arrCodes, int nIndex, int& nFilterType, CReport& report) const;
    bool HasReportsFor(SHORT nObjectType, const CArray<LONG, LONG>* pSelectedIds = nullptr);
    // Each report of a "Reports" popup owns 15 command ids from 50000 on, one per output action.
    static constexpr UINT REPORT_MENU_FIRST_COMMAND = 50000;
    static constexpr int REPORT_MENU_ACTIONS = 15;
    // The string id of an action's entry for a report of that type (type 0 has the long menu); 0 when
    // the type has no such action.
    static UINT GetReportActionTextId(int nReportType, int nAction);
    static void DecodeReportCommand(UINT nCommandId, int& nReportIndex, int& nAction);

    virtual bool IsPreReleaseBuild() { return m_bPreRelease; }
    virtual bool IsDebugBuild() { return m_bDebug; }
    // Consistency checks and their messages run only when this is true.
    virtual bool IsCheckBuild() { return m_bPreRelease || m_bDebug; }

    // Yes/no queries of the shared GUI before it offers a command; all true here.
    virtual bool PermissionHookA() { return true; }
    virtual bool PermissionHookB() { return true; }
    virtual bool PermissionHookC() { return true; }
    virtual bool PermissionHookD() { return true; }
    virtual bool CanStopOtherUsersReports() { return true; }
    virtual bool CanSendMessageToAgent(int /*nAgentId*/) { return true; }
    virtual bool CanSendMessageToAgents(const CArray<LONG, LONG>& /*arrAgentIds*/) { return true; }
    virtual bool CanSeeAgentScreen(int /*nAgentId*/) { return true; }
    virtual bool PermissionHookE(int /*nValue*/) { return true; }
    virtual bool PermissionHookF(int /*nValue*/) { return true; }
    virtual bool CanRecordAgent(int /*nAgentId*/) { return true; }
    virtual bool PermissionHookG(int /*nValue*/) { return true; }
    virtual bool PermissionHookH(int /*nValue*/) { return true; }
    virtual bool PermissionHookI(int /*nValue*/) { return true; }
    virtual bool PermissionHookJ(int /*nValue*/) { return true; }

    int GetPlatform() const { return m_nPlatform; }
    int GetWindowsVersion() const { return m_nWindowsVersion; }
    // Pre-release flag from VS_FF_PRERELEASE, debug flag from VS_FF_DEBUG; always true.
    bool SetBuildFlags(const CVersionInfo& versionInfo);
    CString& GetLatestInstalledSetup() { return m_strLatestInstalledSetup; }
    CVersionInfo& GetVersionInfo() { return m_versionInfo; }
    CVersionInfo& GetLibraryVersionInfo() { return m_libraryVersionInfo; }
    CString GetVersionString() const { return m_versionInfo.GetVersion(); }
    bool IsServerMode() const { return m_bServerMode; }
    // 0 service, 1 debug, 2 GUI, 3 settings editor, 4 command-line tool. Here the configured server mode
    // (debug, else GUI); the application object gives its own.
    virtual int GetRunMode() const { return m_bServerMode ? 1 : 2; }
    int GetCurrentUserId() const { return m_nCurrentUserId; }
    int GetBrand() const { return m_nBrand; }
    void SetBrand(int nBrand) { m_nBrand = nBrand; }

protected:
    int m_nCurrentUserId = -1;  // no user; the application object sets -3, the server itself
    int m_nPlatform = 0;
    int m_nWindowsVersion = 0;
    CString m_strLatestInstalledSetup;
    CVersionInfo m_versionInfo;
    CVersionInfo m_libraryVersionInfo;
    bool m_bServerMode = false;
    bool m_bPreRelease = false;
    bool m_bDebug = false;
    int m_nBrand = 0;
    CMessageUi* m_pMessageUi = nullptr;

private:
    // The location of the first registered program whose display name matches; empty when none has one.
    CString FindInstallLocation(bool (*pfnMatches)(const CString& strDisplayName));

    std::mutex m_mtxTemp;  // the temp folder's first use and the register
    CString m_strTempFolder;
    CStringArray m_arrTempFiles;
    // Looked up once: the application object lives as long as the process.
    std::once_flag m_onceAnalysisTool;
    std::once_flag m_onceScriptTool;
    CString m_strAnalysisToolPath;
    CString m_strScriptToolPath;
    std::map<int, CArray<LONG, LONG>> m_mapReportLists;
};

// The application object when it is a CQxSharedApp, else null.
CQxSharedApp* GetSharedApp();
// The main frame; there is no main window on Linux, so always null. Requires an application object.
CMainFrame* GetMainFrame();

// Queues the message for the application thread. A connection's handler whose post finds the queue full
// has the message held and its connection stop reading until it went through (TRUE). FALSE otherwise when
// the queue refuses it, with one error line "Message queue full for main thread: ..." and the payload
// still the caller's.
BOOL PostToMainThread(UINT nMsg, WPARAM wParam, LPARAM lParam);
// Posts to the main window only. Without one (always, on Linux) it posts nothing and returns TRUE: a
// heap payload then stays the caller's to free.
BOOL PostToMainWindow(UINT nMsg, WPARAM wParam, LPARAM lParam);
