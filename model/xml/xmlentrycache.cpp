#include "model/xml/xmlentrycache.h"

#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "model/xml/xmlserializable.h"

namespace {

constexpr intptr_t NO_MEMBER = CXmlDeclaration::NO_MEMBER;

intptr_t OffsetOf(const void* pMember, const void* pObject)
{
    if (!pMember) return NO_MEMBER;
    return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(pMember) - reinterpret_cast<uintptr_t>(pObject));
}

void* AddressOf(intptr_t nOffset, const void* pObject)
{
    if (nOffset == NO_MEMBER) return nullptr;
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(pObject) + static_cast<uintptr_t>(nOffset));
}

// The declarations of one DefineXmlEntries call, compared as they come with those of the kept entries;
// from the first one that differs on, they are kept in full. The maps are the recorder's own, which
// the declaring helpers recognise.
struct CRecorder {
    const void* pObject = nullptr;
    XmlEntryMapPtr pAttributes = MakeXmlEntryMap();
    XmlEntryMapPtr pChildren = MakeXmlEntryMap();
    const std::vector<CXmlDeclaration>* pExpected = nullptr;
    size_t nCount = 0;
    bool bDiffers = false;
    std::vector<CXmlDeclaration> arrDeclarations;  // once they differ

    void Start(const void* p, const std::vector<CXmlDeclaration>* pKept)
    {
        pObject = p;
        pExpected = pKept;
        nCount = 0;
        bDiffers = !pKept;
        arrDeclarations.clear();
    }
    bool Matches() const { return !bDiffers && nCount == pExpected->size(); }
    void Add(const CXmlDeclaration& decl)
    {
        if (!bDiffers) {
            if (nCount < pExpected->size() && (*pExpected)[nCount] == decl) {
                ++nCount;
                return;
            }
            bDiffers = true;
            arrDeclarations.assign(pExpected->begin(), pExpected->begin() + static_cast<ptrdiff_t>(nCount));
        }
        arrDeclarations.push_back(decl);
        ++nCount;
    }
    // Takes the declaration when pMap is one of the recorder's maps.
    bool Take(const XmlEntryMapPtr& pMap, CXmlDeclaration& decl, const void* pMember, const void* pHasValue)
    {
        if (pMap == pAttributes)
            decl.nMap = 0;
        else if (pMap == pChildren)
            decl.nMap = 1;
        else
            return false;
        decl.nMember = OffsetOf(pMember, pObject);
        decl.nHasValue = OffsetOf(pHasValue, pObject);
        Add(decl);
        return true;
    }
};

thread_local CRecorder* t_pRecording = nullptr;

bool SameName(const char16_t* pszA, const char16_t* pszB)
{
    return pszA == pszB || std::u16string_view(pszA ? pszA : u"") == std::u16string_view(pszB ? pszB : u"");
}

}  // namespace

class CXmlClassEntries {
public:
    struct Patch {
        CXmlAttributeSerializationEntry* pEntry;
        intptr_t nMember;
        intptr_t nHasValue;
    };
    // Entries built for the declarations of one generation; two, for operations on two objects of a
    // class at once (a difference, a key comparison).
    struct Instance {
        XmlEntryMapPtr pAttributes;
        XmlEntryMapPtr pChildren;
        std::vector<Patch> arrPatches;
        int64_t nGeneration = -1;
        bool bInUse = false;  // by an entry set
    };

    std::vector<CXmlDeclaration> m_arrDeclarations;
    int64_t m_nGeneration = -1;  // none recorded yet
    Instance m_instances[2];
    bool m_bBuiltEachTime = false;  // kept entries cannot serve this class
    int64_t m_nHits = 0;
    int64_t m_nMisses = 0;

    Instance* FreeInstance()
    {
        for (Instance& instance : m_instances)
            if (!instance.bInUse) return &instance;
        return nullptr;
    }
};

namespace {

struct CThreadEntries {
    CRecorder recorder;
    std::unordered_map<std::type_index, std::unique_ptr<CXmlClassEntries>> mapClasses;
    // The classes met last, by the address of their type information (a class may have several such
    // addresses; the map above decides then).
    struct Recent {
        const std::type_info* pType = nullptr;
        CXmlClassEntries* pKept = nullptr;
    };
    Recent recent[4];
    size_t nNextRecent = 0;

    CXmlClassEntries& Lookup(const std::type_info& type)
    {
        for (const Recent& r : recent)
            if (r.pType == &type) return *r.pKept;
        std::unique_ptr<CXmlClassEntries>& pKept = mapClasses[std::type_index(type)];
        if (!pKept) pKept = std::make_unique<CXmlClassEntries>();
        recent[nNextRecent] = {&type, pKept.get()};
        nNextRecent = (nNextRecent + 1) % std::size(recent);
        return *pKept;
    }
};

thread_local CThreadEntries t_entries;

// Records the object's declarations against the kept ones; false when its DefineXmlEntries put entries
// into the maps itself.
bool Record(CRecorder& recorder, const CXmlSerializable& object, const CXmlClassEntries& kept)
{
    recorder.Start(&object, kept.m_nGeneration >= 0 ? &kept.m_arrDeclarations : nullptr);
    struct CRecording {
        explicit CRecording(CRecorder& r) { t_pRecording = &r; }
        ~CRecording() { t_pRecording = nullptr; }
    } recording(recorder);
    object.DefineXmlEntries(recorder.pAttributes, recorder.pChildren);
    if (recorder.pAttributes->empty() && recorder.pChildren->empty())
        return true;
    recorder.pAttributes->clear();
    recorder.pChildren->clear();
    return false;
}

// Builds the entries of an instance from this object and notes where their members lie relative to it.
void Build(CXmlClassEntries::Instance& instance, int64_t nGeneration, const CXmlSerializable& object)
{
    instance.pAttributes = MakeXmlEntryMap();
    instance.pChildren = MakeXmlEntryMap();
    object.DefineXmlEntries(instance.pAttributes, instance.pChildren);
    instance.arrPatches.clear();
    for (const XmlEntryMapPtr& pMap : {instance.pAttributes, instance.pChildren}) {
        for (const auto& [strName, pEntry] : *pMap) {
            auto pAttr = const_cast<CXmlAttributeSerializationEntry*>(pEntry->AsAttribute());
            if (pAttr && (pAttr->m_pMember || pAttr->m_pHasValue))
                instance.arrPatches.push_back(
                    {pAttr, OffsetOf(pAttr->m_pMember, &object), OffsetOf(pAttr->m_pHasValue, &object)});
        }
    }
    instance.nGeneration = nGeneration;
}

// Points an instance's entries at the members of this object.
void Patch(const CXmlClassEntries::Instance& instance, const CXmlSerializable& object)
{
    for (const CXmlClassEntries::Patch& patch : instance.arrPatches) {
        patch.pEntry->m_pMember = AddressOf(patch.nMember, &object);
        patch.pEntry->m_pHasValue = static_cast<bool*>(AddressOf(patch.nHasValue, &object));
    }
}

// A class that declares differently more than now and then is not worth keeping.
bool KeepsMissing(const CXmlClassEntries& kept) { return kept.m_nMisses > 8 && kept.m_nMisses * 4 > kept.m_nHits; }

}  // namespace

bool CXmlDeclaration::operator==(const CXmlDeclaration& other) const
{
    if (nKind != other.nKind || nMap != other.nMap || nType != other.nType || nFlags != other.nFlags ||
        nMember != other.nMember || nHasValue != other.nHasValue)
        return false;
    if (!SameName(pszName, other.pszName))
        return false;
    return pfnAttrWriter == other.pfnAttrWriter && pfnAttrReader == other.pfnAttrReader &&
           pfnAttrComparer == other.pfnAttrComparer && pfnChildWriter == other.pfnChildWriter &&
           pfnChildReader == other.pfnChildReader && pfnChildCollector == other.pfnChildCollector;
}

bool XmlRecordAttribute(const XmlEntryMapPtr& pMap, CXmlDeclaration::Kind nKind, const char16_t* pszName,
                        EXmlValueType nType, UINT nFlags, const void* pMember, const void* pHasValue)
{
    CRecorder* pRecorder = t_pRecording;
    if (!pRecorder) return false;
    // Mostly the same as last time: compared without making a declaration.
    if (!pRecorder->bDiffers && pRecorder->nCount < pRecorder->pExpected->size()) {
        const CXmlDeclaration& expected = (*pRecorder->pExpected)[pRecorder->nCount];
        if (expected.nKind == nKind && expected.nType == nType && expected.nFlags == nFlags &&
            expected.nMember == OffsetOf(pMember, pRecorder->pObject) &&
            expected.nHasValue == OffsetOf(pHasValue, pRecorder->pObject) &&
            pMap.get() == (expected.nMap == 0 ? pRecorder->pAttributes : pRecorder->pChildren).get() &&
            SameName(expected.pszName, pszName)) {
            ++pRecorder->nCount;
            return true;
        }
    }
    CXmlDeclaration decl;
    decl.pszName = pszName;
    decl.nKind = nKind;
    decl.nType = nType;
    decl.nFlags = nFlags;
    return pRecorder->Take(pMap, decl, pMember, pHasValue);
}

bool XmlRecordDeclaration(const XmlEntryMapPtr& pMap, CXmlDeclaration decl)
{
    CRecorder* pRecorder = t_pRecording;
    return pRecorder && pRecorder->Take(pMap, decl, nullptr, nullptr);
}

CXmlEntrySet::CXmlEntrySet(const CXmlSerializable& object, bool bAttributes, bool bChildren)
{
    if (!t_pRecording) {
        CThreadEntries& entries = t_entries;
        CXmlClassEntries& kept = entries.Lookup(typeid(object));
        CXmlClassEntries::Instance* pInstance = kept.m_bBuiltEachTime ? nullptr : kept.FreeInstance();
        if (pInstance) {
            if (!Record(entries.recorder, object, kept)) {
                kept.m_bBuiltEachTime = true;
            } else {
                if (entries.recorder.Matches()) {
                    ++kept.m_nHits;
                } else {
                    if (kept.m_nGeneration >= 0) ++kept.m_nMisses;
                    kept.m_arrDeclarations.swap(entries.recorder.arrDeclarations);
                    ++kept.m_nGeneration;
                }
                if (pInstance->nGeneration == kept.m_nGeneration)
                    Patch(*pInstance, object);
                else
                    Build(*pInstance, kept.m_nGeneration, object);
                kept.m_bBuiltEachTime = KeepsMissing(kept);
                pInstance->bInUse = true;
                m_pInUse = &pInstance->bInUse;
                m_pAttributes = pInstance->pAttributes.get();
                m_pChildren = pInstance->pChildren.get();
                return;
            }
        }
    }
    // Built for this object alone; a map not asked for is not made.
    XmlEntryMapPtr pAttributes = bAttributes ? MakeXmlEntryMap() : nullptr;
    XmlEntryMapPtr pChildren = bChildren ? MakeXmlEntryMap() : nullptr;
    object.DefineXmlEntries(pAttributes, pChildren);
    m_pOwnAttributes = std::move(pAttributes);
    m_pOwnChildren = std::move(pChildren);
    m_pAttributes = m_pOwnAttributes.get();
    m_pChildren = m_pOwnChildren.get();
}

CXmlEntrySet::~CXmlEntrySet()
{
    if (m_pInUse) *m_pInUse = false;
}
