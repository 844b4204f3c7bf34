// A mail read and a web response, as the web-interviewing connections report them, written on the list's
// worker in post order with the mail records of listupkeepwork.cpp.
#include "model/lists/contactlist.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listmaintenance.h"
#include "server/lists/listoperations.h"
#include "server/lists/listthreads.h"

BOOL listmaintenance::PostMailRead(const CContactList& list, LONG nContactId, LONG nMailType, const COleDateTime& odtRead)
{
    return listoperations::PostBlocks(list, WM_LIST_MAIL_READ, new CListMailReadRecord{nContactId, nMailType, odtRead},
                                      static_cast<CListMailReadRecord*>(nullptr));
}

BOOL listmaintenance::PostWebResponse(const CContactList& list, const CListWebResponseRecord& record)
{
    return listoperations::PostBlocks(list, WM_LIST_WEB_RESPONSE, new CListWebResponseRecord(record),
                                      static_cast<CListWebResponseRecord*>(nullptr));
}

void CListMaintenanceWorker::OnMailRead(CContactListThread& thread, listmaintenance::CListMailReadRecord* pRecord)
{
    const std::unique_ptr<listmaintenance::CListMailReadRecord> pOwned(pRecord);
    if (pRecord) thread.m_db.UpdateContactMailRead(pRecord->nContactId, pRecord->nMailType, pRecord->odtRead);
}

void CListMaintenanceWorker::OnWebResponse(CContactListThread& thread, listmaintenance::CListWebResponseRecord* pRecord)
{
    const std::unique_ptr<listmaintenance::CListWebResponseRecord> pOwned(pRecord);
    if (!pRecord) return;
    // The second 16-bit value travels with the record for its senders; the update has no use for it.
    thread.m_db.UpdateContactLastResponse(pRecord->nSurveyId, pRecord->nContactId, pRecord->nMode, pRecord->nWebResult,
                                          pRecord->odtResponse, pRecord->nUtcOffset);
}
