// The edit locks of the application. There is no table of locks: the holder is recorded in the edit-lock
// token that every version of an object shares, so a lock survives the object's copy-on-write saves.
// The black list and the mailing options, which are no single objects, have holder ids of their own.
#include <memory>

#include "model/agents/agent.h"
#include "model/alarms/alarm.h"
#include "model/core/saveerror.h"
#include "model/messages/predefinedmessage.h"
#include "model/rights/restriction.h"
#include "model/tasks/task.h"
#include "server/alarms/alarmoption.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/update/editlockdirectory.h"
#include "server/update/editlocktable.h"
#include "server/update/supervisorsessions.h"

namespace {


// Turns a right from the mode table into the agent's own check. View and Edit are asked for the
// single object, while Delete and the two default rights are asked for the kind alone and ignore
// nId. None is passed by everyone and Refused by nobody.
bool HasRight(const CAgent& agent, editlock::ERight nRight, SHORT nType, LONG nId)
{
    switch (nRight) {
    case editlock::ERight::None:
        return true;
    case editlock::ERight::View:
        return agent.IsObjectAllowed(nType, nId);
    case editlock::ERight::Edit:
        return agent.IsObjectEditAllowed(nType, nId);
    case editlock::ERight::Delete:
        return agent.IsDeleteAllowed(nType);
    case editlock::ERight::DefaultView:
        return agent.IsDefaultViewAllowed(nType);
    case editlock::ERight::DefaultEdit:
        return agent.IsDefaultEditAllowed(nType);
    case editlock::ERight::Refused:
        return false;
    }
    return false;
}

// The rights check of a lock mode; 0 when the requester passes.
int CheckModeRights(const CAgent& agent, int nMode, SHORT nType, LONG nId, bool bNew)
{
    // The table has separate rights for new and existing objects. If a rule asks for Edit with
    // View as fallback, an agent who may only view gets SAVEERROR_112, and one who may not even
    // view gets SAVEERROR_111.
    const editlock::CModeRule& rule = editlock::GetModeRule(nMode);
    const editlock::ERight nRight = bNew ? rule.nNew : rule.nExisting;
    if (HasRight(agent, nRight, nType, nId))
        return SAVEERROR_NONE;
    const editlock::ERight nFallback = bNew ? rule.nNewFallback : rule.nExistingFallback;
    // As a fallback, None means that there is no second right to tell the cases apart, so the
    // rule's own error is returned. HasRight must not be asked here, since it would accept None.
    if (nFallback == editlock::ERight::None)
        return bNew ? rule.nNewError : rule.nExistingError;
    return HasRight(agent, nFallback, nType, nId) ? SAVEERROR_112 : SAVEERROR_111;
}

// Appends "name," for every rights profile whose interviewers start in the pause; true when one does.
bool AppendProfilesStartingWithPause(LONG nPauseId, CString& strText)
{
    bool bFound = false;
    CRestriction::Loop loop(true);
    while (loop.HasNext()) {
        std::shared_ptr<const CRestriction> pProfile = loop.GetNext();
        if (!pProfile || pProfile->GetCati().GetStartupPauseId() != nPauseId)
            continue;
        strText += pProfile->GetName();
        strText += u",";
        bFound = true;
    }
    // Two matching profiles "Day" and "Night" give "Day,Night,", which is cut to "Day,Night" for
    // display.
    strText.TrimRight(u',');
    return bFound;
}

}  // namespace

// Has to run before sessions are set or a lock is requested: the session methods below use the
// directory without a null test.
void CQelApp::InitEditLocks()
{
    // The built-in user's source first, then the server's own.
    m_nLocalSupervisorSessionId =
        RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_LOCAL_USER, -1, -1, CAgent::BUILTIN_USER_ID, -1);
    m_nServerActionSourceId =
        RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SERVER, -1, -1, CAgent::BUILTIN_USER_ID, -1);
    m_pEditLockDirectory = std::make_unique<CEditLockDirectory>();
    // The locker gets a plain pointer while the application keeps ownership, so the directory must
    // be withdrawn in ExitEditLocks before it is destroyed.
    CQelLocker::SetDirectory(m_pEditLockDirectory.get());
}

void CQelApp::ExitEditLocks()
{
    // Only the application's own directory is withdrawn; one that was registered in its place
    // stays. The object itself is kept, so the session methods can still be called afterwards.
    if (CQelLocker::GetDirectory() == m_pEditLockDirectory.get())
        CQelLocker::SetDirectory(nullptr);
}

void CQelApp::SetSupervisorSessions(ISupervisorSessions* pSessions)
{
    m_pEditLockDirectory->SetSessions(pSessions);
}

ISupervisorSessions* CQelApp::GetSupervisorSessions() const
{
    return m_pEditLockDirectory->GetSessions();
}

bool CQelApp::IsSupervisorConnected(LONG nAgentId, bool bDataConnection) const
{
    return m_pEditLockDirectory->IsSupervisorConnected(nAgentId, bDataConnection);
}

// Goes from cheap refusals to the token, then through the kind's own checks, the holder test and
// the rights, and records the requester last. On failure nResult holds the reason, and strText may
// name the holder or the profiles in the way. True can come with SAVEERROR_2, which is a notice
// and not a refusal.
bool CQelApp::LockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId, int& nResult, CString& strText,
                         int nMode)
{
    // The lock code carries two things: the flag for a new object and, in the remaining bits, the
    // object type. The flag is removed before the type is looked up or compared.
    const bool bNew = (nLockCode & editlock::NEW_OBJECT) != 0;
    const SHORT nCode = static_cast<SHORT>(nLockCode & ~editlock::NEW_OBJECT);
    const bool bBuiltIn = nRequesterId == CAgent::BUILTIN_USER_ID;
    std::shared_ptr<const CAgent> pRequester = bBuiltIn ? nullptr : CAgent::GetObject(nRequesterId);

    // Nothing to lock: only whether the requester may create objects of the kind.
    if (nObjectId <= 0 && !bNew) {
        // True here is only a permission. No holder is recorded, so there is nothing to unlock
        // later.
        if (bBuiltIn || (pRequester && pRequester->IsNewAllowed(nCode))) {
            nResult = SAVEERROR_NONE;
            return true;
        }
        nResult = SAVEERROR_111;
        return false;
    }

    nResult = SAVEERROR_NONE;
    const editlock::CLockKind* pKind = editlock::FindLockKind(nCode);
    if (pKind == nullptr) {
        nResult = SAVEERROR_DELETED;
        return false;
    }
    if (pKind->nPath == editlock::EPath::ApplicationHolder)
        return LockApplicationHolder(nRequesterId, nCode, nResult, strText);

    // The token that records the holder, and the object when it is a stored one.
    std::shared_ptr<const CQelObject> pObject;
    // A plain pointer is enough, as pObject keeps the object alive until the method returns and
    // the alarm options belong to the application.
    const CQelLockerObject* pToken = nullptr;
    if (pKind->nPath == editlock::EPath::AlarmOptions) {
        pToken = m_pAlarmOption;
    } else if (bNew) {
        pObject = pKind->pfnGetDefault ? pKind->pfnGetDefault() : nullptr;
    } else {
        pObject = pKind->pfnGetObject(nObjectId);
    }
    if (pObject)
        pToken = pObject.get();
    if (pToken == nullptr) {
        nResult = SAVEERROR_DELETED;
        return false;
    }
    // The alarm options are one single thing, so the id the client sent is not used for the holder
    // test.
    const LONG nTokenObjectId = pKind->nPath == editlock::EPath::AlarmOptions ? -1 : nObjectId;

    // The kinds' own checks, before the holder test.
    switch (pKind->nPath) {
    case editlock::EPath::Task:
        if (nMode == 3 && !bNew) {
            auto pTask = std::dynamic_pointer_cast<const CTask>(pObject);
            // The pointer is loaded once and may be null. Without running objects no quota can be
            // locked, and the check falls away.
            IRunningObjects* pRunning = m_pRunningObjects.load();
            if (pTask && pTask->IsSurveyTask() && pRunning && pRunning->IsSurveyQuotaLocked(nObjectId)) {
                nResult = SAVEERROR_105;
                return false;
            }
        }
        break;
    case editlock::EPath::ContactList:
        if (!bNew && nObjectId > 0) {
            IRunningObjects* pRunning = m_pRunningObjects.load();
            // An active contact list can still be locked. The code is only noted here and reaches
            // the caller if the later steps succeed; a refusal there overwrites it.
            if (pRunning && pRunning->IsContactListActive(nObjectId))
                nResult = SAVEERROR_2;
        }
        break;
    case editlock::EPath::Pause:
        // The names of the profiles that still use the pause are left in strText, so the caller
        // can show what stands in the way.
        if (nMode == 3 && AppendProfilesStartingWithPause(nObjectId, strText)) {
            nResult = SAVEERROR_105;
            return false;
        }
        break;
    default:
        break;
    }

    // The test for another holder and the recording of the requester are two steps: the recording only
    // succeeds while the holder is still the one tested, else the test runs again.
    for (;;) {
        // The holder must be read before it is tested. Say 7 is read and found to be no obstacle,
        // but 8 takes the lock before requester 9 is recorded: the exchange from 7 to 9 fails, and
        // the next round tests 8.
        const LONG nTested = pToken->GetLockOwner();
        bool bEntitled = true;
        CString strHolder;
        // The holder's name goes into a local string first, so strText is replaced only when the
        // lock is in fact refused.
        if (pToken->IsLockedByOther(nCode, nTokenObjectId, nRequesterId, strHolder, bEntitled)) {
            strText = strHolder;
            nResult = bEntitled ? SAVEERROR_LOCKED : SAVEERROR_112;
            return false;
        }

        // The built-in user skips every rights check but not the holder test above. For the others
        // the rights come second, so a requester hears of another holder before he hears of a
        // missing right.
        if (!bBuiltIn) {
            int nRefusal = SAVEERROR_NONE;
            switch (pKind->nPath) {
            case editlock::EPath::Alarm:
                if (nMode == 1 || nMode == 2) {
                    auto pAlarm = std::dynamic_pointer_cast<const CAlarm>(pObject);
                    // An alarm is judged by the object it is set on: the requester needs the edit
                    // right for that object. A negative type means that there is no such object to
                    // ask about.
                    const SHORT nGuarded = pAlarm ? editlock::GetAlarmObjectType(pAlarm->GetCode()) : -1;
                    if (!pRequester)
                        nRefusal = SAVEERROR_111;
                    else if (nGuarded >= 0 && !pRequester->IsObjectEditAllowed(nGuarded, pAlarm->GetObjectId()))
                        nRefusal = SAVEERROR_111;
                }
                break;
            case editlock::EPath::AlarmOptions:
                // A requester without a profile is told that he may not change, not that he is unknown.
                nRefusal = CheckGeneralRights(nRequesterId, false, SAVEERROR_112);
                break;
            case editlock::EPath::GeneralSetting:
                nRefusal = CheckGeneralRights(nRequesterId, editlock::IsLoggingSetting(nObjectId), SAVEERROR_111);
                break;
            case editlock::EPath::PredefinedMessage:
                break;
            default:
                if (nMode <= 3)
                    nRefusal = pRequester ? CheckModeRights(*pRequester, nMode, nCode, nObjectId, bNew) : SAVEERROR_111;
                break;
            }
            if (nRefusal != SAVEERROR_NONE) {
                nResult = nRefusal;
                return false;
            }
        }

        if (pToken->SetLockOwnerIf(nTested, nRequesterId))
            return true;
    }
}

// The permission comes from the requester's profile and not from an object. The caller chooses the
// code for a missing profile, while an unknown agent gives SAVEERROR_111 in either case.
int CQelApp::CheckGeneralRights(LONG nRequesterId, bool bLoggingSetting, int nNoProfileError)
{
    std::shared_ptr<const CAgent> pRequester = CAgent::GetObject(nRequesterId);
    if (!pRequester)
        return SAVEERROR_111;
    std::shared_ptr<const CRestriction> pProfile = CRestriction::GetObject(pRequester->GetRestrictionId());
    if (!pProfile)
        return nNoProfileError;
    const CRestrictionManagement& management = pProfile->GetManagement();
    // Exactly one of the two permissions is read, so the right to make general changes does not
    // open the logging settings, nor the other way round.
    if (!(bLoggingSetting ? management.GetAllowChangeLoggingSettings() : management.GetAllowGeneralChanges()))
        return SAVEERROR_112;
    return SAVEERROR_NONE;
}

// Returns a reference to the shared field itself, so m_csLockHolders must be held for as long as
// it is used. Any code but the black list's leads to the mailing options, so only codes of the
// application holder path may be passed.
int& CQelApp::ApplicationLockHolder(SHORT nCode)
{
    return nCode == static_cast<SHORT>(EObjectType::BlackList) ? m_nLockHolderType25 : m_nMailingOptionsLockHolder;
}

bool CQelApp::LockApplicationHolder(LONG nRequesterId, SHORT nCode, int& nResult, CString& strText)
{
    // Test, rights check and recording happen under one mutex, so no retry is needed here as it is
    // for the tokens.
    std::lock_guard<std::mutex> lock(m_csLockHolders);
    int& nHolder = ApplicationLockHolder(nCode);
    // A recorded holder counts only while he is connected; the built-in user counts without a
    // connection. If 12 holds the lock and his session has ended, 15 can take it over, and -1
    // means free. The holder himself may lock again.
    if (nHolder != nRequesterId && (nHolder == CAgent::BUILTIN_USER_ID || (nHolder >= 0 && IsSupervisorConnected(nHolder, false)))) {
        if (std::shared_ptr<const CAgent> pHolder = CAgent::GetObject(nHolder))
            strText = pHolder->GetDisplayName();
        nResult = SAVEERROR_LOCKED;
        return false;
    }
    if (nRequesterId != CAgent::BUILTIN_USER_ID) {
        nResult = CheckGeneralRights(nRequesterId, false, SAVEERROR_111);
        if (nResult != SAVEERROR_NONE)
            return false;
    }
    nHolder = nRequesterId;
    return true;
}

void CQelApp::UnlockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId)
{
    const bool bNew = (nLockCode & editlock::NEW_OBJECT) != 0;
    const SHORT nCode = static_cast<SHORT>(nLockCode & ~editlock::NEW_OBJECT);
    const editlock::CLockKind* pKind = editlock::FindLockKind(nCode);
    if (pKind == nullptr)
        return;
    switch (pKind->nPath) {
    case editlock::EPath::ApplicationHolder: {
        std::lock_guard<std::mutex> lock(m_csLockHolders);
        int& nHolder = ApplicationLockHolder(nCode);
        // Only the present holder can release. If 15 has taken over from 12, a late unlock from 12
        // changes nothing.
        if (nHolder == nRequesterId)
            nHolder = -1;
        return;
    }
    case editlock::EPath::AlarmOptions:
        if (m_pAlarmOption)
            m_pAlarmOption->ReleaseLockIfOwner(nRequesterId);
        return;
    default:
        break;
    }
    std::shared_ptr<const CQelObject> pObject;
    if (!bNew)
        pObject = pKind->pfnGetObject(nObjectId);
    else if (pKind->pfnGetDefault)
        pObject = pKind->pfnGetDefault();
    else if (pKind->nPath == editlock::EPath::PredefinedMessage)
        pObject = CPredefinedMessage::GetDefaultObject();
    // An object that has been removed meanwhile has no lock to release, so the call ends quietly.
    if (pObject)
        pObject->ReleaseLockIfOwner(nRequesterId);
}

bool CQelApp::LockObjectLocal(SHORT nLockCode, LONG nObjectId, int& nResult, CString* pText, int nMode)
{
    CString strText;
    // The built-in user is never refused for lack of rights, but another holder still stops him.
    // SAVEERROR_2 counts as locked, so an active contact list can be edited by the server.
    const bool bLocked = LockObject(CAgent::BUILTIN_USER_ID, nLockCode, nObjectId, nResult, strText, nMode) &&
                         (nResult == SAVEERROR_NONE || nResult == SAVEERROR_2);
    // The text is handed over on failure too, since that is when it names the holder.
    if (pText != nullptr)
        *pText = strText;
    return bLocked;
}

void CQelApp::UnlockObjectLocal(SHORT nLockCode, LONG nObjectId)
{
    // Must be given the same lock code as the lock, including the flag for a new object, or
    // another object's token is looked up.
    UnlockObject(CAgent::BUILTIN_USER_ID, nLockCode, nObjectId);
}
