// Tasks: survey, VBScript and VxScript tasks. Every task kind lives in the one task registry (tag
// CTasks), and each kind also has a filtered view of it; a plain CTask has no class side of its own. All
// versions of a task share its run-time state.
#pragma once

#include <memory>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/notifier.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

// Windows of the GUI register for the changes of tasks through the notifier base.
class CTask : public CQelObject, public CNotifier<CTask> {
public:
    CTask();
    CTask(const CTask& other) = default;
    ~CTask() override = default;

    // A stored task (Id above 0) gets its run-time state with the token.
    void Lock() override;
    CString ToPropertyList() const override;

    // A copy of the version as its own task kind; empty (a fault) for a task of no known kind.
    static std::shared_ptr<CTask> CreateCopy(std::shared_ptr<const CTask> pTask);

    // The task's finish-lists-first flag (linked lists): its contact lists are worked one after the other.
    // Outbound groups that follow the task's list settings take it over.
    bool GetLinkedListsFlag() const { return m_bListsFinishFirst; }
    void SetLinkedListsFlag(bool bListsFinishFirst) { m_bListsFinishFirst = bListsFinishFirst; }

protected:
    explicit CTask(EObjectType nObjectType);

private:
    bool m_bListsFinishFirst = false;
};

// The task registry's tag: its class-level functions reach the global task registry.
class CTasks : public CLFFilterBaseObjectMapClass<CTask, CTasks> {};

// Tasks are edited through the task registry, and their working copies keep the task's own kind.
template <>
struct CLFObjectEditTraits<CTask> {
    using Access = CTasks;
    static std::shared_ptr<CTask> Copy(const std::shared_ptr<const CTask>& pVersion)
    {
        return CTask::CreateCopy(pVersion);
    }
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CTask>;
