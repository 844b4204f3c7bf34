// A list field encrypted or decrypted in place after its encryption flag changed, the phone hashes made anew
// after the list's phone prefix changed, and the throttled refresh of a do-not-contact list's missing hashes
// that the lists checking against it ask for.
#include "infra/log/applog.h"
#include "model/lists/contactlist.h"
#include "platform/timeutil.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"
#include "server/update/postobjectupdate.h"

namespace {

bool IsEmailHashField(const CContactListField& field) { return field.HasRole(CContactListField::ROLE_EMAIL_ADDRESS); }

bool IsPhoneHashField(const CContactListField& field)
{
    return !IsEmailHashField(field) && (field.HasRole(CContactListField::ROLE_PHONE_NUMBER) ||
                                        field.HasRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER));
}

// On a database object of its own: the caller's thread is another list's worker.
void RunHashRefresh(const CContactList& dnc, bool bPhone, bool bEmail)
{
    CContactListDB db(dnc.GetId());
    db.Initialize(true, false);
    listmaintenance::CompleteHashes(db, dnc, bPhone, bEmail);
}

// The update kind of a change the server makes to an object itself.
constexpr ULONGLONG kServerUpdateKind = 3;

}  // namespace

BOOL listmaintenance::PostEncryptField(const CContactList& list, const CString& strFieldName)
{
    return listoperations::PostBlocks(list, WM_LIST_ENCRYPT_FIELD, new CString(strFieldName), static_cast<CString*>(nullptr));
}

BOOL listmaintenance::PostCalculateDncHashes(const CContactList& list)
{
    return list.PostToListThread(WM_LIST_CALCULATE_DNC_HASHES, 0, 0);
}

void listmaintenance::CompleteHashes(CContactListDB& db, const CContactList& list, bool bPhone, bool bEmail)
{
    std::vector<CContactListField> arrFields;
    list.GetFields(arrFields, false);
    for (const CContactListField& field : arrFields) {
        if (bEmail && IsEmailHashField(field)) db.CalculateFieldHashDNC(field, CString(), false);
        if (bPhone && IsPhoneHashField(field)) db.CalculateFieldHashDNC(field, list.GetPhoneNumberPrefix(), false);
    }
}

void listmaintenance::RefreshDNCHashes(const CContactList& dnc, bool bPhone, bool bEmail)
{
    if (!bPhone && !bEmail) return;
    if (const std::shared_ptr<CContactListState> pState = dnc.GetListState()) {
        CSingleLock lock(&pState->m_csHash, TRUE);
        const ULONGLONG nNow = GetTickCount64();
        // A kind is due when it never ran or its last run lies more than the interval back.
        auto due = [nNow](std::atomic<ULONGLONG>& nLast) {
            const ULONGLONG nPrevious = nLast.load();
            if (nPrevious != 0 && nNow - nPrevious <= kHashRefreshIntervalMs) return false;
            nLast.store(nNow);
            return true;
        };
        const bool bPhoneDue = bPhone && due(pState->m_nLastPhoneHashRun);
        const bool bEmailDue = bEmail && due(pState->m_nLastEmailHashRun);
        if (!bPhoneDue && !bEmailDue) return;
        RunHashRefresh(dnc, bPhoneDue, bEmailDue);
        return;
    }
    RunHashRefresh(dnc, bPhone, bEmail);
}

void CListMaintenanceWorker::OnCalculateDNCHashes(CContactListThread& thread)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList) return;
    std::vector<CContactListField> arrFields;
    pList->GetFields(arrFields, false);
    for (const CContactListField& field : arrFields)
        if (IsPhoneHashField(field)) thread.m_db.CalculateFieldHashDNC(field, pList->GetPhoneNumberPrefix(), true);
}

void CListMaintenanceWorker::OnEncryptField(CContactListThread& thread, CString* pFieldName)
{
    const std::unique_ptr<CString> pOwned(pFieldName);
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(thread.m_nListId.load());
    if (!pList || !pFieldName) return;
    pList->SetDataBeingUpdated(true);
    CContactListField field;
    if (pList->GetFieldByName(*pFieldName, field)) {
        const bool bEncrypt = field.IsEncrypted();
        const bool bDone = bEncrypt ? thread.m_db.EncryptField(field) : thread.m_db.DecryptField(field);
        if (!bDone) {
            // The field's flag goes back to what the stored values are, so that the two never disagree.
            auto pCopy = std::make_shared<CContactList>(*pList);
            INT_PTR nIndex = -1;
            const bool bCopy = pCopy->FindField(*pFieldName, nIndex);
            LPCTSTR pszFormat = bEncrypt ? (bCopy ? u"List field '%s' for list %s (ID %ld) could not be encrypted. Field marked as not encrypted."
                                                  : u"List field '%s' for list %s (ID %ld) could not be encrypted.")
                                         : (bCopy ? u"List field '%s' for list %s (ID %ld) could not be decrypted. Field marked as encrypted."
                                                  : u"List field '%s' for list %s (ID %ld) could not be decrypted.");
            if (CAppLog* pLog = GetAppLog()) pLog->LogError(pszFormat, *pFieldName, pList->GetName(), pList->GetId());
            if (bCopy) {
                pCopy->GetField(nIndex).SetEncrypted(!bEncrypt);
                const ISupervisorActionLog* pActions = ServerServices().pActionLog.load();
                PostObjectUpdate(pActions ? pActions->GetServerActionSourceId() : -1, pCopy, false, kServerUpdateKind, false);
            }
        }
    }
    pList->SetDataBeingUpdated(false);
}
