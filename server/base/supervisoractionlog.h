// The record of supervisor actions, and the action sources the server itself acts through.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class ISupervisorActionLog {
public:
    // The actions on an object's configuration, and an agent's password changed from the agent's own
    // interviewer or face-to-face connection.
    enum : LONG { ACTION_PASSWORD_CHANGED = 3, ACTION_CREATED = 10, ACTION_CHANGED = 11, ACTION_DELETED = 12 };

    // A supervisor action (ACTION_CREATED, ... and others) with the values of the registered action source.
    virtual void LogSupervisorAction(int nSourceId, SHORT nObjectType, LONG nObjectId, LONG nAction,
                                     const CString& strText) = 0;
    // The same for an action without a registered source: the acting supervisor, the source's kind and
    // its identifying value are given.
    virtual void LogSupervisorAction(LONG nSupervisorId, int nSourceKind, LONG nSourceValue, SHORT nObjectType,
                                     LONG nObjectId, LONG nAction, const CString& strText) = 0;
    // The action sources of the built-in user -3 and of the server itself; -1 until they exist.
    virtual int GetLocalSupervisorSessionId() const = 0;
    virtual int GetServerActionSourceId() const = 0;

protected:
    ~ISupervisorActionLog() = default;
};
