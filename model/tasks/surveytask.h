// A survey task: a questionnaire that interviewers work on. Kept in the task registry and in its own
// view of it. Its quota targets, where and how its interview data are stored, its skill requirements,
// the web-interviewing questions and end date, and its extended properties (speeder and straightliner
// settings) are fields of the task; the loaded quota tree and the completed count live in the run-time
// state that all versions share.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "model/registry/lffilteredobjectmap.h"
#include "model/registry/lfobjectedit.h"
#include "model/tasks/surveyskillminimum.h"
#include "model/tasks/task.h"
#include "platform/oledatetime.h"

class CContact;
class CQuota;

class CSurveyTaskSharedState : public CTaskSharedState {
public:
    explicit CSurveyTaskSharedState(LONG nTaskId) : CTaskSharedState(nTaskId) {}

    LONG GetQuotaActualCount() const { return m_nQuotaActualCount.load(); }
    void SetQuotaActualCount(LONG n) { m_nQuotaActualCount.store(n); }

    // The loaded quota tree; changed only under the quota lock as a writer.
    std::shared_ptr<CQuota> GetQuota() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pQuota;
    }
    void SetQuota(std::shared_ptr<CQuota> pQuota)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pQuota.swap(pQuota);
    }
    CReaderWriterLock& GetQuotaLock() { return m_quotaLock; }

    // Whether the list field feeds a question of the survey's skill minimums. Only the loaded
    // questionnaire knows which questions the fields feed; a state without one answers false.
    virtual bool IsListFieldInSkills(const CString& strFieldName) const
    {
        (void)strFieldName;
        return false;
    }

    void SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bQuotaEncrypted = bEncrypted;
        m_setEncryptedQuotaQuestions = std::move(setQuestionIds);
    }
    bool GetEncryptedQuotaQuestions(std::set<LONG>& setQuestionIds) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        setQuestionIds = m_setEncryptedQuotaQuestions;
        return m_bQuotaEncrypted;
    }

private:
    std::atomic<LONG> m_nQuotaActualCount{0};
    mutable std::mutex m_mutex;
    std::shared_ptr<CQuota> m_pQuota;
    CReaderWriterLock m_quotaLock;
    bool m_bQuotaEncrypted = false;
    std::set<LONG> m_setEncryptedQuotaQuestions;
};

class CSurveyTask : public CTask, public CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask> {
public:
    using CQelObject::GetName;
    using CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask>::GetName;

    // The numbered speeder and straightliner settings: a value text per number; a number without a value
    // of its own reads as its default.
    class CExtendedProperties {
    public:
        // The known numbers in their fixed order: 1, 2, 3, 6, 4, 5, 7, ..., 16.
        static const std::vector<int>& GetKnownNumbers();
        static bool IsKnownNumber(int nNumber);
        // The own value, else the default, else empty.
        CString GetText(int nNumber) const;
        void SetText(int nNumber, const CString& strText) { m_mapValues[nNumber] = strText; }
        bool operator!=(const CExtendedProperties& other) const { return m_mapValues != other.m_mapValues; }

    private:
        std::map<int, CString> m_mapValues;
    };

    // Encryption key kinds.
    static constexpr int KEY_DATA = 0;
    static constexpr int KEY_ANONYMIZED_DATA = 1;

    CSurveyTask();
    CSurveyTask(const CSurveyTask& other) = default;
    ~CSurveyTask() override = default;

    int GetTaskKind() const override { return 0; }
    bool IsSurveyTask() const override { return true; }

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
    bool HasInterviewFilterBefore() const { return m_odtInterviewFilterBefore.GetStatus() == COleDateTime::valid; }
    void SetInterviewFilterBefore(const COleDateTime& odt) { m_odtInterviewFilterBefore = odt; }
    int GetInterviewFilterCallbackBehavior() const { return m_nInterviewFilterCallbackBehavior; }
    void SetInterviewFilterCallbackBehavior(int n) { m_nInterviewFilterCallbackBehavior = n; }
    int GetFeedbackType() const { return m_nFeedbackType; }
    void SetFeedbackType(int n) { m_nFeedbackType = n; }
    const CString& GetQuestionTelephone() const { return m_strQuestionTelephone; }
    void SetQuestionTelephone(const CString& str) { m_strQuestionTelephone = str; }
    const CString& GetQuestionEmail() const { return m_strQuestionEmail; }
    void SetQuestionEmail(const CString& str) { m_strQuestionEmail = str; }
    const COleDateTime& GetWebLiveEndDate() const { return m_odtWebLiveEndDate; }
    void SetWebLiveEndDate(const COleDateTime& odt) { m_odtWebLiveEndDate = odt; }

    const CSurveySkillMinimumArray& GetSkillMinimums() const { return m_arrSkills; }
    CSurveySkillMinimumArray& GetSkillMinimums() { return m_arrSkills; }
    void SetSkillMinimums(CSurveySkillMinimumArray arrSkills) { m_arrSkills = std::move(arrSkills); }

    const CExtendedProperties& GetExtendedProperties() const { return m_extendedProperties; }
    CExtendedProperties& GetExtendedProperties() { return m_extendedProperties; }

    // The key bytes of a kind (KEY_DATA, KEY_ANONYMIZED_DATA); empty when the survey has none.
    const std::vector<BYTE>& GetEncryptionKeyData(int nKind) const { return m_arrKeys[nKind == KEY_DATA ? 0 : 1]; }
    void SetEncryptionKeyData(int nKind, std::vector<BYTE> arrKey) { m_arrKeys[nKind == KEY_DATA ? 0 : 1] = std::move(arrKey); }
    bool HasEncryptionKey(int nKind) const { return !GetEncryptionKeyData(nKind).empty(); }

    // ---- Run-time state (nothing, or nothing stored, without a survey state) ----
    std::shared_ptr<CSurveyTaskSharedState> GetSurveyState() const
    {
        return std::dynamic_pointer_cast<CSurveyTaskSharedState>(GetState());
    }
    std::shared_ptr<CQuota> GetQuota() const;
    void SetQuota(std::shared_ptr<CQuota> pQuota) const;
    // Null without a survey state.
    CReaderWriterLock* GetQuotaLock() const;
    LONG GetQuotaActualCount() const;
    void SetQuotaActualCount(LONG n) const;
    void SetEncryptedQuotaQuestions(bool bEncrypted, std::set<LONG> setQuestionIds) const;

    // The number a contact's interview goes by (recording names, dialling): its call id while it has no
    // interview, else the seed it already carries; this build holds no survey data in memory to read one
    // from, so a seed still unknown is logged and answered 0. A seed found is kept in the contact.
    LONG GetSeedForContact(CContact& contact) const;

    // Moves the survey's interview data from its survey file into the survey database in the background;
    // false when the survey cannot do it. No survey data store exists in this build: always false.
    virtual bool StartDataImport(int nActorId, bool bFlag1, bool bFlag2);

protected:
    std::shared_ptr<CTaskSharedState> CreateState() const override;

private:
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
    CString m_strQuestionTelephone;
    CString m_strQuestionEmail;
    COleDateTime m_odtWebLiveEndDate;
    CExtendedProperties m_extendedProperties;
    std::vector<BYTE> m_arrKeys[2];
};

// Instantiated once, in the kind's source file.
extern template class CLFFilteredObjectMap<CSurveyTask, CTasks, CSurveyTask>;
extern template class CLFFilteredObjectMapClass<CSurveyTask, CTasks, CSurveyTask>;
extern template class CLFObjectLoop<CSurveyTask>;
extern template class CLFObjectEdit<CSurveyTask>;
extern template class CLFObjectMapClassBase<CSurveyTask, CSurveyTask>;
