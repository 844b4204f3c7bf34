// Texts of the string table that the message operations show, by their string ids.
#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

enum : UINT {
    IDS_MESSAGE_UNKNOWN_SENDER = 61341,      // "Unknown"
    IDS_MESSAGE_CHECK_LOG = 62581,           // "Check log file for errors !"
    IDS_MESSAGE_SERVER_SENDER = 62623,       // the display name of sender -2
    IDS_MESSAGE_FROM = 63372,                // "Message from %s:"
    IDS_MESSAGE_ORIGINAL = 63374,            // the quoted original under a reply or forward
    IDS_MESSAGE_HIDDEN_RECIPIENTS = 63747,   // count of recipients the reader may not see
    IDS_MESSAGE_UNKNOWN_RECIPIENTS = 63904,  // count of recipients that no longer exist
};

// The text of a string id above; empty for any other id.
CString LoadMessageString(UINT nId);
