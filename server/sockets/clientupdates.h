// The client programs the update folder offers to the clients that ask for their update.
#pragma once

#include "platform/cstring.h"

class IClientUpdates {
public:
    // The newest program in the folder (or its platform folder) whose first three version numbers are
    // the server's and whose maker is accepted; false, outputs unchanged, for none.
    virtual bool FindNewestCompatibleExecutable(const CString& strFolder, const CString& strPlatform, CString& strPath,
                                                CString& strVersion) = 0;

protected:
    ~IClientUpdates() = default;
};
