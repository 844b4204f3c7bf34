// The undo list of the application: actions recorded by the built-in user's edits, dropped when another
// actor changes their object, and executed by the Undo and Redo commands.
#include "server/update/qelaction.h"

#include <algorithm>

#include "model/agents/agent.h"
#include "model/core/qelobject.h"
#include "server/app/qelapp.h"

CQelAction::CQelAction(SHORT nKind, std::shared_ptr<CQelObject> pObject, ULONGLONG nValue)
    : m_nKind(nKind), m_pObject(std::move(pObject)), m_arrValues{nValue}
{
}

CQelAction::CQelAction(SHORT nKind, std::shared_ptr<CQelObject> pObject, const std::vector<ULONGLONG>* pValues)
    : m_nKind(nKind), m_pObject(std::move(pObject))
{
    // A null list leaves the action without values, and GetValue then returns 0 for any index.
    if (pValues)
        m_arrValues = *pValues;
}

CQelAction::~CQelAction() = default;

bool CQelAction::RefersTo(SHORT nKind, int nId) const
{
    return m_nKind == nKind && m_pObject && m_pObject->GetId() == nId;
}

// m_nActionPosition splits the list: entries below it can be undone, entries from it onwards can
// be redone. A null action is ignored and leaves the redo entries in place.
void CQelApp::AddAction(std::shared_ptr<CQelAction> pAction)
{
    if (!pAction)
        return;
    std::lock_guard<std::mutex> lock(m_csActions);
    // A new edit discards what could still be redone. With five actions and position 3, two are
    // cut off, the new one becomes the fourth, and the position moves to 4.
    m_arrActions.resize(static_cast<size_t>(m_nActionPosition));
    m_arrActions.push_back(std::move(pAction));
    // Drops the oldest entries from the front, so the newest MAX_UNDO_ACTIONS remain.
    if (m_arrActions.size() > MAX_UNDO_ACTIONS)
        m_arrActions.erase(m_arrActions.begin(), m_arrActions.end() - MAX_UNDO_ACTIONS);
    m_nActionPosition = static_cast<LONGLONG>(m_arrActions.size());
}

void CQelApp::ClearActions()
{
    // Has to be declared before the lock: locals are destroyed in reverse order, so the mutex is
    // released before the actions are.
    std::vector<std::shared_ptr<CQelAction>> arrGone;  // freed outside the lock
    std::lock_guard<std::mutex> lock(m_csActions);
    arrGone.swap(m_arrActions);
    m_nActionPosition = 0;
}

void CQelApp::RemoveActions(SHORT nKind, int nId)
{
    std::lock_guard<std::mutex> lock(m_csActions);
    // Runs backwards so that an erase does not shift entries still to be visited. The test comes
    // before the decrement, which keeps the unsigned index valid for an empty list too.
    for (size_t i = m_arrActions.size(); i-- > 0;) {
        if (!m_arrActions[i]->RefersTo(nKind, nId))
            continue;
        m_arrActions.erase(m_arrActions.begin() + static_cast<std::ptrdiff_t>(i));
        // Only entries below the position move it. At position 3, erasing index 1 gives 2, while
        // erasing index 4 leaves 3.
        if (static_cast<LONGLONG>(i) < m_nActionPosition)
            --m_nActionPosition;
    }
}

bool CQelApp::CanUndo()
{
    std::lock_guard<std::mutex> lock(m_csActions);
    return m_nActionPosition > 0;
}

bool CQelApp::CanRedo()
{
    std::lock_guard<std::mutex> lock(m_csActions);
    return m_nActionPosition < static_cast<LONGLONG>(m_arrActions.size());
}

size_t CQelApp::GetActionCount()
{
    std::lock_guard<std::mutex> lock(m_csActions);
    return m_arrActions.size();
}

LONGLONG CQelApp::GetActionPosition()
{
    std::lock_guard<std::mutex> lock(m_csActions);
    return m_nActionPosition;
}

bool CQelApp::OnEditUndo()
{
    return ExecuteAction(true);
}

bool CQelApp::OnEditRedo()
{
    return ExecuteAction(false);
}

bool CQelApp::ExecuteAction(bool bUndo)
{
    std::shared_ptr<CQelAction> pAction;
    {
        std::lock_guard<std::mutex> lock(m_csActions);
        // Undo takes the entry just below the position, redo the one at it. Undo at position 0
        // gives -1, which the range check below turns into false.
        const LONGLONG nIndex = bUndo ? m_nActionPosition - 1 : m_nActionPosition;
        if (nIndex < 0 || nIndex >= static_cast<LONGLONG>(m_arrActions.size()))
            return false;
        pAction = m_arrActions[static_cast<size_t>(nIndex)];
    }
    // Run without the lock: the exchange saves and notifies, and a foreign update may drop this very
    // action meanwhile, which the reference held here survives.
    if (!pAction->Execute())
        return false;
    std::lock_guard<std::mutex> lock(m_csActions);
    // Looked up by pointer, since entries may have been added or removed while the action ran and
    // the old index may now belong to another one.
    const auto it = std::find(m_arrActions.begin(), m_arrActions.end(), pAction);
    if (it == m_arrActions.end())
        return true;  // dropped meanwhile: the position already counts it out
    const LONGLONG nIndex = it - m_arrActions.begin();
    // After undoing index 2 the position is 2, so the same action is next for redo; after redoing
    // it the position is 3.
    m_nActionPosition = bUndo ? nIndex : nIndex + 1;
    return true;
}

void CQelApp::RecordAgentUndoAction(LONG nSupervisorId, bool bNew, const CQelObject& agent)
{
    const auto* pAgent = dynamic_cast<const CAgent*>(&agent);
    if (!pAgent || pAgent->GetId() <= 0)
        return;
    // An edit by anyone else makes the recorded versions of this agent outdated; executing one
    // would overwrite that edit.
    if (nSupervisorId != CAgent::BUILTIN_USER_ID) {
        RemoveActions(ACTIONTYPE_AGENT, pAgent->GetId());
        return;
    }
    if (!bNew)
        return;
    // Executing the action restores the version it holds, so undoing a creation needs a copy that
    // is marked as deleted. The copy also keeps the live agent unchanged.
    auto pDeleted = std::make_shared<CAgent>(*pAgent);
    pDeleted->SetDeleted(true);
    AddAction(std::make_shared<CQelAction>(ACTIONTYPE_AGENT, pDeleted,
                                           static_cast<ULONGLONG>(static_cast<LONGLONG>(pAgent->GetId()))));
}
