/*
 * Turns one posted call-me request into a contact row and an optional one-line answer over the
 * telephony link; the answer is built after the insert, because its code reports whether the
 * insert succeeded.
 */
#include "server/lists/listcallme.h"

#include <memory>

#include "server/base/runtimelinks.h"
#include "server/base/serverservices.h"
#include "server/lists/contactlistdb.h"
#include "server/telephony/telephonylink.h"

namespace {

constexpr long c_nInserted = 0;
constexpr long c_nNotInserted = 5;

}  // namespace

void listcallme::InsertCallMeContact(CContactListDB& db, CCallMeRequest* pRequest)
{
    // Takes ownership first, so that each return below also frees the request.
    std::unique_ptr<CCallMeRequest> pOwned(pRequest);
    if (!pOwned || pOwned->pContact.IsEmpty()) return;
    const bool bInserted = db.InsertContact(*pOwned->pContact);
    const IRuntimeLinks* pLinks = ServerServices().pRuntimeLinks.load();
    ITelephonyLink* pLink = pLinks ? pLinks->GetTelephonyLink() : nullptr;
    if (!pLink || pOwned->strReplyPrefix.IsEmpty()) return;
    CString strLine;
    strLine.Format(u"%s%ld\r", pOwned->strReplyPrefix.GetString(), bInserted ? c_nInserted : c_nNotInserted);
    pLink->SendLine(strLine);
}
