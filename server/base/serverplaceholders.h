// The server's own address in texts handed to peers (update locations above all): "%QelHostname%",
// "%QelIP%", "%QelPort%" and "%QelSecurePort%", in any letter case, become this machine's host name, its
// first IPv4 address and the listening ports of the peer's kind.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// Peer kinds and the port settings they name.
enum EServerPlaceholderKind : SHORT {
    PLACEHOLDER_SELF_UPDATE = 0,
    PLACEHOLDER_SUPERVISOR = 1,
    PLACEHOLDER_CATI = 2,
    PLACEHOLDER_WEB = 3,
    PLACEHOLDER_AGENT_MONITORING = 4,
    PLACEHOLDER_EXPORT_SERVICE = 5,
    PLACEHOLDER_CAPI = 6,
    PLACEHOLDER_REPORTING_SERVICE = 7,
    PLACEHOLDER_RECORDING_MANAGEMENT = 9,
};

// A placeholder whose value cannot be had (no address, a port of 0 or none for the kind) stays as it is.
void ExpandServerPlaceholders(CString& strText, SHORT nKind);

// The port settings of a kind: first and second; 0 when the kind has none.
void GetServerPlaceholderPortSettings(SHORT nKind, int& nFirst, int& nSecond);
