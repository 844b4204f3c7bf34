// The data folder the server runs in, for the list helper process, which must find the same profile,
// working directory and master key file. The application serves it (server/base/serverservices.h).
#pragma once

#include "platform/cstring.h"

class IDataFolderSource {
public:
    // Empty when the process was started without one.
    virtual const CString& GetDataFolder() const = 0;

protected:
    ~IDataFolderSource() = default;
};
