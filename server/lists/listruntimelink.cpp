#include "server/lists/listruntimelink.h"

#include "infra/xml/xmlnode.h"
#include "model/contacts/contact.h"
#include "model/lists/contactlist.h"
#include "model/xml/xmlserializable.h"
#include "server/app/qelapp.h"
#include "server/lists/listcallend.h"
#include "server/lists/listthreads.h"
#include "tevcmn/propertylist.h"

namespace {

constexpr LONG kActionFindContacts = 15;
constexpr SHORT kObjectTypeList = 10;

CString Number(LONG n)
{
    CString str;
    str.Format(u"%ld", n);
    return str;
}

CString Key(LPCTSTR pszName, LONG nIndex)
{
    CString str;
    str.Format(u"%s%ld", pszName, nIndex);
    return str;
}

// The word of a criterion's code; empty for a code outside the table.
CString Word(LONG nCode, std::initializer_list<LPCTSTR> words)
{
    return nCode >= 0 && nCode < static_cast<LONG>(words.size()) ? CString(words.begin()[nCode]) : CString();
}

// The search as the supervisors' action log shows it: the lists when there are several, the range and the
// criteria in words.
void RecordSearch(int nSourceId, const std::vector<LONG>& vecListIds, LONG nFirstContactId, LONG nMaxResults,
                  const CPropertyList& criteria)
{
    CQelApp* pApp = GetQelApp();
    if (!pApp) return;
    _tagXMLNode document;
    document.m_strName = u"FindContactParams";
    if (vecListIds.size() > 1) {
        _tagXMLNode* pLists = document.AddChild(u"Lists");
        for (LONG nListId : vecListIds) pLists->AddChild(u"List", Number(nListId));
    }
    _tagXMLNode* pRange = document.AddChild(u"Range");
    pRange->AddAttribute(u"FirstContactId", Number(nFirstContactId));
    pRange->AddAttribute(u"MaxResults", Number(nMaxResults));
    _tagXMLNode* pCriteria = document.AddChild(u"Criteria");
    const LONG nCount = criteria.GetPropertyLong(u"Count", 0);
    for (LONG i = 1; i <= nCount; ++i) {
        // The node tree converts no entities: the client's texts are escaped here.
        _tagXMLNode* pParameter =
            pCriteria->AddChild(u"Parameter", CXmlSerializable::XmlEscape(criteria.GetPropertyString(Key(u"Value", i))));
        const auto attribute = [&](LPCTSTR pszName, const CString& strValue) {
            if (!strValue.IsEmpty()) pParameter->AddAttribute(pszName, strValue);
        };
        attribute(u"Action", Word(criteria.GetPropertyLong(Key(u"Action", i), -1), {u"only", u"include", u"exclude"}));
        attribute(u"Condition", Word(criteria.GetPropertyLong(Key(u"Cond", i), -1),
                                     {u"equals", u"lower", u"higher", u"begins with", u"ends with", u"contains"}));
        pParameter->AddAttribute(u"Name", CXmlSerializable::XmlEscape(criteria.GetPropertyString(Key(u"Param", i))));
        attribute(u"Type", Word(criteria.GetPropertyLong(Key(u"Type", i), -1) - 1, {u"numeric", u"text", u"datetime", u"combo"}));
    }
    const bool bOneList = vecListIds.size() == 1;
    pApp->LogSupervisorAction(nSourceId, bOneList ? kObjectTypeList : SHORT{-1}, bOneList ? vecListIds.front() : -1,
                              kActionFindContacts, document.ToXml());
}

}  // namespace

CContactListRuntimeLink& CContactListRuntimeLink::Get()
{
    static CContactListRuntimeLink s_link;
    return s_link;
}

void CContactListRuntimeLink::StopThreads(LONG nListId, bool bWait)
{
    if (const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId)) pList->StopThreads(bWait);
}

void CContactListRuntimeLink::ReleaseAgentContacts(LONG nAgentId, const std::vector<LONG>& arrListIds)
{
    for (LONG nListId : arrListIds) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
        if (!pList) continue;
        pList->ClearAgentCategoryTimesAvailable(nAgentId);
        pList->ClearAgentSkillCategoryTimesAvailable(nAgentId);
    }
}

bool CContactListRuntimeLink::GetContact(LONG nListId, LONG nContactId, CContact& contact)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    return pList && listcallend::ReadContactForCall(*pList, nContactId, contact);
}

void CContactListRuntimeLink::UpdateContact(LONG nListId, const CContact& contact, bool /*bNumberChanged*/)
{
    const std::shared_ptr<const CContactList> pList = CContactList::GetObject(nListId);
    if (!pList) return;
    auto* pCell = new CContactCell(new CContact(contact));
    if (!pList->PostToListThread(listmessages::WM_LIST_UPDATE_CONTACT, reinterpret_cast<WPARAM>(pCell), 0)) {
        // A refused post frees the cell on the thread's side, unless the list has no threads at all.
        const std::shared_ptr<CContactListState> pState = pList->GetListState();
        if (!pState || !pState->HasThreads()) delete pCell;
    }
}

bool CContactListRuntimeLink::FindContacts(int nSourceId, const std::vector<LONG>& vecListIds, LONG nValue,
                                           LONG nVocatraCallId, const CPropertyList& criteria, LONG nFirstContactId,
                                           LONG nMaxResults)
{
    if (vecListIds.empty()) return false;
    RecordSearch(nSourceId, vecListIds, nFirstContactId, nMaxResults, criteria);
    const std::shared_ptr<const CContactList> pFirst = CContactList::GetObject(vecListIds.front());
    if (!pFirst) return false;
    auto* pRequest = new FindContactRequest();
    pRequest->nSourceId = nSourceId;
    pRequest->pCriteria = new CPropertyList(criteria);
    pRequest->nFirstContactId = nFirstContactId;
    pRequest->nMaxResults = nMaxResults;
    if (nValue != 0) pRequest->pReplyTarget = new LONGLONG(nValue);
    pRequest->nReplyValue = nVocatraCallId;
    auto* pIds = new std::vector<LONG>(vecListIds);
    if (pFirst->PostToRequestThread(listmessages::WM_LISTREQUEST_FIND_CONTACTS, reinterpret_cast<WPARAM>(pRequest),
                                    reinterpret_cast<LPARAM>(pIds)))
        return true;
    const std::shared_ptr<CContactListState> pState = pFirst->GetListState();
    if (!pState || !pState->HasThreads()) {
        delete pRequest;
        delete pIds;
    }
    return false;
}
