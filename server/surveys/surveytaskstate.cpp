/*
 * Finds a loaded survey's run-time state and keeps its web publications, registered quota
 * categories and encryption keys. InstallStateFactory has to run before the tasks are locked,
 * because it makes CSurveyTask create the states that Find later casts to. Publications,
 * categories and keys each have their own lock. Keys are written through KeySlot and read through
 * KeyOfKind, which fills an empty slot from the survey task's stored bytes, so a key that was set
 * or generated takes precedence over the stored one.
 */
#include "server/surveys/surveytaskstate.h"

#include "infra/log/applog.h"
#include "model/core/masterkey.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "server/surveys/surveyquotaruntime.h"
#include "tevcmn/encryptionkey.h"

std::shared_ptr<CSurveyTaskState> CSurveyTaskState::Find(LONG nSurveyId)
{
    const auto pTask = CSurveyTask::GetObject(nSurveyId);
    // Null for an id without a task, for a task without a state and for a state of another class,
    // since the cast yields null then too.
    return pTask ? std::dynamic_pointer_cast<CSurveyTaskState>(pTask->GetSurveyState()) : nullptr;
}

bool CSurveyTaskState::IsWebSurvey() const
{
    CWriteLockGuard guard(m_webLock);
    return !m_setWebPublications.empty();
}

void CSurveyTaskState::SetWebPublication(LONG nWebConnectionId, bool bPublished)
{
    CWriteLockGuard guard(m_webLock);
    // Repeated reports count once: publishing connection 5 twice and withdrawing it once leaves
    // the set empty, and IsWebSurvey answers false.
    if (bPublished)
        m_setWebPublications.insert(nWebConnectionId);
    else
        m_setWebPublications.erase(nWebConnectionId);
}

void CSurveyTaskState::ReportInvalidQuotaCategory(const CString& strCaller, const CContactCategory& category, LONG nInterviewId,
                                                  bool* pbStarted)
{
    // Set before the log is looked up, so the caller gets its answer even when there is no log.
    if (pbStarted) *pbStarted = false;
    CAppLog* pLog = GetAppLog();
    if (!pLog) return;
    CString strMessage;
    if (nInterviewId >= 1)
        strMessage.Format(u"%s : Encountered an invalid quota category %s for survey %ld on interview %ld", strCaller,
                          category.ToHexString(), GetParentId(), nInterviewId);
    else
        strMessage.Format(u"%s : Encountered an invalid quota category %s for survey %ld", strCaller, category.ToHexString(),
                          GetParentId());
    pLog->LogError(u"%s", strMessage);
}

void CSurveyTaskState::RegisterQuotaCategory(const CContactCategory& category, const std::vector<int>& arrTokens)
{
    {
        std::lock_guard<std::mutex> lock(m_mutexQuotaCategories);
        // A known category keeps its first tokens and stops here, so it is not queued a second
        // time. The enclosing block releases the lock before the store is called.
        if (!m_mapQuotaCategories.emplace(category, arrTokens).second) return;
    }
    if (IQuotaCategoryStore* pStore = surveyquota::GetCategoryStore())
        pStore->QueueQuotaCategoryMapping(GetParentId(), category, arrTokens);
}

bool CSurveyTaskState::GetRegisteredQuotaCategory(const CContactCategory& category, std::vector<int>& arrTokens) const
{
    std::lock_guard<std::mutex> lock(m_mutexQuotaCategories);
    const auto it = m_mapQuotaCategories.find(category);
    if (it == m_mapQuotaCategories.end()) return false;
    arrTokens = it->second;
    return true;
}

void CSurveyTaskState::PostCompletedState(bool bCompleted) { SetCompleted(bCompleted); }

void CSurveyTaskState::QueueRunningWebInterviewAdd(const GUID& guidInterview, const CContactCategory& category,
                                                   const CString& strBroker)
{
    const std::shared_ptr<CQuotaQel> pQuota = GetQuota();
    if (!pQuota) return;
    const bool bNew = true;
    pQuota->UpdateCategoryForRunningWebInterview(guidInterview, category, CQuotaQel::REQUEST_ADD, strBroker, &bNew);
}

// ---- Encryption keys ----

std::shared_ptr<CEncryptionKey>* CSurveyTaskState::KeySlot(int nKind) const
{
    // Only the member's address is handed out; reading or replacing the key behind it needs
    // m_csEncryption.
    if (nKind == KEY_REGULAR_QUESTIONS) return &m_pKeyRegularQuestions;
    if (nKind == KEY_ANONYMIZED_QUESTIONS) return &m_pKeyAnonymizedQuestions;
    ASSERT(!"CSurveyTaskState: an encryption key of no kind");
    return nullptr;
}

std::shared_ptr<CEncryptionKey> CSurveyTaskState::KeyOfKind(int nKind) const
{
    auto* pSlot = KeySlot(nKind);
    if (!pSlot) return nullptr;
    // Held while the slot is filled, so two threads asking at once do not each build the key.
    std::lock_guard<std::mutex> lock(m_csEncryption);
    if (!*pSlot) {
        // Until the configuration database hands the keys over, the survey task keeps their stored bytes.
        const std::shared_ptr<const CSurveyTask> pTask = CSurveyTask::GetObject(GetParentId());
        const int nTaskKind = nKind == KEY_REGULAR_QUESTIONS ? CSurveyTask::KEY_DATA : CSurveyTask::KEY_ANONYMIZED_DATA;
        if (pTask && pTask->HasEncryptionKey(nTaskKind)) {
            const std::vector<BYTE>& arrBytes = pTask->GetEncryptionKeyData(nTaskKind);
            *pSlot = std::make_shared<CEncryptionKey>(arrBytes.data(), arrBytes.size(), GetMasterEncryptionKey());
        }
    }
    return *pSlot;
}

bool CSurveyTaskState::GenerateEncryptionKey(int nKind)
{
    auto* pSlot = KeySlot(nKind);
    if (!pSlot) return false;
    // Built outside the lock and swapped in only on success: a failed generation leaves the old
    // key in place, and callers already holding that key keep their object.
    auto pKey = std::make_shared<CEncryptionKey>();
    if (!CEncryptionKey::GenerateKey(*pKey, GetMasterEncryptionKey())) return false;
    std::lock_guard<std::mutex> lock(m_csEncryption);
    *pSlot = std::move(pKey);
    return true;
}

void CSurveyTaskState::SetEncryptionKey(int nKind, const std::vector<BYTE>& arrKeyBytes)
{
    auto* pSlot = KeySlot(nKind);
    if (!pSlot) return;
    auto pKey = std::make_shared<CEncryptionKey>(arrKeyBytes.data(), arrKeyBytes.size(), GetMasterEncryptionKey());
    std::lock_guard<std::mutex> lock(m_csEncryption);
    *pSlot = std::move(pKey);
}

void CSurveyTaskState::GetEncryptionKeyBytes(int nKind, std::vector<BYTE>& arrKeyBytes) const
{
    const std::shared_ptr<CEncryptionKey> pKey = KeyOfKind(nKind);
    // A key of size 0 counts as none, here and in HasEncryptionKey.
    if (pKey && pKey->GetKeySize() > 0) arrKeyBytes.assign(pKey->GetKeyData(), pKey->GetKeyData() + pKey->GetKeySize());
}

bool CSurveyTaskState::HasEncryptionKey(int nKind) const
{
    const std::shared_ptr<CEncryptionKey> pKey = KeyOfKind(nKind);
    return pKey && pKey->GetKeySize() > 0;
}

std::shared_ptr<CEncryptionKey> CSurveyTaskState::GetEncryptionKey(int nKind) const
{
    return KeyOfKind(nKind);
}

namespace surveystate {

namespace {

std::shared_ptr<CSurveyTaskSharedState> MakeSurveyTaskState(LONG nTaskId)
{
    return std::make_shared<CSurveyTaskState>(nTaskId);
}

}  // namespace

void InstallStateFactory()
{
    CSurveyTask::SetStateFactory(&MakeSurveyTaskState);
}

}  // namespace surveystate
