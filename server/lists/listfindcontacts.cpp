// A contact search over one or more lists: recorded as a supervisor action whose "FindContactParams"
// document describes it, then handed to the first list's request thread (or, with "Queued", to its worker,
// behind the work queued there), from where it travels from list to list with its results. An API client's
// search brings its criteria as a tree of conditions and always starts on the request thread.
#include <memory>

#include "infra/xml/xmlnode.h"
#include "infra/xml/xmloptions.h"
#include "model/lists/contactlist.h"
#include "server/base/serverservices.h"
#include "server/base/supervisoractionlog.h"
#include "server/lists/findcontactconditions.h"
#include "server/lists/listcontactactions.h"
#include "server/lists/listhelpers.h"
#include "server/lists/listthreads.h"
#include "tevcmn/propertylist.h"

namespace {

using listhelpers::Decimal;

// An unknown number gives nullptr, and the caller then leaves the attribute out. A missing Type
// property reads as 0 and so writes no Type at all.
LPCTSTR TypeWord(LONG n)
{
    switch (n) {
    case 1: return u"numeric";
    case 2: return u"text";
    case 3: return u"datetime";
    case 4: return u"combo";
    default: return nullptr;
    }
}

// Unlike a type, 0 is a real word here: a criterion without an Action property is documented as
// "only".
LPCTSTR ActionWord(LONG n)
{
    switch (n) {
    case 0: return u"only";
    case 1: return u"include";
    case 2: return u"exclude";
    default: return nullptr;
    }
}

// 0 is also what a missing Cond property reads as, so such a criterion is documented as "equals".
LPCTSTR ConditionWord(LONG n)
{
    switch (n) {
    case 0: return u"equals";
    case 1: return u"lower";
    case 2: return u"higher";
    case 3: return u"begins with";
    case 4: return u"ends with";
    case 5: return u"contains";
    default: return nullptr;
    }
}

// Builds the key of one criterion in the flat property list: "Value" and 2 give "Value2".
CString Numbered(LPCTSTR pszKey, LONG i)
{
    CString str;
    str.Format(u"%s%ld", pszKey, i);
    return str;
}

}  // namespace

namespace {

// The document's root with its "Lists" (more than one list) and "Range"; the caller adds the "Criteria".
void AddListsAndRange(_tagXMLNode& root, const std::vector<LONG>& arrListIds, LPCTSTR pszFirstAttribute, LONG nFirstContactId,
                      LONG nMaxResults)
{
    root.m_strName = u"FindContactParams";
    // A single list is left out of the document because RecordAndPost records it as the object of
    // the action.
    if (arrListIds.size() > 1) {
        _tagXMLNode* pLists = root.AddChild(u"Lists");
        for (const LONG nId : arrListIds) pLists->AddChild(u"List", Decimal(nId));
    }
    _tagXMLNode* pRange = root.AddChild(u"Range");
    // The attribute's name is the caller's because the two kinds of search describe their starting
    // contact differently: "FirstContactId" or "LastContactIdOnFirstList".
    pRange->AddAttribute(pszFirstAttribute, Decimal(nFirstContactId));
    pRange->AddAttribute(u"MaxResults", Decimal(nMaxResults));
}

// Records the search as the source's action, then hands the request and the list ids to the first list:
// to its worker with bQueued, else to its request thread.
void RecordAndPost(int nSourceId, const std::vector<LONG>& arrListIds, const CString& strParams, std::unique_ptr<FindContactRequest> pRequest,
                   bool bQueued)
{
    // With one list the action names it, under object type 10. With several both values are -1 and
    // the ids stand only in the document's "Lists".
    const bool bOne = arrListIds.size() == 1;
    if (ISupervisorActionLog* pLog = ServerServices().pActionLog.load())
        pLog->LogSupervisorAction(nSourceId, bOne ? 10 : -1, bOne ? arrListIds.front() : -1, listcontactactions::kActionFindContacts, strParams);
    // front() needs at least one id, which both callers check before they build anything. The
    // action is already logged if this list turns out to be gone.
    const std::shared_ptr<const CContactList> pFirst = CContactList::GetObject(arrListIds.front());
    if (!pFirst) return;
    // A heap copy, because the caller's vector may be gone by the time the thread reads the ids.
    auto pIds = std::make_unique<std::vector<LONG>>(arrListIds);
    const WPARAM wParam = reinterpret_cast<WPARAM>(pRequest.get());
    const LPARAM lParam = reinterpret_cast<LPARAM>(pIds.get());
    const BOOL bPosted = bQueued ? pFirst->PostToListThread(listmessages::WM_LIST_FIND_CONTACTS, wParam, lParam)
                                 : pFirst->PostToRequestThread(listmessages::WM_LISTREQUEST_FIND_CONTACTS, wParam, lParam);
    // A thread that exists owns what it was handed, taken or dropped.
    const std::shared_ptr<CContactListState> pState = pFirst->GetListState();
    if (bPosted || (pState && pState->HasThreads())) {
        // Released without a delete, since the thread now frees both blocks. When nothing took
        // them the two unique_ptrs free them on return.
        pRequest.release();
        pIds.release();
    }
}

}  // namespace

CString CContactList::FindContactParamsText(const std::vector<LONG>& arrListIds, LONG nFirstContactId, LONG nMaxResults,
                                            const CPropertyList* pCriteria)
{
    _tagXMLNode root;
    AddListsAndRange(root, arrListIds, u"FirstContactId", nFirstContactId, nMaxResults);
    _tagXMLNode* pCriteriaNode = root.AddChild(u"Criteria");
    // Escaped before and by the writer, which keeps entity references: both escapes are made here.
    const LONG nCount = pCriteria ? pCriteria->GetPropertyLong(u"Count", 0) : 0;
    // Criteria are numbered from 1 up to Count. No property list, or one without Count, leaves an
    // empty "Criteria" element.
    for (LONG i = 1; i <= nCount; ++i) {
        _tagXMLNode* pParameter = pCriteriaNode->AddChild(u"Parameter", XmlEscape(XmlEscape(pCriteria->GetPropertyString(Numbered(u"Value", i)))));
        pParameter->AddAttribute(u"Name", pCriteria->GetPropertyString(Numbered(u"Param", i)));
        if (LPCTSTR psz = TypeWord(pCriteria->GetPropertyLong(Numbered(u"Type", i), 0))) pParameter->AddAttribute(u"Type", CString(psz));
        if (LPCTSTR psz = ActionWord(pCriteria->GetPropertyLong(Numbered(u"Action", i), 0)))
            pParameter->AddAttribute(u"Action", CString(psz));
        if (LPCTSTR psz = ConditionWord(pCriteria->GetPropertyLong(Numbered(u"Cond", i), 0)))
            pParameter->AddAttribute(u"Condition", CString(psz));
    }
    return root.ToXml();
}

CString CContactList::FindContactParamsXmlText(const std::vector<LONG>& arrListIds, LONG nLastContactId, LONG nMaxResults,
                                               const CFindContactNestedCondition* pCriteria)
{
    _tagXMLNode root;
    AddListsAndRange(root, arrListIds, u"LastContactIdOnFirstList", nLastContactId, nMaxResults);
    _tagXMLNode* pCriteriaNode = root.AddChild(u"Criteria");
    if (pCriteria) {
        XmlParseOptions options;
        _tagXMLNode criteria;
        // The condition tree is written to XML and parsed again, so that it can be grafted into
        // this document as nodes. A parse error leaves "Criteria" empty in the record but doesn't
        // stop the search, which uses the object itself.
        criteria.Parse(CXmlSerializable::ObjectToXml(pCriteria), &options);
        if (!options.m_bError) pCriteriaNode->AddCopyOfTree(criteria);
    }
    return root.ToXml();
}

void CContactList::FindContacts(int nSourceId, const std::vector<LONG>& arrListIds, LONGLONG nReplyTarget, LONG nReplyValue,
                                const CPropertyList* pCriteria, LONG nFirstContactId, LONG nMaxResults)
{
    // RecordAndPost takes the first id without checking, so an empty vector has to end here.
    if (arrListIds.empty()) return;
    auto pRequest = std::make_unique<FindContactRequest>();
    pRequest->nSourceId = nSourceId;
    pRequest->nRequestNumber = 0;
    // The thread reads the criteria after this call has returned, so it needs its own copy;
    // FindAppointments, for one, passes a list that lives on its stack.
    if (pCriteria) pRequest->pCriteria = new CPropertyList(*pCriteria);
    pRequest->nFirstContactId = nFirstContactId;
    pRequest->nMaxResults = nMaxResults;
    pRequest->pReplyTarget = new LONGLONG(nReplyTarget);
    pRequest->nReplyValue = nReplyValue;
    // The mere presence of "Queued" chooses the worker's queue; its value is not read.
    RecordAndPost(nSourceId, arrListIds, FindContactParamsText(arrListIds, nFirstContactId, nMaxResults, pCriteria), std::move(pRequest),
                  pCriteria && pCriteria->HasProperty(u"Queued"));
}

void CContactList::FindContactsByXml(int nSourceId, LONG nRequestId, const std::vector<LONG>& arrListIds,
                                     std::shared_ptr<const CFindContactNestedCondition> pCriteria, LONG nLastContactId, LONG nMaxResults)
{
    if (arrListIds.empty()) return;
    auto pRequest = std::make_unique<FindContactRequest>();
    pRequest->nSourceId = nSourceId;
    pRequest->nRequestNumber = nRequestId;
    // The request has one field for the starting contact, so the last id the client has seen
    // travels in nFirstContactId.
    pRequest->nFirstContactId = nLastContactId;
    pRequest->nMaxResults = nMaxResults;
    // The text has to be made before the next statement moves pCriteria into the request and
    // leaves the local pointer empty.
    const CString strParams = FindContactParamsXmlText(arrListIds, nLastContactId, nMaxResults, pCriteria.get());
    pRequest->pCriteriaObject = std::move(pCriteria);
    // No reply target is set on this route; the source and the client's request number identify
    // the search. It is never queued behind the worker's other work.
    RecordAndPost(nSourceId, arrListIds, strParams, std::move(pRequest), false);
}

// Builds the same flat property list that other callers pass to FindContacts, with one criterion
// for the appointment flag and, if tokens are given, a second one for the quota tokens.
void CContactList::FindAppointments(int nSourceId, LONG /*nUnused*/, LONGLONG nReplyTarget, LONG nReplyValue,
                                    const std::vector<int>& arrQuotaTokens) const
{
    CPropertyList criteria;
    // Count has to match the numbered sets below, because readers stop at it: a second set with
    // Count 1 would be left out.
    criteria.SetProperty(u"Count", static_cast<int32_t>(arrQuotaTokens.empty() ? 1 : 2));
    // Type 1 with action 0 and no Cond1 is documented as numeric, only, equals.
    criteria.SetProperty(u"Type1", static_cast<int32_t>(1));
    criteria.SetProperty(u"Action1", static_cast<int32_t>(0));
    criteria.SetProperty(u"Param1", u"qelIsAppointment");
    if (!arrQuotaTokens.empty()) {
        criteria.SetProperty(u"Type2", static_cast<int32_t>(4));
        criteria.SetProperty(u"Action2", static_cast<int32_t>(0));
        criteria.SetProperty(u"Param2", u"qelQuotaTokens");
        criteria.SetProperty(u"Cond2", static_cast<int32_t>(0));
        CString strTokens;
        for (const int nToken : arrQuotaTokens) strTokens.AppendFormat(u"%d,", nToken);
        // The loop leaves a comma at the end, which is cut off here: tokens 3 and 7 give "3,7,"
        // and then "3,7". The outer test guarantees at least one token, so the length is never 0.
        criteria.SetProperty(u"Value2", strTokens.Left(strTokens.GetLength() - 1));
    }
    // The criteria carry no "Queued", so this search starts on the request thread of this one
    // list.
    FindContacts(nSourceId, {GetId()}, nReplyTarget, nReplyValue, &criteria, -1, -1);
}

// The worker's end of a queued search: the two raw pointers are those RecordAndPost released,
// handed on together with this thread's own database object.
void CListContactActionWorker::FindContacts(CContactListThread& thread, WPARAM wParam, LPARAM lParam)
{
    listthreads::FindContactsOn(thread.m_db, reinterpret_cast<FindContactRequest*>(wParam), reinterpret_cast<std::vector<LONG>*>(lParam));
}
