// The resource checksums of a task state and the process-wide cache of resource files.
#include <memory>
#include <mutex>
#include <utility>

#include "model/core/cacheholder.h"
#include "model/settings/settings.h"
#include "model/tasks/taskstate.h"
#include "platform/debug.h"
#include "platform/file.h"

namespace {

// Replaced whole when the capacity changes; a user keeps the cache it found alive until it is done.
struct CResourceCacheSlot {
    // Guards the pointer only. Work on the cache itself is done after the lock is released,
    // through the shared_ptr each user took.
    std::mutex cs;
    std::shared_ptr<CTaskState::CResourceCache> pCache;
};

CResourceCacheSlot& ResourceCacheSlot()
{
    // Created on the first call, which the language makes thread-safe, so the slot is ready
    // however early a caller comes.
    static CResourceCacheSlot s_slot;
    return s_slot;
}

void StoreResourceCache(std::shared_ptr<CTaskState::CResourceCache> pCache)
{
    CResourceCacheSlot& slot = ResourceCacheSlot();
    std::unique_lock lock(slot.cs);
    // After the swap the parameter holds the old cache, which therefore lives past the unlock;
    // destroying it does not hold up threads asking for the current one.
    std::swap(slot.pCache, pCache);
    lock.unlock();
    // The old cache goes here, outside the lock, unless a user still holds it.
}

bool IsResourceOfTask(const CTaskState::ResourceIdentifier& key, ULONGLONG nTaskId)
{
    // The id travels through RemoveIf as a ULONGLONG; the cast back to LONG restores the value,
    // negative ones included.
    return key.nTaskId == static_cast<LONG>(nTaskId);
}

}  // namespace

bool CTaskState::GetResourceChecksums(std::map<LONG, DWORD>& mapChecksums)
{
    // Cleared before the lock is tried, so a failure leaves an empty map and not the caller's old
    // entries.
    mapChecksums.clear();
    // The guard logs a lock that cannot be had in time.
    CReadLockGuard guard(m_resourcesLock, true, GetObjectLockTimeout());
    if (!guard.IsLocked())
        return false;
    mapChecksums = m_mapResourceChecksums;
    return true;
}

bool CTaskState::GetResourceChecksums(CString& strChecksums)
{
    strChecksums.Empty();
    std::map<LONG, DWORD> mapChecksums;
    if (!GetResourceChecksums(mapChecksums)) {
        ASSERT(!"CTaskState::GetResourceChecksums: the resource checksums could not be read");
        return false;
    }
    // The map is ordered by id, so equal checksums give equal text: 3 with 10 and 7 with 25 become
    // "3:10;7:25;".
    for (const auto& [nResourceId, dwChecksum] : mapChecksums)
        strChecksums.AppendFormat(u"%ld:%u;", nResourceId, dwChecksum);
    return true;
}

// False means either that the lock was not had or that the resource is unknown, and the caller's
// value is then left alone. With a null pdwChecksum the call only tells whether a checksum exists.
bool CTaskState::GetResourceChecksum(LONG nResourceId, DWORD* pdwChecksum)
{
    CReadLockGuard guard(m_resourcesLock, true, GetObjectLockTimeout());
    if (!guard.IsLocked())
        return false;
    const auto it = m_mapResourceChecksums.find(nResourceId);
    if (it == m_mapResourceChecksums.end())
        return false;
    if (pdwChecksum)
        *pdwChecksum = it->second;
    return true;
}

// Tries the shared cache first and falls back to ReadResource when there is no cache or no entry;
// a miss is not added to the cache here. For a cached resource a null pFile just answers true.
bool CTaskState::WriteResource(LONG nResourceId, CFile* pFile)
{
    const ResourceIdentifier key{GetParentId(), nResourceId};
    if (const std::shared_ptr<CResourceCache> pCache = GetResourceCache()) {
        ResourceFile* pEntry = nullptr;
        if (pCache->Get(key, pEntry)) {
            // The entry stays pinned only while its bytes are copied.
            if (pFile) {
                // An empty resource has no bytes to write, but its file name is still set below.
                if (!pEntry->arrBytes.empty())
                    pFile->Write(pEntry->arrBytes.data(), static_cast<UINT>(pEntry->arrBytes.size()));
                pFile->SetFilePath(pEntry->strFileName);
            }
            // Every successful Get needs this Release; a return added between the two would leave
            // the entry pinned.
            pCache->Release(key, pEntry);
            return true;
        }
    }
    return ReadResource(nResourceId, pFile);
}

bool CTaskState::ResourceHook()
{
    ASSERT(!"CTaskState::ResourceHook: no kind provides it");
    return false;
}

bool CTaskState::ReadResource(LONG /*nResourceId*/, CFile* /*pFile*/)
{
    ASSERT(!"CTaskState::ReadResource: the kind reads its resources");
    return false;
}

void CTaskState::RemoveCachedResources()
{
    if (const std::shared_ptr<CResourceCache> pCache = GetResourceCache())
        pCache->RemoveIf(&IsResourceOfTask, static_cast<ULONGLONG>(GetParentId()));
}

std::shared_ptr<CTaskState::CResourceCache> CTaskState::GetResourceCache()
{
    CResourceCacheSlot& slot = ResourceCacheSlot();
    std::lock_guard lock(slot.cs);
    return slot.pCache;
}

void CTaskState::CreateResourceCache()
{
    // The old cache goes first, so a configured size below 1 leaves none at all and WriteResource
    // then reads each resource through ReadResource.
    DestroyResourceCache();
    const LONG nCapacity = CSettings::GetResourceCacheSize();
    if (nCapacity < 1)
        return;
    StoreResourceCache(std::make_shared<CResourceCache>(static_cast<UINT>(nCapacity), 0.9, true));
}

void CTaskState::DestroyResourceCache()
{
    StoreResourceCache(nullptr);
}
