// The per-kind change notifications as one table: the object type of the rights check (-1 none), the
// telephony server's reload kind (-1 none), the loop over the agents, the supervisor line with the form of
// its arguments, whether the object must exist for anything to happen and whether its text is escaped.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// Filtered: logged-on supervisors that may view the object. Broadcast: every agent whose socket set holds
// a supervisor connection, unchecked. Own steps: the operation does not go through the table.
enum class ENotifyLoop { Filtered, Broadcast, OwnSteps };
// Text: originator, text. IdText: originator, object id, text. Queue: originator, queued calls, current
// maximum queue length, text. TextOnly: the text alone.
enum class ENotifyArguments { Text, IdText, Queue, TextOnly };

enum class EKindNotification {
    InboundGroup,
    OutboundGroup,
    CapiGroup,
    CodingGroup,
    InboundNumber,
    ContactList,
    Task,
    Skill,
    Route,
    Project,
    Restriction,
    Location,
    EmailBox,
    Web,
    CallResultTemplate,
    GeneralSetting,
    BlackList,
    SLA,
    PredefinedMessage,
    Report,
    Workspace,
    TimezoneMatchingSet,
    Count
};

struct CKindNotification {
    LPCTSTR pszOperation;
    SHORT nRightsType;
    LONG nReloadKind;
    ENotifyLoop nLoop;
    LPCTSTR pszLine;
    ENotifyArguments nArguments;
    bool bMustExist;
    bool bEscape;
    // The object's property-list text; false when the registry does not hold it.
    bool (*pfnText)(LONG nId, CString& strText);
};

const CKindNotification& GetKindNotification(EKindNotification nKind);
