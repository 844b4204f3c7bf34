// What undoing or redoing a recorded action asks of the application: the edit locks, the configuration
// database, and the announcements and follow-ups of the restored version. The application serves it
// (server/base/serverservices.h); without it no action runs.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/types.h"

// Forward declarations are enough, as both classes appear here solely inside shared pointers.
class CGeneralSetting;
class IQelDb;

// The exchange step calls these functions in a fixed order: lock, open the database, follow-ups
// and announcements, with agents unlocked before the follow-ups and other kinds after them.
class IActionExchangeHost {
public:
    // A false return refuses the lock. The strict lock rules also read nResult after a true
    // return, so it has to be set in both cases.
    virtual bool LockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId, int& nResult, CString& strText,
                            int nMode) = 0;
    virtual void UnlockObject(LONG nRequesterId, SHORT nLockCode, LONG nObjectId) = 0;
    // Takes no requester, unlike LockObject, and must be paired with UnlockObjectLocal.
    virtual bool LockObjectLocal(SHORT nLockCode, LONG nObjectId, int& nResult, CString* pText, int nMode) = 0;
    virtual void UnlockObjectLocal(SHORT nLockCode, LONG nObjectId) = 0;
    // A null result makes the step release its lock and fail.
    virtual std::shared_ptr<IQelDb> OpenConfigDb() = 0;

    virtual void AdjustRestrictionForNewObject(LONG nSupervisorId, SHORT nObjectType, LONG nObjectId) = 0;
    virtual void RefreshSupervisorsAfterDelete(LONG nSupervisorId, SHORT nObjectType, LONG nObjectId) = 0;
    virtual void ApplyGeneralSetting(LONG nSettingId, std::shared_ptr<const CGeneralSetting> pOld,
                                     std::shared_ptr<const CGeneralSetting> pNew) = 0;
    virtual void NotifyObjectChanged(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId, const CString& strText,
                                     bool bNotifySupervisors, bool bScheduleReload, bool bNotifyApi) = 0;
    virtual void SendObjectUpdateToSupervisors(LONG nOriginatorId, SHORT nObjectType, LONG nObjectId) = 0;
    virtual void SendRestrictionUpdateToSupervisors(LONG nOriginatorId, LONG nProfileId) = 0;
    virtual void SendGeneralSettingUpdateToSupervisors(LONG nOriginatorId, LONG nSettingId) = 0;
    virtual void SendBlackListUpdateToSupervisors(LONG nOriginatorId, LONG nEntryId) = 0;
    virtual void SendPredefinedMessageUpdateToSupervisors(LONG nOriginatorId, LONG nMessageId) = 0;

protected:
    // Protected and not virtual, so nobody can delete the host through this interface; its
    // lifetime belongs to whoever created the concrete object.
    ~IActionExchangeHost() = default;
};
