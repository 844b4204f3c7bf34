// The record of supervisor actions, and the action sources the server itself acts through.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class ISupervisorActionLog {
public:
    // A supervisor action (10 created, 11 changed, 12 deleted, ...) with the values of the registered
    // action source.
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
