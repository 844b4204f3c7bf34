// Executing an undo action: the stored version goes back to the configuration database and its registry,
// the version it replaced becomes the action's, and the kind's follow-up brings rights profiles,
// supervisors, API clients and the telephony server up to date as a regular update would. There is no
// window here, so the follow-up's view steps have nothing to act on.
#include <algorithm>
#include <memory>
#include <type_traits>

#include "model/agents/agent.h"
#include "model/agents/blacklist.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/groups/capigroup.h"
#include "model/groups/codinggroup.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundgroup.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/outboundgroup.h"
#include "model/groups/web.h"
#include "model/lists/contactlist.h"
#include "model/messages/predefinedmessage.h"
#include "model/registry/lfobjectedit.h"
#include "model/reports/report.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/settings/generalsetting.h"
#include "model/tasks/project.h"
#include "model/tasks/task.h"
#include "server/base/serverservices.h"
#include "server/configdb/qeldb.h"
#include "server/update/actionexchangehost.h"
#include "server/update/actionkinds.h"
#include "server/update/qelaction.h"

namespace {


// The follow-up of the kinds (the parts that reach beyond the window).
void FollowUp(IActionExchangeHost& host, const actionkinds::SActionKindRule& rule, LONG nId, const CQelObject& replaced,
              const CQelObject& restored)
{
    // The two flags name the direction of the exchange. A replaced version that was deleted means
    // the object comes back; a restored version that is deleted means it goes. Undoing a deletion
    // gives bBack true and bGone false, and running the same action again gives the reverse.
    const SHORT nType = rule.nObjectType;
    const bool bBack = replaced.IsDeleted();
    const bool bGone = restored.IsDeleted();
    switch (rule.nFollowUp) {
    case actionkinds::FOLLOWUP_ROWS:  // the row pattern: adjust for an object that comes or goes
        if (bBack)
            host.AdjustRestrictionForNewObject(CAgent::BUILTIN_USER_ID, nType, nId);
        // Independent of the test above rather than an else, because an exchange between two
        // deleted versions sets both flags.
        if (bGone)
            host.RefreshSupervisorsAfterDelete(CAgent::BUILTIN_USER_ID, nType, nId);
        break;
    case actionkinds::FOLLOWUP_ROWS_ALWAYS_NEW:  // rights profiles: adjusted whether or not it comes back
        host.AdjustRestrictionForNewObject(CAgent::BUILTIN_USER_ID, nType, nId);
        if (bGone)
            host.RefreshSupervisorsAfterDelete(CAgent::BUILTIN_USER_ID, nType, nId);
        break;
    case actionkinds::FOLLOWUP_PLAIN:
    case actionkinds::FOLLOWUP_MEMBERS:
        break;
    }
    // Kinds with a message of their own are picked out first, and the rest share the general
    // object update. Agents get nothing here, because Run announces them itself through
    // NotifyObjectChanged after this function returns.
    if (rule.nKind == ACTIONTYPE_RESTRICTION)
        host.SendRestrictionUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nId);
    else if (rule.nKind == ACTIONTYPE_GENERALSETTING)
        host.SendGeneralSettingUpdateToSupervisors(CAgent::BUILTIN_USER_ID, restored.GetId());
    else if (rule.nKind == ACTIONTYPE_BLACKLIST)
        host.SendBlackListUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nId);
    else if (rule.nKind == ACTIONTYPE_PREDEFINEDMESSAGE)
        host.SendPredefinedMessageUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nId);
    else if (rule.nKind != ACTIONTYPE_AGENT)
        host.SendObjectUpdateToSupervisors(CAgent::BUILTIN_USER_ID, nType, nId);
}

// Returns whether the step may go on, which for LOCK_NONE is true without asking the host. An Id
// of -1 passes without a lock under every rule but LOCK_ALWAYS_STRICT, which asks the host even
// then. The result code and the holder's text stay in here, so a caller learns only yes or no.
bool TakeLock(IActionExchangeHost& host, const actionkinds::SActionKindRule& rule, LONG nId)
{
    int nResult = SAVEERROR_NONE;
    CString strHolder;
    switch (rule.nLock) {
    case actionkinds::LOCK_NONE:
        return true;
    case actionkinds::LOCK_LOCAL:
        return nId == -1 || host.LockObjectLocal(rule.nObjectType, nId, nResult, &strHolder, 2);
    case actionkinds::LOCK_PLAIN:
        return nId == -1 || host.LockObject(CAgent::BUILTIN_USER_ID, rule.nObjectType, nId, nResult, strHolder, 2);
    case actionkinds::LOCK_STRICT:
        // The operands run left to right, so nResult is compared with SAVEERROR_112 after
        // LockObject has had the chance to set it. A granted lock with that result still counts as
        // a refusal.
        return nId == -1 ||
               (host.LockObject(CAgent::BUILTIN_USER_ID, rule.nObjectType, nId, nResult, strHolder, 2) && nResult != SAVEERROR_112);
    case actionkinds::LOCK_ALWAYS_STRICT:
        return host.LockObject(CAgent::BUILTIN_USER_ID, rule.nObjectType, nId, nResult, strHolder, 2) && nResult != SAVEERROR_112;
    }
    // Reached by a lock value that has no case above; such a rule is refused rather than run
    // without a lock.
    return false;
}

// Chooses the unlock function by the same rule that chose the lock function, since a local lock
// and a requester's lock go through different host calls. The Id must be the one given to
// TakeLock.
void ReleaseLock(IActionExchangeHost& host, const actionkinds::SActionKindRule& rule, LONG nId)
{
    if (rule.nLock == actionkinds::LOCK_NONE)
        return;
    if (rule.nLock == actionkinds::LOCK_LOCAL)
        host.UnlockObjectLocal(rule.nObjectType, nId);
    else
        host.UnlockObject(CAgent::BUILTIN_USER_ID, rule.nObjectType, nId);
}

// True means the candidate may be restored. The function is instantiated for each class, so the
// parts that need members of one class sit behind if constexpr and vanish for the others; a check
// meant for another class then falls through to the statement after its block.
template <class T>
bool PassesCheck(const actionkinds::SActionKindRule& rule, const T& candidate)
{
    using CAccess = typename CLFObjectEditTraits<T>::Access;
    // ValidateObject needs somewhere to put its error code, but the step reports just success or
    // failure, so the code goes no further.
    int nError = SAVEERROR_NONE;
    switch (rule.nCheck) {
    case actionkinds::CHECK_NONE:
        return true;
    case actionkinds::CHECK_REGISTRY:
        return !CAccess::ValidateObject(candidate, nError);  // true there means an objection
    case actionkinds::CHECK_TASK_USE:
        if constexpr (std::is_same_v<T, CContactList>) {
            const LONG nTaskId = candidate.GetTaskId();
            // A list without a task, with an Id below 1, skips this test and goes straight to the
            // registry check. With task 7, CanBeUsedByTask(7) must agree first.
            if (nTaskId >= 1 && !candidate.CanBeUsedByTask(nTaskId, nullptr))
                return false;
        }
        return !CAccess::ValidateObject(candidate, nError);
    case actionkinds::CHECK_INBOUND_NUMBERS:
        if constexpr (std::is_same_v<T, CInboundNumber>) {
            CInboundNumber::Loop loop(false);
            while (loop.HasNext()) {
                std::shared_ptr<const CInboundNumber> pOther = loop.GetNext();
                // The candidate's own registry entry is passed over, because its name or numbers
                // may well equal the candidate's and would block every restore.
                if (!pOther || pOther->GetId() == candidate.GetId())
                    continue;
                // The name is compared as it is, but an empty DID or internal number never
                // clashes, so many entries may leave them blank. For example, a candidate with no
                // DID and internal number 100 is refused by another entry with internal number
                // 100, but not by one that merely lacks a DID too.
                if (pOther->GetName() == candidate.GetName() ||
                    (!candidate.GetDID().IsEmpty() && pOther->GetDID() == candidate.GetDID()) ||
                    (!candidate.GetInternalNumber().IsEmpty() &&
                     pOther->GetInternalNumber() == candidate.GetInternalNumber()))
                    return false;
            }
        }
        return true;
    case actionkinds::CHECK_EMAILBOX_NAMES:
        if constexpr (std::is_same_v<T, CEmailBox>) {
            CEmailBox::Loop loop(false);
            while (loop.HasNext()) {
                std::shared_ptr<const CEmailBox> pOther = loop.GetNext();
                // Same rule as for inbound numbers, reduced to the name: another box with this
                // name blocks the restore, the box's own entry does not.
                if (pOther && pOther->GetId() != candidate.GetId() && pOther->GetName() == candidate.GetName())
                    return false;
            }
        }
        return true;
    }
    // A check value without a case refuses the restore.
    return false;
}

// A box that comes back goes behind every box that is not deleted.
LONG NextEmailBoxCheckOrder()
{
    // Starting from 0 makes the first box get 1 when the registry yields none. With check orders
    // 3, 7 and 5 the result is 8.
    LONG nHighest = 0;
    CEmailBox::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CEmailBox> pBox = loop.GetNext();
        if (pBox)
            nHighest = std::max(nHighest, pBox->GetCheckOrder());
    }
    return nHighest + 1;
}

}  // namespace

// The exchange step of one kind, with T the kind's class.
template <class T>
struct CActionStep {
    using CTraits = CLFObjectEditTraits<T>;
    using CAccess = typename CTraits::Access;
    using PFNSAVE = bool (*)(IQelDb& db, T& object);

    // Works as a swap: the action's stored version is copied, locked, checked, saved and written
    // over the current registry version, and a copy of the version it pushed out takes its place
    // in the action. Running the action a second time therefore redoes what the first run undid.
    // Every false return before the lock leaves things as they were, and each one after it goes
    // through fail to release the lock.
    static bool Run(CQelAction& action, IActionExchangeHost& host, const actionkinds::SActionKindRule& rule,
                    PFNSAVE pfnSave)
    {
        // The cast yields null when the action holds no object or one of another class. The
        // emptiness test must come before m_arrValues[0] is read below.
        T* pStored = dynamic_cast<T*>(action.m_pObject.get());
        if (!pStored || action.m_arrValues.empty())
            return false;
        // The working copy keeps the stored version's class, token and state.
        std::shared_ptr<T> pCopy = CTraits::Copy(std::shared_ptr<const T>(std::shared_ptr<const T>(), pStored));
        if (!pCopy)
            return false;
        // The action's first value is the object's Id. A rule with bKeyFromCopy ignores it for the
        // look-up: with value 12 and a copy whose Id is 5, nKey is 5 under such a rule and 12
        // otherwise.
        const LONG nId = static_cast<LONG>(action.m_arrValues[0]);
        const LONG nKey = rule.bKeyFromCopy ? pCopy->GetId() : nId;
        // The lock goes by the copy's Id even when the look-up goes by the action's value, and the
        // releases below use the same expression.
        if (!TakeLock(host, rule, pCopy->GetId()))
            return false;
        // From here to the end the lock is held, so a failing step must return through this lambda
        // instead of a bare false. It captures by reference and reads the copy's Id at the moment
        // of failure.
        const auto fail = [&] {
            ReleaseLock(host, rule, pCopy->GetId());
            return false;
        };
        if (!PassesCheck<T>(rule, *pCopy))
            return fail();
        // Opened after the lock and the check, so a refused step never touches the database.
        std::shared_ptr<IQelDb> pDb = host.OpenConfigDb();
        if (!pDb)
            return fail();
        // Rules with bSaveFirst write the database before the current version is looked up; the
        // others save after the look-up, so that an object missing from the registry stops them
        // before anything is written. Exactly one of the two saves runs.
        if (rule.bSaveFirst && !pfnSave(*pDb, *pCopy))
            return fail();
        // The handle keeps the current version as its base and a working copy to be overwritten.
        // Without a current version there is nothing to swap with, so the step fails.
        CLFObjectEdit<T> edit(CAccess::GetObject(nKey, false));
        if (!edit.HasObject())
            return fail();
        if (!rule.bSaveFirst && !pfnSave(*pDb, *pCopy))
            return fail();
        // A copy of the version now current, which the action keeps from here on: the next execution
        // brings it back.
        std::shared_ptr<T> pReplaced = CTraits::Copy(edit.GetBase());
        // A deleted box that comes back must not claim its old place in the order. The database
        // already holds the old check order from the save above, so the box is written a second
        // time with the new one, and the loop below carries the same value into the registry.
        if constexpr (std::is_same_v<T, CEmailBox>) {
            if (pReplaced->IsDeleted()) {
                pCopy->SetCheckOrder(NextEmailBoxCheckOrder());
                if (!pfnSave(*pDb, *pCopy))
                    return fail();
            }
        }
        // Assigned after the last database save that can fail, so until then a failing step leaves
        // the action with its stored version. The old object may be destroyed by this assignment,
        // so pStored must not be used from here on; pCopy is a separate object. The action's
        // values stay as they are and serve the next run.
        action.m_pObject = pReplaced;
        // A concurrent change makes the save fail with a fresh copy of the newer version: the restored
        // values go over it again. The handle gives up after its failure limit.
        do {
            // The working copy is fetched from the handle again on each pass, because a failed
            // save has put a new one there.
            if constexpr (std::is_same_v<T, CTask>)
                edit.GetWorking()->CopyFrom(*pCopy);
            else
                *edit.GetWorking() = *pCopy;
        } while (!edit.Save(true));
        // Evaluated again instead of reusing nKey, which was read before the saves; those take the
        // copy by non-const reference.
        const LONG nObjectId = rule.bKeyFromCopy ? pCopy->GetId() : nId;
        // Agents leave on a path of their own: the lock is released before the follow-up and the
        // announcement, while other kinds keep it until their follow-up is done.
        if (rule.nKind == ACTIONTYPE_AGENT) {
            ReleaseLock(host, rule, pCopy->GetId());
            FollowUp(host, rule, nObjectId, *pReplaced, *pCopy);
            // Looked up again because the save has put a newer version into the registry, and the
            // announcement should describe that one. The restored copy stands in if the look-up
            // yields null.
            std::shared_ptr<const T> pNow = CAccess::GetObject(nKey, false);
            // The three flags ask for supervisors, a reload and API clients to be served in this
            // one call, which is why FollowUp sends no agent update.
            host.NotifyObjectChanged(CAgent::BUILTIN_USER_ID, rule.nObjectType, nObjectId,
                                    CXmlSerializable::ObjectToXml(pNow ? pNow.get() : pCopy.get()), true, true, true);
            return true;
        }
        // The lock is still held here, so the messages go out before another editor can be granted
        // the object.
        FollowUp(host, rule, nObjectId, *pReplaced, *pCopy);
        // A restored setting takes effect as a changed one does; the registry alone would not be heeded.
        if constexpr (std::is_same_v<T, CGeneralSetting>)
            host.ApplyGeneralSetting(nObjectId, pReplaced, pCopy);
        ReleaseLock(host, rule, pCopy->GetId());
        return true;
    }
};

namespace {

// Turns a member function of IQelDb into a plain function with the PFNSAVE signature. The member
// is a template argument, so one body serves many kinds and Run needs no knowledge of the second
// parameter.
template <class T, bool (IQelDb::*pfnSave)(T&, bool)>
bool SaveNotZero(IQelDb& db, T& object)
{
    // Looked up by its Id among the rows with a positive Id only.
    return (db.*pfnSave)(object, false);
}

// The counterpart for save functions that take nothing but the object; the membership kinds use
// it.
template <class T, bool (IQelDb::*pfnSave)(T&)>
bool SavePlain(IQelDb& db, T& object)
{
    return (db.*pfnSave)(object);
}

// An ordinary function of the PFNSAVE type, so it can be handed to Step like an instance of the
// templates above.
bool SaveGeneral(IQelDb& db, CGeneralSetting& setting)
{
    return db.SaveGeneralSetting(setting);
}

// T cannot be deduced from the arguments, as it occurs only inside CActionStep<T>::PFNSAVE, so
// each caller names the class.
template <class T>
bool Step(CQelAction& action, IActionExchangeHost& host, const actionkinds::SActionKindRule& rule,
          typename CActionStep<T>::PFNSAVE pfnSave)
{
    return CActionStep<T>::Run(action, host, rule, pfnSave);
}

}  // namespace

// Picks the class and the save function for the action's kind, while the rule table supplies
// everything else about the step. The kind is looked up before the host is tested, so a kind
// without a rule reports success even when no host is set, and a kind with one fails then.
bool CQelAction::Execute()
{
    // Loaded once, so the whole step talks to the same host even if the pointer is changed
    // meanwhile.
    IActionExchangeHost* pHost = ServerServices().pActionExchange.load();
    const actionkinds::SActionKindRule* pRule = actionkinds::FindRule(m_nKind);
    if (!pRule)
        return true;  // a kind without an exchange counts as executed
    if (!pHost)
        return false;
    IActionExchangeHost& host = *pHost;
    const actionkinds::SActionKindRule& rule = *pRule;
    switch (m_nKind) {
    case ACTIONTYPE_AGENT:
        return Step<CAgent>(*this, host, rule, &SaveNotZero<CAgent, &IQelDb::SaveAgent>);
    case ACTIONTYPE_OUTBOUNDGROUP:
        return Step<COutboundGroup>(*this, host, rule, &SaveNotZero<COutboundGroup, &IQelDb::SaveOutboundGroup>);
    case ACTIONTYPE_INBOUNDGROUP:
        return Step<CInboundGroup>(*this, host, rule, &SaveNotZero<CInboundGroup, &IQelDb::SaveInboundGroup>);
    case ACTIONTYPE_INBOUNDGROUP_MEMBERS:
        // The same class as the kind above, told apart by the kind alone: this one stores the
        // memberships through a save function of its own. The Capi and coding groups below are
        // split the same way.
        return Step<CInboundGroup>(*this, host, rule, &SavePlain<CInboundGroup, &IQelDb::SaveInboundGroupMembership>);
    case ACTIONTYPE_INBOUNDNUMBER:
        return Step<CInboundNumber>(*this, host, rule, &SaveNotZero<CInboundNumber, &IQelDb::SaveInboundNumber>);
    case ACTIONTYPE_CONTACTLIST:
        return Step<CContactList>(*this, host, rule, &SaveNotZero<CContactList, &IQelDb::SaveContactList>);
    case ACTIONTYPE_TASK:
        return Step<CTask>(*this, host, rule, &SaveNotZero<CTask, &IQelDb::SaveTask>);
    case ACTIONTYPE_SKILL:
        return Step<CSkill>(*this, host, rule, &SaveNotZero<CSkill, &IQelDb::SaveSkill>);
    case ACTIONTYPE_ROUTE:
        return Step<CRoute>(*this, host, rule, &SaveNotZero<CRoute, &IQelDb::SaveRoute>);
    case ACTIONTYPE_PROJECT:
        return Step<CProject>(*this, host, rule, &SaveNotZero<CProject, &IQelDb::SaveProject>);
    case ACTIONTYPE_RESTRICTION:
        return Step<CRestriction>(*this, host, rule, &SaveNotZero<CRestriction, &IQelDb::SaveRestriction>);
    case ACTIONTYPE_EMAILBOX:
        return Step<CEmailBox>(*this, host, rule, &SaveNotZero<CEmailBox, &IQelDb::SaveEmailBox>);
    case ACTIONTYPE_WEB:
        return Step<CWeb>(*this, host, rule, &SaveNotZero<CWeb, &IQelDb::SaveWeb>);
    case ACTIONTYPE_GENERALSETTING:
        return Step<CGeneralSetting>(*this, host, rule, &SaveGeneral);
    case ACTIONTYPE_BLACKLIST:
        return Step<CBlackList>(*this, host, rule, &SaveNotZero<CBlackList, &IQelDb::SaveBlackList>);
    case ACTIONTYPE_SLA:
        return Step<CSLA>(*this, host, rule, &SaveNotZero<CSLA, &IQelDb::SaveSLA>);
    case ACTIONTYPE_PREDEFINEDMESSAGE:
        return Step<CPredefinedMessage>(*this, host, rule,
                                        &SaveNotZero<CPredefinedMessage, &IQelDb::SavePredefinedMessage>);
    case ACTIONTYPE_CAPIGROUP:
        return Step<CCapiGroup>(*this, host, rule, &SaveNotZero<CCapiGroup, &IQelDb::SaveCapiGroup>);
    case ACTIONTYPE_CAPIGROUP_MEMBERS:
        return Step<CCapiGroup>(*this, host, rule, &SavePlain<CCapiGroup, &IQelDb::SaveCapiGroupMembership>);
    case ACTIONTYPE_REPORT:
        return Step<CReport>(*this, host, rule, &SaveNotZero<CReport, &IQelDb::SaveReport>);
    case ACTIONTYPE_CODINGGROUP:
        return Step<CCodingGroup>(*this, host, rule, &SaveNotZero<CCodingGroup, &IQelDb::SaveCodingGroup>);
    case ACTIONTYPE_CODINGGROUP_MEMBERS:
        return Step<CCodingGroup>(*this, host, rule, &SavePlain<CCodingGroup, &IQelDb::SaveCodingGroupMembership>);
    // A kind that has a rule but no case here ends as executed without any exchange, so a new row
    // in the rule table needs a case as well.
    default:
        return true;
    }
}
