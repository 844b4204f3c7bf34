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
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/update/actionkinds.h"
#include "server/update/qelaction.h"

namespace {

constexpr LONG BUILTIN_USER = -3;

// The follow-up of the kinds (the parts that reach beyond the window).
void FollowUp(CQelApp& app, const actionkinds::SActionKindRule& rule, LONG nId, const CQelObject& replaced,
              const CQelObject& restored)
{
    const SHORT nType = rule.nObjectType;
    const bool bBack = replaced.IsDeleted();
    const bool bGone = restored.IsDeleted();
    switch (rule.nFollowUp) {
    case actionkinds::FOLLOWUP_ROWS:  // the row pattern: adjust for an object that comes or goes
        if (bBack)
            app.AdjustRestrictionForNewObject(BUILTIN_USER, nType, nId);
        if (bGone)
            app.RefreshSupervisorsAfterDelete(BUILTIN_USER, nType, nId);
        break;
    case actionkinds::FOLLOWUP_ROWS_ALWAYS_NEW:  // rights profiles: adjusted whether or not it comes back
        app.AdjustRestrictionForNewObject(BUILTIN_USER, nType, nId);
        if (bGone)
            app.RefreshSupervisorsAfterDelete(BUILTIN_USER, nType, nId);
        break;
    case actionkinds::FOLLOWUP_PLAIN:
    case actionkinds::FOLLOWUP_MEMBERS:
        break;
    }
    if (rule.nKind == ACTIONTYPE_RESTRICTION)
        app.SendRestrictionUpdateToSupervisors(BUILTIN_USER, nId);
    else if (rule.nKind == ACTIONTYPE_GENERALSETTING)
        app.SendGeneralSettingUpdateToSupervisors(BUILTIN_USER, restored.GetId());
    else if (rule.nKind == ACTIONTYPE_BLACKLIST)
        app.SendBlackListUpdateToSupervisors(BUILTIN_USER, nId);
    else if (rule.nKind == ACTIONTYPE_PREDEFINEDMESSAGE)
        app.SendPredefinedMessageUpdateToSupervisors(BUILTIN_USER, nId);
    else if (rule.nKind != ACTIONTYPE_AGENT)
        app.SendObjectUpdateToSupervisors(BUILTIN_USER, nType, nId);
}

bool TakeLock(CQelApp& app, const actionkinds::SActionKindRule& rule, LONG nId)
{
    int nResult = SAVEERROR_NONE;
    CString strHolder;
    switch (rule.nLock) {
    case actionkinds::LOCK_NONE:
        return true;
    case actionkinds::LOCK_LOCAL:
        return nId == -1 || app.LockObjectLocal(rule.nObjectType, nId, nResult, &strHolder, 2);
    case actionkinds::LOCK_PLAIN:
        return nId == -1 || app.LockObject(BUILTIN_USER, rule.nObjectType, nId, nResult, strHolder, 2);
    case actionkinds::LOCK_STRICT:
        return nId == -1 ||
               (app.LockObject(BUILTIN_USER, rule.nObjectType, nId, nResult, strHolder, 2) && nResult != SAVEERROR_112);
    case actionkinds::LOCK_ALWAYS_STRICT:
        return app.LockObject(BUILTIN_USER, rule.nObjectType, nId, nResult, strHolder, 2) && nResult != SAVEERROR_112;
    }
    return false;
}

void ReleaseLock(CQelApp& app, const actionkinds::SActionKindRule& rule, LONG nId)
{
    if (rule.nLock == actionkinds::LOCK_NONE)
        return;
    if (rule.nLock == actionkinds::LOCK_LOCAL)
        app.UnlockObjectLocal(rule.nObjectType, nId);
    else
        app.UnlockObject(BUILTIN_USER, rule.nObjectType, nId);
}

template <class T>
bool PassesCheck(const actionkinds::SActionKindRule& rule, const T& candidate)
{
    using CAccess = typename CLFObjectEditTraits<T>::Access;
    int nError = SAVEERROR_NONE;
    switch (rule.nCheck) {
    case actionkinds::CHECK_NONE:
        return true;
    case actionkinds::CHECK_REGISTRY:
        return !CAccess::ValidateObject(candidate, nError);  // true there means an objection
    case actionkinds::CHECK_TASK_USE:
        if constexpr (std::is_same_v<T, CContactList>) {
            const LONG nTaskId = candidate.GetTaskId();
            if (nTaskId >= 1 && !candidate.CanBeUsedByTask(nTaskId, nullptr))
                return false;
        }
        return !CAccess::ValidateObject(candidate, nError);
    case actionkinds::CHECK_INBOUND_NUMBERS:
        if constexpr (std::is_same_v<T, CInboundNumber>) {
            CInboundNumber::Loop loop(false);
            while (loop.HasNext()) {
                std::shared_ptr<const CInboundNumber> pOther = loop.GetNext();
                if (!pOther || pOther->GetId() == candidate.GetId())
                    continue;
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
                if (pOther && pOther->GetId() != candidate.GetId() && pOther->GetName() == candidate.GetName())
                    return false;
            }
        }
        return true;
    }
    return false;
}

// A box that comes back goes behind every box that is not deleted.
LONG NextEmailBoxCheckOrder()
{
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

    static bool Run(CQelAction& action, CQelApp& app, const actionkinds::SActionKindRule& rule, PFNSAVE pfnSave)
    {
        T* pStored = dynamic_cast<T*>(action.m_pObject.get());
        if (!pStored || action.m_arrValues.empty())
            return false;
        // The working copy keeps the stored version's class, token and state.
        std::shared_ptr<T> pCopy = CTraits::Copy(std::shared_ptr<const T>(std::shared_ptr<const T>(), pStored));
        if (!pCopy)
            return false;
        const LONG nId = static_cast<LONG>(action.m_arrValues[0]);
        const LONG nKey = rule.bKeyFromCopy ? pCopy->GetId() : nId;
        if (!TakeLock(app, rule, pCopy->GetId()))
            return false;
        const auto fail = [&] {
            ReleaseLock(app, rule, pCopy->GetId());
            return false;
        };
        if (!PassesCheck<T>(rule, *pCopy))
            return fail();
        std::shared_ptr<IQelDb> pDb = app.OpenConfigDb();
        if (!pDb)
            return fail();
        if (rule.bSaveFirst && !pfnSave(*pDb, *pCopy))
            return fail();
        CLFObjectEdit<T> edit(CAccess::GetObject(nKey, false));
        if (!edit.HasObject())
            return fail();
        if (!rule.bSaveFirst && !pfnSave(*pDb, *pCopy))
            return fail();
        // A copy of the version now current, which the action keeps from here on: the next execution
        // brings it back.
        std::shared_ptr<T> pReplaced = CTraits::Copy(edit.GetBase());
        if constexpr (std::is_same_v<T, CEmailBox>) {
            if (pReplaced->IsDeleted()) {
                pCopy->SetCheckOrder(NextEmailBoxCheckOrder());
                if (!pfnSave(*pDb, *pCopy))
                    return fail();
            }
        }
        action.m_pObject = pReplaced;
        // A concurrent change makes the save fail with a fresh copy of the newer version: the restored
        // values go over it again. The handle gives up after its failure limit.
        do {
            if constexpr (std::is_same_v<T, CTask>)
                edit.GetWorking()->CopyFrom(*pCopy);
            else
                *edit.GetWorking() = *pCopy;
        } while (!edit.Save(true));
        const LONG nObjectId = rule.bKeyFromCopy ? pCopy->GetId() : nId;
        if (rule.nKind == ACTIONTYPE_AGENT) {
            ReleaseLock(app, rule, pCopy->GetId());
            FollowUp(app, rule, nObjectId, *pReplaced, *pCopy);
            std::shared_ptr<const T> pNow = CAccess::GetObject(nKey, false);
            app.NotifyObjectChanged(BUILTIN_USER, rule.nObjectType, nObjectId,
                                    CXmlSerializable::ObjectToXml(pNow ? pNow.get() : pCopy.get()), true, true, true);
            return true;
        }
        FollowUp(app, rule, nObjectId, *pReplaced, *pCopy);
        // A restored setting takes effect as a changed one does; the registry alone would not be heeded.
        if constexpr (std::is_same_v<T, CGeneralSetting>)
            app.ApplyGeneralSetting(nObjectId, pReplaced, pCopy);
        ReleaseLock(app, rule, pCopy->GetId());
        return true;
    }
};

namespace {

template <class T, bool (IQelDb::*pfnSave)(T&, bool)>
bool SaveNotZero(IQelDb& db, T& object)
{
    // Looked up by its Id among the rows with a positive Id only.
    return (db.*pfnSave)(object, false);
}

template <class T, bool (IQelDb::*pfnSave)(T&)>
bool SavePlain(IQelDb& db, T& object)
{
    return (db.*pfnSave)(object);
}

bool SaveGeneral(IQelDb& db, CGeneralSetting& setting)
{
    return db.SaveGeneralSetting(setting);
}

template <class T>
bool Step(CQelAction& action, CQelApp& app, const actionkinds::SActionKindRule& rule,
          typename CActionStep<T>::PFNSAVE pfnSave)
{
    return CActionStep<T>::Run(action, app, rule, pfnSave);
}

}  // namespace

bool CQelAction::Execute()
{
    CQelApp* pApp = GetQelApp();
    const actionkinds::SActionKindRule* pRule = actionkinds::FindRule(m_nKind);
    if (!pRule)
        return true;  // a kind without an exchange counts as executed
    if (!pApp)
        return false;
    CQelApp& app = *pApp;
    const actionkinds::SActionKindRule& rule = *pRule;
    switch (m_nKind) {
    case ACTIONTYPE_AGENT:
        return Step<CAgent>(*this, app, rule, &SaveNotZero<CAgent, &IQelDb::SaveAgent>);
    case ACTIONTYPE_OUTBOUNDGROUP:
        return Step<COutboundGroup>(*this, app, rule, &SaveNotZero<COutboundGroup, &IQelDb::SaveOutboundGroup>);
    case ACTIONTYPE_INBOUNDGROUP:
        return Step<CInboundGroup>(*this, app, rule, &SaveNotZero<CInboundGroup, &IQelDb::SaveInboundGroup>);
    case ACTIONTYPE_INBOUNDGROUP_MEMBERS:
        return Step<CInboundGroup>(*this, app, rule, &SavePlain<CInboundGroup, &IQelDb::SaveInboundGroupMembership>);
    case ACTIONTYPE_INBOUNDNUMBER:
        return Step<CInboundNumber>(*this, app, rule, &SaveNotZero<CInboundNumber, &IQelDb::SaveInboundNumber>);
    case ACTIONTYPE_CONTACTLIST:
        return Step<CContactList>(*this, app, rule, &SaveNotZero<CContactList, &IQelDb::SaveContactList>);
    case ACTIONTYPE_TASK:
        return Step<CTask>(*this, app, rule, &SaveNotZero<CTask, &IQelDb::SaveTask>);
    case ACTIONTYPE_SKILL:
        return Step<CSkill>(*this, app, rule, &SaveNotZero<CSkill, &IQelDb::SaveSkill>);
    case ACTIONTYPE_ROUTE:
        return Step<CRoute>(*this, app, rule, &SaveNotZero<CRoute, &IQelDb::SaveRoute>);
    case ACTIONTYPE_PROJECT:
        return Step<CProject>(*this, app, rule, &SaveNotZero<CProject, &IQelDb::SaveProject>);
    case ACTIONTYPE_RESTRICTION:
        return Step<CRestriction>(*this, app, rule, &SaveNotZero<CRestriction, &IQelDb::SaveRestriction>);
    case ACTIONTYPE_EMAILBOX:
        return Step<CEmailBox>(*this, app, rule, &SaveNotZero<CEmailBox, &IQelDb::SaveEmailBox>);
    case ACTIONTYPE_WEB:
        return Step<CWeb>(*this, app, rule, &SaveNotZero<CWeb, &IQelDb::SaveWeb>);
    case ACTIONTYPE_GENERALSETTING:
        return Step<CGeneralSetting>(*this, app, rule, &SaveGeneral);
    case ACTIONTYPE_BLACKLIST:
        return Step<CBlackList>(*this, app, rule, &SaveNotZero<CBlackList, &IQelDb::SaveBlackList>);
    case ACTIONTYPE_SLA:
        return Step<CSLA>(*this, app, rule, &SaveNotZero<CSLA, &IQelDb::SaveSLA>);
    case ACTIONTYPE_PREDEFINEDMESSAGE:
        return Step<CPredefinedMessage>(*this, app, rule,
                                        &SaveNotZero<CPredefinedMessage, &IQelDb::SavePredefinedMessage>);
    case ACTIONTYPE_CAPIGROUP:
        return Step<CCapiGroup>(*this, app, rule, &SaveNotZero<CCapiGroup, &IQelDb::SaveCapiGroup>);
    case ACTIONTYPE_CAPIGROUP_MEMBERS:
        return Step<CCapiGroup>(*this, app, rule, &SavePlain<CCapiGroup, &IQelDb::SaveCapiGroupMembership>);
    case ACTIONTYPE_REPORT:
        return Step<CReport>(*this, app, rule, &SaveNotZero<CReport, &IQelDb::SaveReport>);
    case ACTIONTYPE_CODINGGROUP:
        return Step<CCodingGroup>(*this, app, rule, &SaveNotZero<CCodingGroup, &IQelDb::SaveCodingGroup>);
    case ACTIONTYPE_CODINGGROUP_MEMBERS:
        return Step<CCodingGroup>(*this, app, rule, &SavePlain<CCodingGroup, &IQelDb::SaveCodingGroupMembership>);
    default:
        return true;
    }
}
