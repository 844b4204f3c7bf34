// A project: groups tasks and lists for reporting and routing. Kept in its own registry; all versions
// of a project share its run-time state.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CProjectState : public CQelObjectState {
public:
    using CQelObjectState::CQelObjectState;
};

class CProject : public CQelObject, public CLFObjectMapClass<CProject, CProject> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CProject, CProject>::GetName;

    CProject();
    CProject(const CProject& other) = default;
    ~CProject() override = default;

    // A stored project (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CProject>;
