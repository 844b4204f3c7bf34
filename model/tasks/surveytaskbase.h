// CSurveyTaskBase: a survey task, whose calls a questionnaire serves. Its quota targets, where and how
// its interview data are stored, its incompletes and web-blocking rules, the progression and feedback
// modes, a filter on old interviews, the skill requirements of its contacts, the questions that hold a
// contact's telephone number and e-mail address, the end of its web publication and its extended
// properties (speeder and straightliner settings) are fields of the task; what exists only while the
// server runs (questionnaire, quota, completed count) lives in the survey state all versions share.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <memory>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/core/propertyfields.h"
#include "model/tasks/surveyskillminimum.h"
#include "model/tasks/task.h"
#include "platform/oledatetime.h"
#include "tevcmn/guid.h"

class CMemFile;
class CQuestionnaire;
class CQuotaQel;
class CSurveySemiOpenDlg;
class CSurveyTaskSharedState;

// A lock without parent that guards nothing: what a survey without run-time state hands out. Every
// object has its own; a copy makes a new one.
class CUnguardedLock {
public:
    CUnguardedLock() = default;
    CUnguardedLock(const CUnguardedLock& /*other*/) {}
    CUnguardedLock& operator=(const CUnguardedLock& /*other*/) { return *this; }
    CReaderWriterLock& Get() const { return m_lock; }

private:
    mutable CReaderWriterLock m_lock;
};

class CSurveyTaskBase : public CTask {
public:
    // The numbered speeder and straightliner settings: a value text per number; a number without a value
    // of its own reads as its default.
    class CExtendedProperties {
    public:
        CExtendedProperties() = default;
        CExtendedProperties(const CExtendedProperties& other) = default;
        CExtendedProperties& operator=(const CExtendedProperties& other) = default;
        virtual ~CExtendedProperties() = default;

        // The known numbers in their fixed order: 1, 2, 3, 6, 4, 5, 7, ..., 16.
        static const std::vector<int>& GetKnownNumbers();
        // The numbers sent to web-interviewing servers, in their order.
        static const std::vector<int>& GetWebNumbers();
        static bool IsKnownNumber(int nNumber);
        // The own value, else the default, else empty.
        CString GetText(int nNumber) const;
        void SetText(int nNumber, const CString& strText) { m_mapValues[nNumber] = strText; }
        bool operator!=(const CExtendedProperties& other) const { return m_mapValues != other.m_mapValues; }
        // The own value or the default as a number; 0 (a fault) for a number of neither.
        int32_t GetLong(int nNumber) const;
        double GetDouble(int nNumber) const;

        int32_t GetSpeederBehaviour() const;
        void SetSpeederBehaviour(int32_t n);
        int32_t GetSpeederMeasure() const;
        void SetSpeederMeasure(int32_t n);
        double GetSpeederThreshold() const;
        void SetSpeederThreshold(double d);
        int32_t GetSpeederRepeatEvery() const;
        void SetSpeederRepeatEvery(int32_t n);
        double GetInitialSpeedMedian() const;
        std::vector<int32_t> GetSpeederDetectAfter() const;
        void SetSpeederDetectAfter(const std::vector<int32_t>& vecCounts);
        int32_t GetStraightlinerBehaviour() const;
        void SetStraightlinerBehaviour(int32_t n);
        int32_t GetStraightlinerMinRows() const;
        void SetStraightlinerMinRows(int32_t n);
        int32_t GetStraightlinerMinColumns() const;
        void SetStraightlinerMinColumns(int32_t n);
        double GetOpposedGridDetection() const;
        void SetOpposedGridDetection(double d);
        double GetStraightlinerDetectionPercent() const;
        void SetStraightlinerDetectionPercent(double d);
        int32_t GetExitAfterOpposedGrids() const;
        void SetExitAfterOpposedGrids(int32_t n);
        int32_t GetExitAfterNonOpposedGrids() const;
        void SetExitAfterNonOpposedGrids(int32_t n);
        double GetNonOpposedGridThreshold() const;
        void SetNonOpposedGridThreshold(double d);
        std::vector<int32_t> GetStraightlinerDetectAfter() const;
        void SetStraightlinerDetectAfter(const std::vector<int32_t>& vecCounts);
        int32_t GetStraightlinerRepeatEvery() const;
        void SetStraightlinerRepeatEvery(int32_t n);

        // "ExpProp<n>" for each known number with an own value; defaults are not written.
        void WriteProperties(CPropertyList& list) const;
        void ReadProperties(const CPropertyList& list);

    private:
        std::vector<int32_t> GetList(int nNumber) const;
        void SetLong(int nNumber, int32_t n);
        void SetDouble(int nNumber, double d);
        void SetList(int nNumber, const std::vector<int32_t>& vec);

        std::map<int, CString> m_mapValues;
    };

    CSurveyTaskBase();
    // Copies keep their own (null) Guid.
    CSurveyTaskBase(const CSurveyTaskBase& other);
    CSurveyTaskBase& operator=(const CSurveyTaskBase& other);
    ~CSurveyTaskBase() override;

    // Every field but the Guid.
    void CopySurveyFields(const CSurveyTaskBase& other);

    // ---- Kind ----
    int GetTaskKind() const override { return 0; }
    bool IsSurveyTask() const override { return true; }
    CString GetFileExtension() const override;
    CString GetKindDisplayName() const override;
    int GetApplicationId() const override { return 0; }

    // ---- Forms ----
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"SurveyTask"; }
    bool Equals(const CQelObject& other) const override;
    void WriteProperties(CPropertyList& list) const override;
    void ReadProperties(const CPropertyList& list) override;
    void WriteStateProperties(CPropertyList& list) const override;
    void ReadStateProperties(const CPropertyList& list) override;
    // The Guid and the extended properties do not count.
    virtual bool IsEqualTo(const CSurveyTaskBase& other) const;
    // Asks the server to load the survey again, with its contact lists when asked.
    virtual bool Reload(bool bWithLists) = 0;

    // ---- Fields ----
    LONG GetQuotaMinimumTargetCount() const { return m_nQuotaMinimumTargetCount; }
    void SetQuotaMinimumTargetCount(LONG n) { m_nQuotaMinimumTargetCount = n; }
    LONG GetQuotaMaximumTargetCount() const { return m_nQuotaMaximumTargetCount; }
    void SetQuotaMaximumTargetCount(LONG n) { m_nQuotaMaximumTargetCount = n; }
    // 1 one table per data kind, 2 one wide table.
    int GetInterviewStorage() const { return m_nInterviewStorage; }
    void SetInterviewStorage(int n) { m_nInterviewStorage = n; }
    int GetDataEncryption() const { return m_nDataEncryption; }
    void SetDataEncryption(int n) { m_nDataEncryption = n; }
    // -1: none.
    LONG GetDatabaseConnectionConfigurationId() const { return m_nDatabaseConnectionConfiguration; }
    void SetDatabaseConnectionConfigurationId(LONG n) { m_nDatabaseConnectionConfiguration = n; }
    bool IsKeepIncompletes() const { return m_bKeepIncompletes; }
    void SetKeepIncompletes(bool b) { m_bKeepIncompletes = b; }
    bool IsAllowBlock() const { return m_bIsAllowBlock; }
    void SetAllowBlock(bool b) { m_bIsAllowBlock = b; }
    SHORT GetProgressionType() const { return m_nProgressionType; }
    void SetProgressionType(SHORT n) { m_nProgressionType = n; }
    // Null: no filter.
    const COleDateTime& GetInterviewFilterBefore() const { return m_odtInterviewFilterBefore; }
    bool HasInterviewFilter() const { return m_odtInterviewFilterBefore.GetStatus() == COleDateTime::valid; }
    void SetInterviewFilterBefore(const COleDateTime& odt) { m_odtInterviewFilterBefore = odt; }
    int GetInterviewFilterCallbackBehavior() const { return m_nInterviewFilterCallbackBehavior; }
    void SetInterviewFilterCallbackBehavior(int n) { m_nInterviewFilterCallbackBehavior = n; }
    int GetFeedbackType() const { return m_nFeedbackType; }
    void SetFeedbackType(int n) { m_nFeedbackType = n; }
    // The resource folder of a task package; set only from XML.
    CGuid GetGuid() const { return m_guid; }
    const CString& GetQuestionTelephone() const { return m_strQuestionTelephone; }
    void SetQuestionTelephone(const CString& str) { m_strQuestionTelephone = str; }
    const CString& GetQuestionEmail() const { return m_strQuestionEmail; }
    void SetQuestionEmail(const CString& str) { m_strQuestionEmail = str; }
    const COleDateTime& GetWebLiveEndDate() const { return m_odtWebLiveEndDate; }
    void SetWebLiveEndDate(const COleDateTime& odt) { m_odtWebLiveEndDate = odt; }

    const CSurveySkillMinimumArray& GetSkillMinimums() const { return m_arrSkills; }
    CSurveySkillMinimumArray& GetSkillMinimums() { return m_arrSkills; }
    void SetSkillMinimums(CSurveySkillMinimumArray arrSkills) { m_arrSkills = std::move(arrSkills); }
    bool HasSkillMinimums() const { return !m_arrSkills.empty(); }
    CString GetSkillsText(bool bShort) const;

    const CExtendedProperties& GetExtendedProperties() const { return m_extendedProperties; }
    CExtendedProperties& GetExtendedProperties() { return m_extendedProperties; }

    // The web connection that publishes the survey, -1 none.
    LONG GetWebConnectionId() const;
    // Whether none of the lists in force is importing, exporting, loading or updating data; false
    // without a survey state.
    bool AreActiveListsIdle() const;

    // ---- Run-time state (neutral results, nothing stored, without a survey state) ----
    std::shared_ptr<CSurveyTaskSharedState> GetSurveyState() const;
    LONG GetInterviewsCompletedCount() const;
    bool SetInterviewsCompletedCount(LONG n) const;
    bool SetWebSurvey(bool bWebSurvey) const;
    bool IsWebSurvey() const;
    // The latest questionnaire revision; without a state a valid date of value 0.
    COleDateTime GetRevisionDate() const;
    // The state's root lock; without a state the object's own lock, which guards nothing.
    CReaderWriterLock& GetSurveyLock() const;
    std::shared_ptr<const CQuestionnaire> GetQuestionnaire() const;
    bool SetQuota(std::shared_ptr<CQuotaQel> pQuota) const;
    bool HasQuota() const;
    bool HasQuotaQuestions() const;
    std::shared_ptr<CQuotaQel> GetQuota() const;
    std::shared_ptr<void> GetVisualiseDataHandle() const;
    bool SetVisualiseDataHandle(std::shared_ptr<void> p) const;
    bool SetSemiOpenWindow(std::shared_ptr<CSurveySemiOpenDlg> p) const;

    // ---- Survey files (model/tasks/surveyfiles.cpp) ----
    // The survey file (".qes") compiled into a questionnaire image (".qex"): only a command-line tool
    // process compiles; any other process runs the helper process for it.
    static bool CreateQexFromQes(const CString& strQesFile, CMemFile& fileOut, DWORD& dwChecksum, CString& strError);
    static bool ConvertQesToQexFile(const CString& strQesFile, const CString& strQexFile, CString& strError);
    // 0 done; 1 the survey file exists (the error text is its path); 3 the image is unreadable, no Access
    // connection is free or the empty survey file cannot be made; 4 the questionnaire cannot be saved into it.
    static int CreateQesFromQex(const CString& strQexFile, const CString& strQesFile, const CString& strSurveyName,
                                CString& strError);
    static void ShowQesConversionError(int nCode, const CString& strSurveyName);
    // A ".qes" compiled, or a ".qex" as it is, into the memory file.
    bool ReadTaskFile(int nFlag, const CString& strPath, CMemFile& file, CString& strError) const override;

    // A finished supervisor export (a ".qes", or a ".zip" whose first entry is one): what to do with it,
    // asked of the user, and doing it. Choices: 0 nothing, 1 save, 2 save and open in the analysis
    // program, 3 save and show in the file manager. strExportPath becomes the chosen destination.
    int ChooseSupervisorExportDestination(CString& strExportPath, LONG nRecordCount) const;
    void SaveSupervisorExport(int nChoice, const CString& strExportPath, const CString& strDestination) const;
    // The survey's analysis program on the file; the data connection goes on its standard input.
    void OpenInAnalysisTool(const CString& strPath) const;

    // What the export question shows: command links (id and text) in their order, the save dialog's
    // default name and filter.
    struct CSupervisorExportDialog {
        CString m_strTitle;
        CString m_strInstruction;
        CString m_strContent;
        std::vector<std::pair<int, CString>> m_arrLinks;
        CString m_strDefaultExtension;
        CString m_strDefaultFileName;
        CString m_strFilter;
    };
    CSupervisorExportDialog MakeSupervisorExportDialog(const CString& strExportPath, LONG nRecordCount,
                                                       bool bAnalysisToolInstalled) const;
    // The choice of a command link (101 to 104); 0 for cancel, closing, or any other value.
    static int GetSupervisorExportChoice(int nCommandLink);
    // The windows of the question, which the administration GUI provides; without them nothing is offered.
    class ISupervisorExportUi {
    public:
        virtual ~ISupervisorExportUi() = default;
        // The command link picked, 0 for cancel or close, -1 when the dialog cannot be shown.
        virtual int ShowTaskDialog(const CSupervisorExportDialog& dialog) = 0;
        // True with the path when the user confirmed a file name.
        virtual bool ShowSaveFileDialog(const CSupervisorExportDialog& dialog, CString& strPath) = 0;
        // Shows the file manager on the folder, the file selected.
        virtual void ShowInFileManager(const CString& strPath) = 0;
    };
    static void SetSupervisorExportUi(ISupervisorExportUi* pUi);
    // The analysis program's command line; "%s" stands for the file, "-" after "/surveyConnection:" for
    // the connection string on standard input.
    static CString BuildAnalysisToolCommand(const CString& strProgram, int nType, LONG nSurveyId);

    // The helper process of the command-line tool: (action, survey Id, file, result text out) -> success.
    // Installed by the server; without one, compiling outside the tool fails.
    using PFN_QES_HELPER = bool (*)(const CString& strAction, LONG nSurveyId, const CString& strPath, CString& strResult);
    static void SetQesHelper(PFN_QES_HELPER pfnHelper);
    static PFN_QES_HELPER GetQesHelper();

protected:
    // The survey state for an accessor: a stored survey (Id above 0) without one is a fault.
    std::shared_ptr<CSurveyTaskSharedState> AccessSurveyState() const;

    void WriteWebSurveyXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    void WriteSkillsXml(const XmlChildArgs& args) const;
    void ReadSkillsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

private:
    static const propertyfields::SField s_arrPropertyFields[];

    LONG m_nQuotaMinimumTargetCount = 0;
    LONG m_nQuotaMaximumTargetCount = 0;
    int m_nInterviewStorage = 2;
    int m_nDataEncryption = 0;
    LONG m_nDatabaseConnectionConfiguration = -1;
    bool m_bKeepIncompletes = false;
    bool m_bIsAllowBlock = false;
    CSurveySkillMinimumArray m_arrSkills;
    SHORT m_nProgressionType = 1;
    COleDateTime m_odtInterviewFilterBefore;
    int m_nInterviewFilterCallbackBehavior = 1;
    int m_nFeedbackType = 0;
    CGuid m_guid;
    CString m_strQuestionTelephone;
    CString m_strQuestionEmail;
    COleDateTime m_odtWebLiveEndDate;
    CExtendedProperties m_extendedProperties;
    CUnguardedLock m_ownSurveyLock;
};
