// CDelayedMessage: one reload command to the telephony server that is sent later instead of at once, so
// that a burst of object changes gives one command per object. The application's queue owns the records,
// in due-time order; the one-second tick sends the due ones and deletes them.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

class CDelayedMessage : public CObject {
public:
    // The kind whose command goes through the telephony link's pending-start register.
    static constexpr LONG KIND_PREDICTIVE_LIST_START = 15;
    static constexpr LONG KIND_LAST = 16;

    CDelayedMessage() { m_odtDue.SetStatus(COleDateTime::null); }

    void SetKind(LONG nKind) { m_nKind = nKind; }
    void SetObjectId(LONG nObjectId) { m_nObjectId = nObjectId; }
    // UTC.
    void SetDueTime(const COleDateTime& odtDue) { m_odtDue = odtDue; }
    LONG GetKind() const { return m_nKind; }
    LONG GetObjectId() const { return m_nObjectId; }
    const COleDateTime& GetDueTime() const { return m_odtDue; }

    // The command of the kind with the object id ("RELAGE %d\r", ...); false (and nothing) for a kind
    // outside 0 to 16, a caller's error.
    bool FormatCommand(CString& strCommand) const;

private:
    LONG m_nKind = 0;
    LONG m_nObjectId = 0;
    COleDateTime m_odtDue;
};
