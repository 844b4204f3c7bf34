// The list's callback script on a contact after the normal callback settings were applied.
#include "infra/log/applog.h"
#include "model/contacts/call.h"
#include "model/contacts/callbackoptions.h"
#include "model/contacts/callbackscript.h"
#include "model/contacts/contact.h"
#include "model/core/stringtable.h"
#include "model/lists/contactlist.h"

// Asks for the options in force through GetCallbackOptions, which may come from the list's task or
// project. Missing options and an empty script both count as no script.
bool CContactList::HasCallbackScript() const
{
    std::shared_ptr<const CCallbackOptions> pOptions;
    GetCallbackOptions(pOptions);
    return pOptions && !pOptions->GetCallbackScript().IsEmpty();
}

bool CContactList::CheckCallbackScript() const
{
    // The parsed script belongs to the list's state, so UpdateContactWithScript finds the result
    // there under the same list id.
    const std::shared_ptr<CContactListState> pState = StateForCall();
    if (!pState) return false;
    CString strError;
    if (pState->GetCallbackScript(GetId()).PrepareFromCallbackOptions(strError)) return true;
    if (CAppLog* pLog = GetAppLog())
        pLog->LogError(LoadStringText(IDS_LIST_SCRIPT_CHECK_FAILED).GetString(), GetName(), GetId(), strError);
    return false;
}

bool CContactList::UpdateContactWithScript(CContactBase& contact, const std::vector<CCall>& arrCalls) const
{
    if (!HasCallbackScript()) return true;
    const std::shared_ptr<CContactListState> pState = StateForCall();
    if (!pState) return false;
    CCallbackScript& script = pState->GetCallbackScript(GetId());
    if (!script.IsPrepared()) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogDebug(1, u"[%s(%ld)] Callback script not yet parsed ... parsing now.", u"CContactList::UpdateContactWithScript",
                           GetId());
        // The outcome shows up in the log and not here: Run is called either way, and its result
        // decides whether the update goes on.
        CheckCallbackScript();
    }
    // Taken before Run because the script may set the derivation, and only a change by the script
    // switches the number.
    const LONG nDerivationBefore = contact.GetDerivation();
    CString strError;
    if (!script.Run(contact, arrCalls, strError)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(LoadStringText(IDS_LIST_SCRIPT_RUN_FAILED).GetString(), GetName(), GetId(), contact.GetId(), strError);
        return false;
    }
    const LONG nDerivation = contact.GetDerivation();
    // The derivation is an index into the additional number fields. With 3 fields, 0 to 2 switch
    // the number, while -1 or 3 leave it as it is.
    if (nDerivation != nDerivationBefore && nDerivation >= 0 &&
        nDerivation < static_cast<LONG>(GetAdditionalPhoneNumberFields().size())) {
        SetCurrentPhoneNumber(contact, nDerivation);
        // Tested after the switch, since a valid index may still lead to an empty field. The
        // contact then loses its telephone shift and time.
        if (contact.GetPhoneNumber().IsEmpty()) {
            contact.SetShiftAvailable(0);
            contact.SetTimeTelephonyAvailable(NullDateTime());
            contact.SetOverCallBack(true);
        }
    }
    return true;
}
