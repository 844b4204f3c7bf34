// The installation's master encryption key (the content of the master key file), which protects the data
// keys of encrypted contact-list fields and survey data. The application loads it at start-up; it is held
// in memory only and never logged.
#pragma once

#include "platform/cstring.h"

// A copy of the key text; empty until the application has loaded it.
CString GetMasterEncryptionKey();
void SetMasterEncryptionKey(const CString& strKey);
