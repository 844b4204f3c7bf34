/*
 * Implements the parts of the object registries that do not depend on the stored kind: the entry
 * store with its Id index, the gate for walks, and helpers for names and error reports. A writer
 * builds the new version first, then closes the gate, updates the ordered map, key set, Id index
 * or count as the change needs, and retires what it unlinked once the gate is open again. Readers
 * by Id bypass the gate, so the index must stay probeable in the middle of a change.
 */
#include "model/registry/lfobjectmap.h"

#include <cxxabi.h>

#include <bit>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "infra/threads/stackwalker.h"
#include "model/core/qxsharedapp.h"
#include "platform/msgloop.h"
#include "platform/textcase.h"

namespace lfobjectmap {

namespace {
std::mutex s_defaultObjectMutex;
}  // namespace

// The mutex is not recursive, so a thread that holds one guard must not construct a second.
CDefaultObjectGuard::CDefaultObjectGuard() { s_defaultObjectMutex.lock(); }
CDefaultObjectGuard::~CDefaultObjectGuard() { s_defaultObjectMutex.unlock(); }

CString KindName(const std::type_info& type)
{
    int nStatus = 0;
    char* pszDemangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &nStatus);
    // Falls back to the mangled name when demangling fails. svName views the demangled buffer, so
    // the buffer is freed only after strName holds its own copy.
    std::string_view svName = nStatus == 0 && pszDemangled != nullptr ? pszDemangled : type.name();
    // Drop namespaces and template arguments, then the class prefix letter.
    svName = svName.substr(0, svName.find('<'));
    // Searched after the template arguments are cut, so a "::" inside them is not found:
    // ns::CFoo<ns::CBar> becomes ns::CFoo, then CFoo, then Foo.
    size_t nColon = svName.rfind("::");
    if (nColon != std::string_view::npos)
        svName.remove_prefix(nColon + 2);
    if (!svName.empty())
        svName.remove_prefix(1);
    CString strName = CString::FromUtf8(svName);
    std::free(pszDemangled);
    return strName;
}

// Answers false while no application object exists. Add then skips its checks and overwrites a
// stored Id instead of refusing it.
bool IsCheckBuild()
{
    CQxSharedApp* pApp = GetSharedApp();
    return pApp != nullptr && pApp->IsCheckBuild();
}

// Does nothing without an application object. Only SharesState uses nOtherId, and the order of
// kind and Id in the arguments follows each message's own format.
void Report(EFinding nFinding, const std::type_info& type, LONG nId, LONG nOtherId)
{
    CQxSharedApp* pApp = GetSharedApp();
    if (pApp == nullptr)
        return;
    CString strKind = KindName(type);
    CString strText;
    switch (nFinding) {
    case EFinding::AlreadyInMap:
        strText.Format(u"Object (ID: %ld, ObjectType: %s) already in map!", nId, strKind);
        break;
    case EFinding::StateCreationExisting:
        strText.Format(u"Object (Type: %s, ID:%ld) requested state creation while it already exists!", strKind, nId);
        break;
    case EFinding::NoStateCreationMissing:
        strText.Format(u"Object (Type: %s, ID:%ld) requested no state creation while no state exists!", strKind, nId);
        break;
    case EFinding::EqualWithDifferentId:
        strText.Format(u"Object (Type: %s, ID:%ld) was already in our global object map with different ID!", strKind,
                       nId);
        break;
    case EFinding::SharesState:
        strText.Format(u"Object (Type: %s, ID:%ld) seems to share state with other object (Other ID: %ld)", strKind,
                       nId, nOtherId);
        break;
    case EFinding::ReplaceStateChange:
        strText.Format(u"Object (Type: %s, ID:%ld) replace failed because state change detected!", strKind, nId);
        break;
    case EFinding::OtherObjectInView:
        strText.Format(u"Object (ID: %ld, ObjectType: %s) Trying to add filter for other object!", nId, strKind);
        break;
    }
    pApp->LogSharedError(u"%s", strText);
}

int CReadGate::ThreadSlot()
{
    // Threads take slots in turn, so up to kSlots readers never share a counter's cache line.
    static std::atomic<int> s_nNext{0};
    // Fixed at a thread's first call. The 33rd thread gets 32 % 32 = 0 and shares slot 0 with the
    // first, which works because a slot holds a count, not a flag.
    thread_local const int t_nSlot = s_nNext.fetch_add(1, std::memory_order_relaxed) % kSlots;
    return t_nSlot;
}

// Entered with the caller already counted in nSlot, and returns with it counted again. A thread
// inside the gate must not enter it a second time: the writer would wait for the outer count while
// the thread waits here for the writer.
void CReadGate::WaitForChange(int nSlot)
{
    for (;;) {
        // Gives up the count while waiting, otherwise BeginChange would never see the slot reach
        // zero.
        LeaveRead(nSlot);
        for (int nSpin = 0; m_bChanging.load(std::memory_order_acquire); ++nSpin) {
            if (nSpin > 64)
                std::this_thread::yield();
        }
        m_slots[nSlot].m_nReaders.fetch_add(1, std::memory_order_seq_cst);
        // Checked again after counting in, since another change may have begun between the end of
        // the spin and the increment.
        if (!m_bChanging.load(std::memory_order_seq_cst))
            return;
    }
}

void CReadGate::BeginChange()
{
    // The flag is set before the counts are read, while a reader counts itself before it reads the
    // flag. With sequential consistency at least one side sees the other, so no reader slips in
    // unnoticed.
    m_bChanging.store(true, std::memory_order_seq_cst);
    // One pass is enough: a count that rises again after its slot was seen at zero belongs to a
    // reader that finds the flag set and backs out.
    for (CSlot& slot : m_slots) {
        for (int nSpin = 0; slot.m_nReaders.load(std::memory_order_seq_cst) != 0; ++nSpin) {
            if (nSpin > 64)
                std::this_thread::yield();
        }
    }
}

uint64_t NoCaseHash(const CString& str)
{
    // FNV-1a over the lower-cased units, the folding CompareNoCase16 compares by.
    uint64_t nHash = 14695981039346656037ull;
    for (int i = 0; i < str.GetLength(); ++i) {
        // Mixes in a whole UTF-16 unit per step, not a byte. Different names may collide, so
        // callers compare the names themselves afterwards.
        nHash ^= ToLower16(str.GetString()[i]);
        nHash *= 1099511628211ull;
    }
    return nHash;
}

bool IsSameNameNoCase(const CString& a, const CString& b)
{
    return a.GetLength() == b.GetLength() &&
           CompareNoCase16(std::u16string_view(a.GetString(), static_cast<size_t>(a.GetLength())),
                           std::u16string_view(b.GetString(), static_cast<size_t>(b.GetLength()))) == 0;
}

// Completes the caller's strMessage even when there is no application to log it. A null
// pWorkingText means no working copy, which is reported differently from an empty text.
void ReportEditFailure(CString& strMessage, const std::type_info& type, const CString* pWorkingText)
{
    strMessage.AppendFormat(u"\n\tClass: %s", KindName(type));
    strMessage.AppendFormat(u"\n\t(*this).ToString(): %s", pWorkingText ? *pWorkingText : CString(u"NOTHING (*this == NULL)"));
    StackWalker walker(StackWalker::OptionsAll);
    strMessage.AppendFormat(u"\n\tStack Trace:\n%s\n", walker.GetStackTrace(u"\t\t", 10, GetCurrentThreadId()));
    if (CQxSharedApp* pApp = GetSharedApp())
        pApp->LogSharedError(u"%s", strMessage);
}

// "Job" with 2 gives "Job (2)". MakeUniqueName passes the original name each time, so the next try
// is "Job (3)" and not "Job (2) (3)".
CString NumberedName(const CString& strName, LONG nCounter)
{
    CString strResult;
    strResult.Format(u"%s (%ld)", strName, nCounter);
    return strResult;
}

// ---- Id index -------------------------------------------------------------------------------------------

// Open addressing with linear probing over a power-of-two array of slots. Readers probe without a lock;
// the one writer fills a free slot (key first, then the entry), marks a removed entry's
// slot with a tombstone, and moves to a fresh array, which it publishes and whose predecessor it
// retires, when live slots and tombstones fill half of it. So every array a reader can hold has free
// slots and its probes end.
class CStore::CIdIndex {
public:
    CIdIndex() : m_pArray(new CArray(kMinSize)) {}
    // Frees the current array only. Replaced arrays belong to whoever calls TakeReplaced, and the
    // entries belong to the store.
    ~CIdIndex() { delete m_pArray.load(std::memory_order_relaxed); }
    CIdIndex(const CIdIndex&) = delete;
    CIdIndex& operator=(const CIdIndex&) = delete;

    const CEntry* Find(LONG nKey) const
    {
        // Loaded once, so the whole probe stays in one array even if a writer publishes another
        // meanwhile. The caller's read guard keeps that array alive.
        const CArray* pArray = m_pArray.load(std::memory_order_seq_cst);
        for (size_t i = pArray->Home(nKey);; i = (i + 1) & pArray->m_nMask) {
            const CSlot& slot = pArray->m_pSlots[i];
            // Seeing an entry also makes the key stored before it visible, so the key itself can
            // be read relaxed.
            const CEntry* pEntry = slot.m_pEntry.load(std::memory_order_seq_cst);
            if (pEntry == nullptr)
                return nullptr;
            // The entry's own key decides: the slot's key may already belong to a later entry.
            if (pEntry != Tombstone() && slot.m_nKey.load(std::memory_order_relaxed) == nKey && pEntry->GetKey() == nKey)
                return pEntry;
        }
    }
    // The key must be absent. A replaced array waits in TakeReplaced for the caller to retire it.
    void Insert(CEntry* pEntry)
    {
        CArray* pArray = m_pArray.load(std::memory_order_relaxed);
        // With 16 slots the ninth use triggers a rebuild: (8 + 1) * 2 = 18 > 16. Tombstones count
        // as used, because probes must step over them too.
        if ((pArray->m_nUsed + 1) * 2 > pArray->m_nMask + 1)
            pArray = Rebuild(pArray->m_nLive + 1);
        pArray->Put(pEntry);
    }
    void Erase(LONG nKey)
    {
        CArray* pArray = m_pArray.load(std::memory_order_relaxed);
        for (size_t i = pArray->Home(nKey);; i = (i + 1) & pArray->m_nMask) {
            CSlot& slot = pArray->m_pSlots[i];
            const CEntry* pEntry = slot.m_pEntry.load(std::memory_order_relaxed);
            if (pEntry == nullptr)
                return;
            if (pEntry != Tombstone() && pEntry->GetKey() == nKey) {
                // Emptying the slot instead would end probes early and hide entries placed further
                // along. m_nUsed stays as it is, since the slot is still not free.
                slot.m_pEntry.store(Tombstone(), std::memory_order_seq_cst);
                --pArray->m_nLive;
                return;
            }
        }
    }
    void Clear() { Publish(new CArray(kMinSize)); }
    std::vector<void*> TakeReplaced() { return std::move(m_vecReplaced); }
    static void FreeArray(void* p) { delete static_cast<CArray*>(p); }

private:
    static constexpr size_t kMinSize = 16;

    struct CSlot {
        std::atomic<LONG> m_nKey{0};
        std::atomic<const CEntry*> m_pEntry{nullptr};
    };
    struct CArray {
        // nSize must be a power of two: 16 gives mask 15 and shift 60, so Home keeps the top four
        // bits of the product.
        explicit CArray(size_t nSize)
            : m_nMask(nSize - 1), m_nShift(64 - std::countr_zero(nSize)), m_pSlots(new CSlot[nSize])
        {
        }
        // Fibonacci hashing: neighbouring Ids land far apart.
        size_t Home(LONG nKey) const
        {
            // Going through uint32_t keeps a negative Id from being sign-extended. In 16 slots the
            // Ids 1, 2 and 3 start at 9, 3 and 13.
            return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(nKey)) * 11400714819323198485ull) >>
                                       m_nShift);
        }
        void Put(const CEntry* pEntry)
        {
            for (size_t i = Home(pEntry->GetKey());; i = (i + 1) & m_nMask) {
                CSlot& slot = m_pSlots[i];
                const CEntry* pPresent = slot.m_pEntry.load(std::memory_order_relaxed);
                // The first tombstone can be reused without probing on, because the key is known
                // to be absent.
                if (pPresent == nullptr || pPresent == Tombstone()) {
                    m_nUsed += pPresent == nullptr ? 1 : 0;
                    ++m_nLive;
                    slot.m_nKey.store(pEntry->GetKey(), std::memory_order_relaxed);
                    slot.m_pEntry.store(pEntry, std::memory_order_seq_cst);
                    return;
                }
            }
        }
        const size_t m_nMask;
        const int m_nShift;
        std::unique_ptr<CSlot[]> m_pSlots;
        // The writer's counts, off the line that every reader reads.
        alignas(64) size_t m_nUsed = 0;  // live slots and tombstones
        size_t m_nLive = 0;
    };

    // Marks a slot whose entry was removed; compared, never read.
    static const CEntry* Tombstone() { return reinterpret_cast<const CEntry*>(&s_cTombstone); }
    static inline const char s_cTombstone = 0;
    CArray* Rebuild(size_t nLive)
    {
        // Leaves the new array at most a quarter full. Nine live entries give 36, rounded up to 64
        // slots; four live ones among many tombstones give 16 again, which just clears the
        // tombstones out.
        const size_t nSize = std::max(kMinSize, std::bit_ceil(nLive * 4));
        CArray* pOld = m_pArray.load(std::memory_order_relaxed);
        auto* pNew = new CArray(nSize);
        for (size_t i = 0; i <= pOld->m_nMask; ++i) {
            const CEntry* pEntry = pOld->m_pSlots[i].m_pEntry.load(std::memory_order_relaxed);
            if (pEntry != nullptr && pEntry != Tombstone())
                pNew->Put(pEntry);
        }
        // Published only after all live entries are copied, so readers see either the untouched
        // old array or a complete new one.
        Publish(pNew);
        return pNew;
    }
    void Publish(CArray* pNew) { m_vecReplaced.push_back(m_pArray.exchange(pNew, std::memory_order_seq_cst)); }

    std::atomic<CArray*> m_pArray;
    alignas(64) std::vector<void*> m_vecReplaced;
};

// ---- Store ----------------------------------------------------------------------------------------------

namespace {
// One set holds the keys of every kind: the kind goes into the top byte, which no address uses.
uint64_t KeyValue(EKey nKey, uint64_t nValue)
{
    // Token is 3, so address 0x7f0000001000 becomes 0x03007f0000001000. A hash may fill the top
    // byte and meet another kind's value, which only adds a candidate for the caller to reject.
    return nValue ^ (static_cast<uint64_t>(nKey) << 56);
}

// Has the untyped signature that Retire takes. Deleting an entry also deletes the version it
// holds.
void FreeEntries(void* p)
{
    auto* pEntries = static_cast<std::vector<CEntry*>*>(p);
    for (CEntry* pEntry : *pEntries)
        delete pEntry;
    delete pEntries;
}
}  // namespace

CStore::CStore() : m_pIds(std::make_unique<CIdIndex>()) {}

CStore::~CStore()
{
    for (void* pArray : m_pIds->TakeReplaced())
        CIdIndex::FreeArray(pArray);
    for (const auto& [nKey, pEntry] : m_mapEntries)
        delete pEntry;
}

const CEntry* CStore::Find(LONG nKey) const
{
    return m_pIds->Find(nKey);
}

void CStore::FindKey(EKey nKey, uint64_t nValue, std::vector<LONG>& vecEntryKeys) const
{
    const uint64_t nKeyValue = KeyValue(nKey, nValue);
    // INT32_MIN is the lowest entry key, so the search starts at the first pair with this value.
    // Results are appended without clearing, so several calls may leave duplicates and break the
    // ascending order.
    for (auto it = m_setKeys.lower_bound({nKeyValue, INT32_MIN}); it != m_setKeys.end() && it->first == nKeyValue; ++it)
        vecEntryKeys.push_back(it->second);
}

void CStore::AddKeys(LONG nEntryKey, const CKeys& keys)
{
    for (int i = 0; i < keys.m_nCount; ++i)
        m_setKeys.insert({KeyValue(keys.m_arr[i].first, keys.m_arr[i].second), nEntryKey});
}

// The keys must match those added. Callers compute them again from the stored version, so nothing
// that is indexed may change while a version is stored.
void CStore::RemoveKeys(LONG nEntryKey, const CKeys& keys)
{
    for (int i = 0; i < keys.m_nCount; ++i)
        m_setKeys.erase({KeyValue(keys.m_arr[i].first, keys.m_arr[i].second), nEntryKey});
}

// nKey must be absent. pVersion may be empty, as when Replace meets an unknown Id.
void CStore::Insert(LONG nKey, std::unique_ptr<CVersionBase> pVersion, const CKeys& keys)
{
    auto pEntry = std::make_unique<CEntry>(nKey);
    // Relaxed stores suffice because no reader can reach the entry until the index publishes it.
    // The address is read before release() gives the version up.
    pEntry->m_pObject.store(pVersion ? pVersion->GetObject() : nullptr, std::memory_order_relaxed);
    pEntry->m_pVersion.store(pVersion.release(), std::memory_order_relaxed);
    {
        CChangeSection change(m_walkGate);
        m_mapEntries.emplace(nKey, pEntry.get());
        AddKeys(nKey, keys);
        m_pIds->Insert(pEntry.release());
        m_nCount.fetch_add(1, std::memory_order_release);
    }
    RetireReplacedArrays();
}

// Outside the change: freeing may run destructors of other retired versions.
void CStore::RetireReplacedArrays()
{
    for (void* pArray : m_pIds->TakeReplaced())
        Retire(pArray, &CIdIndex::FreeArray);
}

void CStore::Swap(LONG nKey, std::unique_ptr<CVersionBase> pVersion, const CKeys& oldKeys, const CKeys& newKeys)
{
    // Throws std::out_of_range for an absent key, so callers look the entry up first.
    CEntry* pEntry = m_mapEntries.at(nKey);
    CVersionBase* pOld = nullptr;
    {
        CChangeSection change(m_walkGate);
        // Old keys go first: a key in both sets, such as an unchanged name, would otherwise be
        // lost.
        RemoveKeys(nKey, oldKeys);
        AddKeys(nKey, newKeys);
        pEntry->m_pObject.store(pVersion ? pVersion->GetObject() : nullptr, std::memory_order_seq_cst);
        pOld = pEntry->m_pVersion.exchange(pVersion.release(), std::memory_order_seq_cst);
    }
    // Readers by Id may still be using the old version, so it is not deleted here. It is null if
    // the entry held no version.
    Retire(pOld);
}

bool CStore::Remove(LONG nKey, const CKeys& keys)
{
    auto it = m_mapEntries.find(nKey);
    if (it == m_mapEntries.end())
        return false;
    // Taken before the erase below invalidates the iterator.
    CEntry* pEntry = it->second;
    {
        CChangeSection change(m_walkGate);
        m_mapEntries.erase(it);
        RemoveKeys(nKey, keys);
        m_pIds->Erase(nKey);
        m_nCount.fetch_sub(1, std::memory_order_release);
    }
    Retire(pEntry);
    return true;
}

void CStore::RemoveAll()
{
    // Collects the entries so that a single retirement frees them all, once readers by Id are done
    // with them.
    auto pEntries = std::make_unique<std::vector<CEntry*>>();
    {
        CChangeSection change(m_walkGate);
        pEntries->reserve(m_mapEntries.size());
        for (const auto& [nKey, pEntry] : m_mapEntries)
            pEntries->push_back(pEntry);
        m_mapEntries.clear();
        m_setKeys.clear();
        m_pIds->Clear();
        m_nCount.store(0, std::memory_order_release);
    }
    RetireReplacedArrays();
    if (!pEntries->empty())
        Retire(pEntries.release(), &FreeEntries);
}

}  // namespace lfobjectmap
