/*
 * Keeps one process-wide key string under a mutex; it is empty until set, and readers get their
 * own CString.
 */
#include "model/core/masterkey.h"

#include <mutex>

namespace {

std::mutex g_masterKeyMutex;

CString& MasterKey()
{
    static CString s_strKey;
    return s_strKey;
}

}  // namespace

CString GetMasterEncryptionKey()
{
    std::lock_guard lock(g_masterKeyMutex);
    return MasterKey();
}

void SetMasterEncryptionKey(const CString& strKey)
{
    std::lock_guard lock(g_masterKeyMutex);
    MasterKey() = strKey;
}
