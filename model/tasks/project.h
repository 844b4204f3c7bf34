// The server's project: the shared project part joined to its own registry; all versions of a project
// share its run-time state.
#pragma once

#include <memory>

#include "model/core/timedblock.h"
#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "model/tasks/projectbase.h"
#include "platform/cstring.h"

// The project's temporary block of broadcast dialling, shared by every version of the project. Set where
// the telephony link hands over dial results and read by the housekeeping thread, without a lock.
class CProjectState : public CQelObjectState {
public:
    explicit CProjectState(LONG nProjectId) : CQelObjectState(nProjectId) {}

    // Two states are never compared: a debug assertion, and false.
    bool IsEqual(const CXmlSerializable* pOther) const override;

    // An expired block ends here.
    bool IsBlocked() { return m_block.IsBlocked(); }
    // Only when no block runs: a running block is neither extended nor shortened.
    void Block(DWORD dwMilliseconds) { m_block.Block(dwMilliseconds); }

private:
    CTimedBlock m_block;
};

class CProject : public CProjectBase, public CLFObjectMapClass<CProject, CProject> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CProject, CProject>::GetName;

    CProject() = default;
    CProject(const CProject& other) = default;
    CProject& operator=(const CProject& other) = default;
    ~CProject() override = default;

    // A stored project (Id above 0) gets its run-time state with the token.
    void Lock() override;

    // Takes the other project's settings: telephony values, task and callback options (a copy); not the
    // common object values, the parameters or the next routes.
    void CopySettingsFrom(const CProject& other);

    // Whether the task (in the task registry) may serve the project: every field of the task names a
    // parameter of this project (exactly); the default project (Id 0, named by text 62809 in the lines)
    // serves only tasks without fields. False, and no line, for a task the registry does not hold.
    bool CheckTaskCompatibility(LONG nTaskId, CString& strMessage) const override;

    // The temporary block of broadcast dialling, in the run-time state; without it false or nothing.
    bool IsTemporarilyBlocked() const;
    void BlockTemporarily(DWORD dwMilliseconds) const;
    // A version reloaded from the database takes the state of the one it replaces.
    void SetState(std::shared_ptr<CQelObjectState> pState);
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CProject>;
extern template class CLFObjectMapAccess<CProject>;
extern template class CLFObjectLoop<CProject>;
extern template class CLFObjectEdit<CProject>;
extern template class CLFObjectMapClassBase<CProject, CProject>;
extern template class CLFObjectMapClass<CProject, CProject>;
