// One-object commands of supervisors and of the administration window: deleting, acknowledging alarms and
// moving e-mail boxes in their check order. Every lock taken here is released before returning, on every
// path: by the kind's update handler for the deletions, explicitly for alarms and the e-mail box moves.
#include <memory>
#include <vector>

#include "model/agents/agent.h"
#include "model/alarms/alarm.h"
#include "model/core/objecttype.h"
#include "model/core/saveerror.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/web.h"
#include "model/lists/contactlist.h"
#include "model/registry/lfobjectedit.h"
#include "model/reports/report.h"
#include "model/rights/restriction.h"
#include "model/rights/route.h"
#include "model/rights/skill.h"
#include "model/rights/sla.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/task.h"
#include "model/tasks/vbscripttask.h"
#include "model/tasks/vxscripttask.h"
#include "platform/msgloop.h"
#include "server/alarms/alarmcentre.h"
#include "server/app/qelapp.h"
#include "server/supervisor/supervisoractionsource.h"

namespace {

// Recorded in the supervisor action log together with the alarm's object kind and id.
constexpr LONG ACTION_ALARM_ACKNOWLEDGED = 22;
constexpr LONG ACTION_ALARM_DELETED = 23;
// Lock modes. Lists and tasks are deleted under the delete mode; the other deletions here, and the
// moves of e-mail boxes, use the edit mode.
constexpr int MODE_EDIT = 2;
constexpr int MODE_DELETE = 3;

// Locks and log entries take the object kind as a SHORT, not as the enum.
constexpr SHORT Code(EObjectType nType)
{
    return static_cast<SHORT>(nType);
}

// The requester of the source's edit locks; false for an unknown source.
bool FindRequester(int nSourceId, LONG& nRequesterId)
{
    std::shared_ptr<CSupervisorActionSource> pSource = FindSupervisorActionSource(nSourceId);
    if (!pSource)
        return false;
    // Locks belong to the agent and not to the source, so two sources of the same agent ask as one
    // requester.
    nRequesterId = pSource->GetAgentId();
    return true;
}

// For callers that need only a yes or no: the reason and the holder are dropped. DeleteRestriction
// reports the reason and therefore calls LockObject itself.
bool Lock(CQelApp& app, LONG nRequesterId, SHORT nCode, LONG nId, int nMode)
{
    int nResult = SAVEERROR_NONE;
    CString strHolder;
    return app.LockObject(nRequesterId, nCode, nId, nResult, strHolder, nMode);
}

// The common steps: the object, the source, the lock, then the copy marked deleted goes to the kind's
// handler, which saves it and releases the lock. False when any step refused or the handler failed.
template <class T>
bool DeleteThroughHandler(CQelApp& app, int nSourceId, CLFObjectEdit<T>& edit, SHORT nCode, int nMode, UINT nFlags)
{
    // Must come first, as the lock below takes its id from the object.
    if (!edit.HasObject())
        return false;
    LONG nRequesterId = 0;
    if (!FindRequester(nSourceId, nRequesterId) || !Lock(app, nRequesterId, nCode, edit->GetId(), nMode))
        return false;
    // Marks only the working copy; a refusal before this line leaves nothing to undo.
    edit->SetDeleted(true);
    int nSaveError = SAVEERROR_NONE;
    // Releasing the lock is left to the handler, so an early return added between the lock and
    // this call would have to unlock by itself. The save error is dropped, and callers see only
    // true or false.
    return app.UpdateKindObject(nSourceId, edit.GetWorking(), nSaveError, nFlags);
}

// The defaults suit kinds without special conditions. Lists, tasks and e-mail boxes build their
// edit themselves because they check or remember something first.
template <class T>
bool DeleteById(CQelApp& app, int nSourceId, LONG nId, SHORT nCode, int nMode = MODE_EDIT, UINT nFlags = 0)
{
    CLFObjectEdit<T> edit(T::GetObject(nId, false));
    return DeleteThroughHandler(app, nSourceId, edit, nCode, nMode, nFlags);
}

// An e-mail box's new place in the check order, saved without an undo step; the handler takes and
// releases the box's lock.
bool SaveCheckOrder(CQelApp& app, int nSourceId, LONG nBoxId, LONG nCheckOrder, UINT nFlags)
{
    CLFObjectEdit<CEmailBox> edit(CEmailBox::GetObject(nBoxId, false));
    if (!edit.HasObject())
        return false;
    edit->SetCheckOrder(nCheckOrder);
    int nSaveError = SAVEERROR_NONE;
    // nFlags comes from the caller; the moves and the swap pass KINDUPDATE_TAKE_LOCK.
    return app.UpdateKindObject(nSourceId, edit.GetWorking(), nSaveError, nFlags);
}

// Collects the boxes first, so that callers can save boxes with no Loop open. The list does not
// follow later saves: whoever changes a box fetches it again by id.
std::vector<std::shared_ptr<const CEmailBox>> EmailBoxSnapshot()
{
    std::vector<std::shared_ptr<const CEmailBox>> vecBoxes;
    CEmailBox::Loop loop(false);
    while (loop.HasNext())
        if (std::shared_ptr<const CEmailBox> pBox = loop.GetNext()) vecBoxes.push_back(std::move(pBox));
    return vecBoxes;
}

}  // namespace

BOOL CQelApp::PostAlarmUpdate(LONG nAlarmId)
{
    // Only the id travels with the message, so the receiver has to look the alarm up itself.
    return PostToMainThread(CAlarmCentre::WM_MAIN_ALARM_UPDATE, static_cast<WPARAM>(nAlarmId), 0);
}

// Alarms do not go through UpdateKindObject: logging, saving and notifying happen here, and the
// lock is released by the last line. No return may be added between the lock and that line.
void CQelApp::DeleteAlarm(int nSourceId, LONG nAlarmId)
{
    LONG nRequesterId = 0;
    const SHORT nCode = Code(EObjectType::Alarm);
    if (!FindRequester(nSourceId, nRequesterId) || !Lock(*this, nRequesterId, nCode, nAlarmId, MODE_EDIT))
        return;
    // Written as soon as the lock is granted and before the alarm is looked up, so an id without
    // an alarm is logged too.
    LogSupervisorAction(nSourceId, nCode, nAlarmId, ACTION_ALARM_DELETED, CString());
    CLFObjectEdit<CAlarm> edit(CAlarm::GetObject(nAlarmId, false));
    if (edit.HasObject()) {
        // Save can refuse, so the change is made again before each attempt and the loop ends only
        // with a successful save.
        do {
            edit->SetDeleted(true);
            edit->PostUpdate();
        } while (!edit.Save(false));
        // Comes after the loop, so the main thread is told only about an alarm that has been
        // saved.
        PostAlarmUpdate(nAlarmId);
    }
    UnlockObject(nRequesterId, nCode, nAlarmId);
}

// Takes the same steps as DeleteAlarm under the same lock, but the alarm stays and only gets its
// acknowledged mark.
void CQelApp::AcknowledgeAlarm(int nSourceId, LONG nAlarmId)
{
    LONG nRequesterId = 0;
    const SHORT nCode = Code(EObjectType::Alarm);
    if (!FindRequester(nSourceId, nRequesterId) || !Lock(*this, nRequesterId, nCode, nAlarmId, MODE_EDIT))
        return;
    LogSupervisorAction(nSourceId, nCode, nAlarmId, ACTION_ALARM_ACKNOWLEDGED, CString());
    CLFObjectEdit<CAlarm> edit(CAlarm::GetObject(nAlarmId, false));
    if (edit.HasObject()) {
        do {
            edit->SetAcknowledged(true);
        } while (!edit.Save(false));
        edit->PostUpdate();
        PostAlarmUpdate(nAlarmId);
    }
    UnlockObject(nRequesterId, nCode, nAlarmId);
}

// This and the skill, web, inbound number, SLA and report deletions differ only in class and lock
// code. The two must name the same kind, or the lock would protect a different object. The result
// is dropped, so a refused deletion is silent.
void CQelApp::DeleteRoute(int nSourceId, LONG nId)
{
    DeleteById<CRoute>(*this, nSourceId, nId, Code(EObjectType::Route));
}

void CQelApp::DeleteSkill(int nSourceId, LONG nId)
{
    DeleteById<CSkill>(*this, nSourceId, nId, Code(EObjectType::Skill));
}

void CQelApp::DeleteWeb(int nSourceId, LONG nId)
{
    DeleteById<CWeb>(*this, nSourceId, nId, Code(EObjectType::Web));
}

void CQelApp::DeleteInboundNumber(int nSourceId, LONG nId)
{
    DeleteById<CInboundNumber>(*this, nSourceId, nId, Code(EObjectType::InboundNumber));
}

void CQelApp::DeleteSLA(int nSourceId, LONG nId)
{
    DeleteById<CSLA>(*this, nSourceId, nId, Code(EObjectType::SLA));
}

void CQelApp::DeleteReport(int nSourceId, LONG nId)
{
    DeleteById<CReport>(*this, nSourceId, nId, Code(EObjectType::Report));
}

void CQelApp::DeleteList(int nSourceId, LONG nId)
{
    std::shared_ptr<const CContactList> pList = CContactList::GetObject(nId, false);
    // A list that dials or mails keeps running on what it has: it is not deleted under it.
    if (pList && (pList->IsTelephonyActive() || pList->IsMailingActive()))
        return;
    // Built from the list that was just checked. An unknown id passes the check above as null and
    // is refused in DeleteThroughHandler.
    CLFObjectEdit<CContactList> edit(pList);
    DeleteThroughHandler(*this, nSourceId, edit, Code(EObjectType::ContactList), MODE_DELETE, 0);
}

void CQelApp::DeleteTask(int nSourceId, LONG nId)
{
    // Fetched through the common base only to learn the kind.
    std::shared_ptr<const CTask> pTask = CTasks::GetObject(nId, false);
    if (!pTask)
        return;
    // The working copy is made on the task's own kind, whose handler saves it.
    const SHORT nCode = Code(EObjectType::Task);
    // The lock code stays that of a task for all three kinds; only the class of the working copy
    // changes. A task of another kind matches no branch and is left alone.
    if (pTask->IsSurveyTask()) {
        // If the cast does not fit, the edit holds no object and the common steps refuse it.
        CLFObjectEdit<CSurveyTask> edit(std::dynamic_pointer_cast<const CSurveyTask>(pTask));
        DeleteThroughHandler(*this, nSourceId, edit, nCode, MODE_DELETE, 0);
    } else if (pTask->IsVBScriptTask()) {
        CLFObjectEdit<CVBScriptTask> edit(std::dynamic_pointer_cast<const CVBScriptTask>(pTask));
        DeleteThroughHandler(*this, nSourceId, edit, nCode, MODE_DELETE, 0);
    } else if (pTask->IsVxScriptTask()) {
        CLFObjectEdit<CVxScriptTask> edit(std::dynamic_pointer_cast<const CVxScriptTask>(pTask));
        DeleteThroughHandler(*this, nSourceId, edit, nCode, MODE_DELETE, 0);
    }
}

// Goes through the steps itself instead of using DeleteById because the console wants the reason
// of a refusal: SAVEERROR_NONE means deleted, and any other value goes back as the result.
int CQelApp::DeleteRestriction(int nSourceId, LONG nId)
{
    LONG nRequesterId = 0;
    if (!FindRequester(nSourceId, nRequesterId))
        return SAVEERROR_111;
    CAgent::Loop loop(false);
    while (loop.HasNext()) {
        std::shared_ptr<const CAgent> pAgent = loop.GetNext();
        // One agent with the profile is enough to refuse: while an agent still has profile 4,
        // deleting 4 returns SAVEERROR_105 before any lock is taken.
        if (pAgent && pAgent->GetRestrictionId() == nId)
            return SAVEERROR_105;
    }
    CLFObjectEdit<CRestriction> edit(CRestriction::GetObject(nId, false));
    if (!edit.HasObject())
        return SAVEERROR_105;
    int nResult = SAVEERROR_NONE;
    CString strHolder;
    // Here the reason of the refusal is kept: LockObject leaves it in nResult, which becomes the
    // answer.
    if (!LockObject(nRequesterId, Code(EObjectType::Restriction), nId, nResult, strHolder, MODE_EDIT))
        return nResult;
    edit->SetDeleted(true);
    // Set on the working copy before the update, so that the handler sees it together with the
    // deletion mark.
    edit->GetCati().SetSendChangesToManager(true);
    // Cleared because LockObject had access to it; from here on it should hold only what the
    // update reports.
    nResult = SAVEERROR_NONE;
    UpdateRestriction(nSourceId, edit.GetWorking(), nResult, false);
    return nResult;
}

void CQelApp::DeleteEmailBox(int nSourceId, LONG nId)
{
    CLFObjectEdit<CEmailBox> edit(CEmailBox::GetObject(nId, false));
    if (!edit.HasObject())
        return;
    // Read before the deletion, because the loop below needs the place that becomes free.
    const LONG nCheckOrder = edit->GetCheckOrder();
    // The boxes behind a box that stays are not moved up: only a deletion that was saved opens a gap.
    if (!DeleteThroughHandler(*this, nSourceId, edit, Code(EObjectType::EmailBox), MODE_EDIT,
                              KINDUPDATE_RECORD_UNDO | KINDUPDATE_TAKE_LOCK))
        return;
    // Closes the gap: with boxes at 1, 2, 3 and 4, deleting the one at 2 moves 3 to 2 and 4 to 3,
    // while 1 stays.
    for (const auto& pBox : EmailBoxSnapshot()) {
        // The deleted box is skipped by id in case the loop still returns it. Boxes at or before
        // the freed place keep their order.
        if (pBox->GetId() == nId || pBox->GetCheckOrder() <= nCheckOrder)
            continue;
        // Fetched again, since the snapshot may be older than the box; the new place is counted
        // from the current one.
        CLFObjectEdit<CEmailBox> later(CEmailBox::GetObject(pBox->GetId(), false));
        if (!later.HasObject())
            continue;
        later->SetCheckOrder(later->GetCheckOrder() - 1);
        int nSaveError = SAVEERROR_NONE;
        // The result is not checked: a box that fails to save keeps its place and the loop goes on
        // with the next.
        UpdateKindObject(nSourceId, later.GetWorking(), nSaveError, 0);
    }
}

namespace {

// The box with CheckOrder nWanted other than the box itself, or none.
std::shared_ptr<const CEmailBox> FindBoxAt(LONG nWanted, LONG nExceptId)
{
    // If several boxes share the wanted place, the first in loop order is taken.
    for (const auto& pBox : EmailBoxSnapshot())
        if (pBox->GetId() != nExceptId && pBox->GetCheckOrder() == nWanted)
            return pBox;
    return nullptr;
}

// Moves the box one place (nStep -1 earlier, +1 later), exchanging with the box in that place.
void MoveEmailBox(CQelApp& app, int nSourceId, LONG nId, LONG nStep)
{
    LONG nRequesterId = 0;
    const SHORT nCode = Code(EObjectType::EmailBox);
    std::shared_ptr<const CEmailBox> pBox = CEmailBox::GetObject(nId, false);
    // The box's own lock is held until the last line, across the exchange with the neighbour.
    if (!pBox || !FindRequester(nSourceId, nRequesterId) || !Lock(app, nRequesterId, nCode, nId, MODE_EDIT))
        return;
    const LONG nOrder = pBox->GetCheckOrder();
    const UINT nFlags = CQelApp::KINDUPDATE_TAKE_LOCK;
    // A box at 3 with step -1 looks for the box at 2; that one is saved at 3, then the box itself
    // at 2. Between the two saves both stand at 3.
    if (std::shared_ptr<const CEmailBox> pNeighbour = FindBoxAt(nOrder + nStep, nId)) {
        const LONG nNeighbourId = pNeighbour->GetId();
        // If the neighbour's lock is refused, neither box moves, so the two do not end up in one
        // place.
        if (Lock(app, nRequesterId, nCode, nNeighbourId, MODE_EDIT)) {
            SaveCheckOrder(app, nSourceId, nNeighbourId, nOrder, nFlags);
            app.UnlockObject(nRequesterId, nCode, nNeighbourId);
            SaveCheckOrder(app, nSourceId, nId, nOrder + nStep, nFlags);
        }
    } else if (nStep > 0 || nOrder >= 2) {
        // The wanted place is free, so only this box changes. An earlier move needs a place of at
        // least 2: from 2 it goes to 1, and a box at 1 stays, which keeps the order from falling
        // to 0. A later move has no such limit.
        SaveCheckOrder(app, nSourceId, nId, nOrder + nStep, nFlags);
    }
    app.UnlockObject(nRequesterId, nCode, nId);
}

}  // namespace

void CQelApp::MoveEmailBoxUp(int nSourceId, LONG nId)
{
    // Up means checked earlier, hence the lower number.
    MoveEmailBox(*this, nSourceId, nId, -1);
}

void CQelApp::MoveEmailBoxDown(int nSourceId, LONG nId)
{
    MoveEmailBox(*this, nSourceId, nId, +1);
}

void CQelApp::SwapEmailBoxes(int nSourceId, LONG nFirstId, LONG nSecondId)
{
    LONG nRequesterId = 0;
    const SHORT nCode = Code(EObjectType::EmailBox);
    std::shared_ptr<const CEmailBox> pFirst = CEmailBox::GetObject(nFirstId, false);
    std::shared_ptr<const CEmailBox> pSecond = CEmailBox::GetObject(nSecondId, false);
    if (!pFirst || !pSecond || !FindRequester(nSourceId, nRequesterId))
        return;
    // Both locks are taken before the first save, so a refusal on either leaves both boxes where
    // they were.
    if (!Lock(*this, nRequesterId, nCode, nFirstId, MODE_EDIT))
        return;
    if (!Lock(*this, nRequesterId, nCode, nSecondId, MODE_EDIT)) {
        // The first lock is already held and has to be given back, or the first box would stay
        // locked after a refused swap.
        UnlockObject(nRequesterId, nCode, nFirstId);
        return;
    }
    const UINT nFlags = KINDUPDATE_TAKE_LOCK;
    // With the first box at 2 and the second at 5, the first is saved at 5 and then the second at
    // 2.
    SaveCheckOrder(*this, nSourceId, nFirstId, pSecond->GetCheckOrder(), nFlags);
    UnlockObject(nRequesterId, nCode, nFirstId);
    // Relies on pFirst, fetched before the save above, still showing the old place; fetching the
    // box anew here would give the second box its own place back.
    SaveCheckOrder(*this, nSourceId, nSecondId, pFirst->GetCheckOrder(), nFlags);
    UnlockObject(nRequesterId, nCode, nSecondId);
}
