/*
 * Keeps the rights table and answers from it. Each object kind has an entry with four kind flags,
 * a changed mark and a map of options; each option has two defaults and a set of object ids that
 * are exceptions. A question normalizes the kind, finds the kind's entry, then the option, and a
 * missing entry at either level means no right. HasObjectRight first resolves links, schedules and
 * contact list jobs to the objects they depend on. The setters create missing entries, and the
 * archive and XML methods carry the same table.
 */
#include "model/rights/restrictionobjectsettings.h"

#include <utility>

#include "infra/xml/xmlnode.h"
#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/jobs/speechjoblink.h"
#include "model/rights/objectsettingsserializer.h"
#include "model/rights/rightsxmlselection.h"
#include "platform/archive.h"
#include "platform/debug.h"

namespace {

constexpr SHORT Code(EObjectType nType)
{
    return static_cast<SHORT>(nType);
}

// Source and target must be different maps: the target is emptied first, so copying a map onto
// itself would lose its content. The assignment operators below return early for that reason.
template <class K, class V, class AV>
void CopyMap(CStdMap<K, K, V, AV>& target, const CStdMap<K, K, V, AV>& source)
{
    target.RemoveAll();
    for (const auto* pPair = source.PGetFirstAssoc(); pPair; pPair = source.PGetNextAssoc(pPair))
        target.SetAt(pPair->key, pPair->value);
}

// Same keys with equal values: the same count, and every key of the left found in the right.
template <class K, class V, class AV>
bool EqualMaps(const CStdMap<K, K, V, AV>& left, const CStdMap<K, K, V, AV>& right)
{
    // Keys are unique, so with equal counts it is enough to look from one side. For keys 5, 7
    // against 5, 9 the counts match, but 7 is not found and the maps differ. The order of the
    // entries does not matter.
    if (left.GetCount() != right.GetCount())
        return false;
    for (const auto* pPair = left.PGetFirstAssoc(); pPair; pPair = left.PGetNextAssoc(pPair)) {
        const auto* pOther = right.PLookup(pPair->key);
        if (!pOther || !(pPair->value == pOther->value))
            return false;
    }
    return true;
}

bool ReadByteFlag(CArchive& ar)
{
    BYTE by = 0;
    ar >> by;
    // Reads any byte other than 0 as true, while WriteByteFlag writes only 0 or 1.
    return by != 0;
}

void WriteByteFlag(CArchive& ar, bool bFlag)
{
    ar << static_cast<BYTE>(bFlag ? 1 : 0);
}

}  // namespace

// ---- OptionSettings and ObjectSettings ---------------------------------------------------------------------

CRestrictionObjectSettings::OptionSettings& CRestrictionObjectSettings::OptionSettings::operator=(
    const OptionSettings& other)
{
    // Needed for more than speed: CopyMap would empty the exceptions before reading them.
    if (this == &other)
        return *this;
    m_bAllowed = other.m_bAllowed;
    m_bAllowedWithOwnRestriction = other.m_bAllowedWithOwnRestriction;
    CopyMap(m_mapObjectExceptions, other.m_mapObjectExceptions);
    return *this;
}

bool CRestrictionObjectSettings::OptionSettings::operator==(const OptionSettings& other) const
{
    if (this == &other)
        return true;
    return m_bAllowed == other.m_bAllowed && m_bAllowedWithOwnRestriction == other.m_bAllowedWithOwnRestriction &&
           EqualMaps(m_mapObjectExceptions, other.m_mapObjectExceptions);
}

CRestrictionObjectSettings::ObjectSettings& CRestrictionObjectSettings::ObjectSettings::operator=(
    const ObjectSettings& other)
{
    if (this == &other)
        return *this;
    m_bAllowNew = other.m_bAllowNew;
    m_bAllowDelete = other.m_bAllowDelete;
    m_bAllowViewDefault = other.m_bAllowViewDefault;
    m_bAllowEditDefault = other.m_bAllowEditDefault;
    CopyMap(m_mapOptions, other.m_mapOptions);
    // The mark travels with the rights, so a copied kind stays defined or undefined as it was in
    // the source.
    m_bChanged = other.m_bChanged;
    return *this;
}

bool CRestrictionObjectSettings::ObjectSettings::operator==(const ObjectSettings& other) const
{
    if (this == &other)
        return true;
    // m_bChanged counts as well: two entries with the same rights but different marks are unequal,
    // so ResetChanged alone can make a table differ from an earlier copy.
    return m_bAllowNew == other.m_bAllowNew && m_bAllowDelete == other.m_bAllowDelete &&
           m_bAllowViewDefault == other.m_bAllowViewDefault && m_bAllowEditDefault == other.m_bAllowEditDefault &&
           m_bChanged == other.m_bChanged && EqualMaps(m_mapOptions, other.m_mapOptions);
}

// ---- The table ------------------------------------------------------------------------------------------

CRestrictionObjectSettings& CRestrictionObjectSettings::operator=(const CRestrictionObjectSettings& other)
{
    if (this != &other)
        CopyTable(other);
    return *this;
}

// Replaces the whole table; kinds that only this object had are gone afterwards. It does not check
// for self-copy, so a direct caller must not pass this object.
void CRestrictionObjectSettings::CopyTable(const CRestrictionObjectSettings& other)
{
    CopyMap(m_mapObjectSettings, other.m_mapObjectSettings);
}

bool CRestrictionObjectSettings::operator==(const CRestrictionObjectSettings& other) const
{
    return this == &other || EqualMaps(m_mapObjectSettings, other.m_mapObjectSettings);
}

// Looks up the kind exactly as given, so callers normalize it first. The pointer leads into the
// table and must not be kept across changes to it; null means the kind has no entry.
const CRestrictionObjectSettings::ObjectSettings* CRestrictionObjectSettings::FindObjectSettings(SHORT nType) const
{
    const auto* pPair = m_mapObjectSettings.PLookup(nType);
    return pPair ? &pPair->value : nullptr;
}

// The writable twin of FindObjectSettings. It never adds an entry, so the caller must handle null.
CRestrictionObjectSettings::ObjectSettings* CRestrictionObjectSettings::FindObjectSettingsForEdit(SHORT nType)
{
    auto* pPair = m_mapObjectSettings.PLookup(nType);
    return pPair ? &pPair->value : nullptr;
}

// Null covers both a kind without an entry and an entry without the option; callers treat the two
// alike, as no right.
const CRestrictionObjectSettings::OptionSettings* CRestrictionObjectSettings::FindOptionSettings(LONG nOption,
                                                                                               SHORT nType) const
{
    const ObjectSettings* pSettings = FindObjectSettings(nType);
    if (!pSettings)
        return nullptr;
    const auto* pPair = pSettings->m_mapOptions.PLookup(nOption);
    return pPair ? &pPair->value : nullptr;
}

// Changes the caller's variable and also returns it, so it can stand inside a call. Survey and
// script tasks share the entry of the tasks; other kinds pass unchanged. A caller that still needs
// the original kind must pass a copy.
SHORT CRestrictionObjectSettings::NormalizeObjectType(SHORT& nType)
{
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::SurveyTask:
    case EObjectType::VBScriptTask:
    case EObjectType::VxScriptTask:
        nType = Code(EObjectType::Task);
        break;
    case EObjectType::Job:
        ASSERT(!"jobs are judged through their job links");
        break;
    default:
        break;
    }
    return nType;
}

// The one way from an object to another it belongs to. With -1 as the related type, HasObjectRight
// uses it to get the kind code of a link's target in nRelatedId instead of an id.
bool CRestrictionObjectSettings::GetRelatedObjectId(SHORT nType, LONG nId, SHORT nRelatedType, LONG& nRelatedId)
{
    return CQxSharedApp::FindRelatedObjectId(nType, nId, nRelatedType, nRelatedId);
}

void CRestrictionObjectSettings::ResetChanged()
{
    // The cast is there to write the value during the walk. No key is added or removed, so the
    // walk stays valid.
    for (auto* pPair = m_mapObjectSettings.PGetFirstAssoc(); pPair; pPair = m_mapObjectSettings.PGetNextAssoc(pPair))
        const_cast<ObjectSettings&>(pPair->value).m_bChanged = false;
}

// Marks the kinds that have an entry; a kind without one is not created and still counts as
// unchanged.
void CRestrictionObjectSettings::SetAllChanged()
{
    for (auto* pPair = m_mapObjectSettings.PGetFirstAssoc(); pPair; pPair = m_mapObjectSettings.PGetNextAssoc(pPair))
        const_cast<ObjectSettings&>(pPair->value).m_bChanged = true;
}

// Reads the option's default only; exceptions for single objects play no part, and a missing
// option gives false.
bool CRestrictionObjectSettings::IsAllowedWithOwnRestriction(LONG nOption, SHORT nType) const
{
    const OptionSettings* pOption = FindOptionSettings(nOption, NormalizeObjectType(nType));
    return pOption && pOption->m_bAllowedWithOwnRestriction;
}

bool CRestrictionObjectSettings::IsAllowed(LONG nOption, SHORT nType) const
{
    const OptionSettings* pOption = FindOptionSettings(nOption, NormalizeObjectType(nType));
    return pOption && pOption->m_bAllowed;
}

// The member pointer selects which of the entry's flags is read, so the four getters below differ
// only in that argument. A kind without an entry gives false.
bool CRestrictionObjectSettings::GetKindFlag(SHORT nType, bool ObjectSettings::*pmFlag) const
{
    const ObjectSettings* pSettings = FindObjectSettings(NormalizeObjectType(nType));
    return pSettings && pSettings->*pmFlag;
}

bool CRestrictionObjectSettings::GetAllowNew(SHORT nType) const
{
    return GetKindFlag(nType, &ObjectSettings::m_bAllowNew);
}

bool CRestrictionObjectSettings::GetAllowDelete(SHORT nType) const
{
    return GetKindFlag(nType, &ObjectSettings::m_bAllowDelete);
}

bool CRestrictionObjectSettings::GetAllowViewDefault(SHORT nType) const
{
    return GetKindFlag(nType, &ObjectSettings::m_bAllowViewDefault);
}

bool CRestrictionObjectSettings::GetAllowEditDefault(SHORT nType) const
{
    return GetKindFlag(nType, &ObjectSettings::m_bAllowEditDefault);
}

bool CRestrictionObjectSettings::HasAnyRight(SHORT nType) const
{
    // The kind-level getters are virtual: a rights part's own rules apply. Editing the default object
    // alone is no right on the kind.
    if (GetAllowNew(nType) || GetAllowDelete(nType) || GetAllowViewDefault(nType))
        return true;
    // A single exception is enough here: with both defaults false and object 12 as an exception,
    // the result is true.
    bool bAllowedWithOwnRestriction = false, bAllowed = false;
    CList<LONG, LONG> listExceptions;
    GetOptionSettings(OPTION_VIEW, nType, bAllowedWithOwnRestriction, bAllowed, listExceptions);
    return (bAllowedWithOwnRestriction && bAllowed) || !listExceptions.IsEmpty();
}

void CRestrictionObjectSettings::RemoveAll()
{
    m_mapObjectSettings.RemoveAll();
}

// Creates the entry if needed and sets the four flags only. Options and m_bChanged keep their
// values, so marking the kind as changed is a separate call to SetChanged.
void CRestrictionObjectSettings::SetObjectSettings(SHORT nType, bool bAllowNew, bool bAllowDelete,
                                                   bool bAllowViewDefault, bool bAllowEditDefault)
{
    ObjectSettings& settings = GetOrAddObjectSettings(NormalizeObjectType(nType));
    settings.m_bAllowNew = bAllowNew;
    settings.m_bAllowDelete = bAllowDelete;
    settings.m_bAllowViewDefault = bAllowViewDefault;
    settings.m_bAllowEditDefault = bAllowEditDefault;
}

bool CRestrictionObjectSettings::IsAnyChanged(SHORT nType1, SHORT nType2, SHORT nType3, SHORT nType4, SHORT nType5,
                                              SHORT nType6) const
{
    // Negative types are passed over by IsChanged, so a caller with fewer than six kinds can fill
    // the rest with a negative value.
    for (SHORT nType : {nType1, nType2, nType3, nType4, nType5, nType6}) {
        if (IsChanged(nType))
            return true;
    }
    return false;
}

bool CRestrictionObjectSettings::IsChanged(SHORT nType) const
{
    // A negative type names no kind and must not reach the lookup.
    if (nType < 0)
        return false;
    const ObjectSettings* pSettings = FindObjectSettings(NormalizeObjectType(nType));
    return pSettings && pSettings->m_bChanged;
}

void CRestrictionObjectSettings::SetChanged(SHORT nType, bool bChanged)
{
    // Creates the entry if the kind has none, even when the mark is set to false.
    GetOrAddObjectSettings(NormalizeObjectType(nType)).m_bChanged = bChanged;
}

// The fallback for a rights part that has no answer of its own. It asserts and refuses, so a
// missing override shows up and grants nothing.
bool CRestrictionObjectSettings::HasRight(LONG nOption, SHORT nType, LONG nId) const
{
    (void)nOption;
    (void)nId;
    NormalizeObjectType(nType);
    ASSERT(!"HasRight asked of a rights part that does not answer it");
    return false;
}

bool CRestrictionObjectSettings::HasRightByOutboundGroup(LONG nOption, SHORT nType, LONG nId) const
{
    // Reports are judged under their own entry in this mode too, since they belong to no outbound
    // group.
    if (nType == Code(EObjectType::Report))
        return HasObjectRight(nOption, nType, nId);
    LONG nGroupId = -1;
    if (!GetRelatedObjectId(nType, nId, Code(EObjectType::OutboundGroup), nGroupId))
        return false;
    // The option is looked up on the group, not on the object's own kind. For a task 50 in group
    // 7, edit (2) is decided by the outbound groups' entry for option 2 and Id 7. An object
    // without a group was refused above.
    return HasObjectRight(nOption, Code(EObjectType::OutboundGroup), nGroupId);
}

// Expects a normalized kind and calls itself until it reaches a kind with an entry of its own. A
// schedule leads to its link and the link to its target; a contact list job takes the same way
// through its link.
bool CRestrictionObjectSettings::HasObjectRight(LONG nOption, SHORT nType, LONG nId) const
{
    const SHORT nJobLink = Code(EObjectType::JobLink);
    switch (static_cast<EObjectType>(nType)) {
    case EObjectType::SurveyTask:
    case EObjectType::VBScriptTask:
    case EObjectType::VxScriptTask:
    case EObjectType::Job:
        ASSERT(!"HasObjectRight: task kinds are asked as 7, jobs through their job links");
        break;
    case EObjectType::SpeechJobLink: {
        // Both link kinds live in the job-link registry. A speech link needs the view right on what it
        // works on and the asked right on its speech job.
        LONG nTargetType = -1;
        // Asking with -1 yields the kind of the target. It has to come first, because the id of
        // the target is then asked for by that kind.
        if (!GetRelatedObjectId(nJobLink, nId, -1, nTargetType))
            return false;
        SHORT nTarget = static_cast<SHORT>(nTargetType);
        LONG nTargetId = -1;
        if (GetRelatedObjectId(nJobLink, nId, nTarget, nTargetId) &&
            !HasObjectRight(OPTION_VIEW, NormalizeObjectType(nTarget), nTargetId))
            return false;
        // What cannot be resolved grants nothing: a missing or deleted object to judge by is no right.
        LONG nJobId = -1;
        // The registry is asked for the job under the general job kind, but the right is judged
        // below under the speech jobs' entry.
        if (!GetRelatedObjectId(nJobLink, nId, Code(EObjectType::Job), nJobId))
            return false;
        return HasObjectRight(nOption, Code(EObjectType::SpeechJob), nJobId);
    }
    case EObjectType::JobLink: {
        // A speech link must come in as SpeechJobLink. Here only the target would be judged, and
        // the right on its speech job would be left out.
        ASSERT(!CSpeechJobLink::Exists(nId));
        LONG nTargetType = -1, nTargetId = -1;
        if (!GetRelatedObjectId(nJobLink, nId, -1, nTargetType))
            return false;
        SHORT nTarget = static_cast<SHORT>(nTargetType);
        if (!GetRelatedObjectId(nJobLink, nId, nTarget, nTargetId))
            return false;
        // The registry lookup above uses the target's exact kind; the rights table needs the
        // normalized one. Editing a link whose target is a survey task therefore needs edit on
        // that task, read from the tasks' entry.
        return HasObjectRight(nOption, NormalizeObjectType(nTarget), nTargetId);
    }
    case EObjectType::JobSchedule: {
        LONG nLinkId = -1;
        // First of two steps: the schedule gives its link, and the call below judges that link by
        // its target.
        if (!GetRelatedObjectId(nType, nId, nJobLink, nLinkId))
            return false;
        return HasObjectRight(nOption, nJobLink, nLinkId);
    }
    case EObjectType::ContactListJobEmail:
    case EObjectType::ContactListJobUpdateData:
    case EObjectType::ContactListJobSwitchContactMode: {
        LONG nLinkId = -1;
        // The job is looked up under the general job kind, not under nType, to find the link it
        // hangs on.
        if (!GetRelatedObjectId(Code(EObjectType::Job), nId, nJobLink, nLinkId))
            return false;
        return HasObjectRight(nOption, nJobLink, nLinkId);
    }
    default:
        break;
    }
    // Reached by kinds with an entry of their own. Without the option there is no right; otherwise
    // Grants decides for this id.
    const OptionSettings* pOption = FindOptionSettings(nOption, nType);
    return pOption && pOption->Grants(nId);
}

// Lists the kinds that have an entry, in the order of the map, after emptying the list.
void CRestrictionObjectSettings::GetObjectTypes(CList<SHORT, SHORT>& listTypes) const
{
    listTypes.RemoveAll();
    for (const auto* pPair = m_mapObjectSettings.PGetFirstAssoc(); pPair; pPair = m_mapObjectSettings.PGetNextAssoc(pPair))
        listTypes.AddTail(pPair->key);
}

// Returns false and leaves all outputs untouched when the kind has no entry, so the caller must
// check the result before using them.
bool CRestrictionObjectSettings::GetObjectSettings(SHORT nType, bool& bAllowNew, bool& bAllowDelete,
                                                   bool& bAllowViewDefault, bool& bAllowEditDefault,
                                                   CList<LONG, LONG>& listOptions) const
{
    const ObjectSettings* pSettings = FindObjectSettings(NormalizeObjectType(nType));
    if (!pSettings)
        return false;
    bAllowNew = pSettings->m_bAllowNew;
    bAllowDelete = pSettings->m_bAllowDelete;
    bAllowViewDefault = pSettings->m_bAllowViewDefault;
    bAllowEditDefault = pSettings->m_bAllowEditDefault;
    const auto& options = pSettings->m_mapOptions;
    // Adds to the list without emptying it first, so a caller that reuses a list must clear it.
    for (const auto* pPair = options.PGetFirstAssoc(); pPair; pPair = options.PGetNextAssoc(pPair))
        listOptions.AddTail(pPair->key);
    return true;
}

void CRestrictionObjectSettings::GetOptionSettings(LONG nOption, SHORT nType, bool& bAllowedWithOwnRestriction,
                                                   bool& bAllowed, CList<LONG, LONG>& listExceptions) const
{
    // Outputs are reset before the lookup, so a missing option reads as not allowed and without
    // exceptions. HasAnyRight relies on this, as there is no return value.
    bAllowedWithOwnRestriction = false;
    bAllowed = false;
    listExceptions.RemoveAll();
    const OptionSettings* pOption = FindOptionSettings(nOption, NormalizeObjectType(nType));
    if (!pOption)
        return;
    bAllowedWithOwnRestriction = pOption->m_bAllowedWithOwnRestriction;
    bAllowed = pOption->m_bAllowed;
    // nType was already normalized by the lookup above. The callee only appends, which is why the
    // list had to be emptied first.
    GetObjectExceptions(nOption, nType, listExceptions);
}

// Creates the kind and the option where missing and replaces the option as a whole, old exceptions
// included. The kind's m_bChanged is not touched.
void CRestrictionObjectSettings::SetOptionSettings(LONG nOption, SHORT nType, bool bAllowedWithOwnRestriction,
                                                   bool bAllowed, const CList<LONG, LONG>& listExceptions)
{
    OptionSettings& option = GetOrAddObjectSettings(NormalizeObjectType(nType)).m_mapOptions[nOption];
    option.m_bAllowedWithOwnRestriction = bAllowedWithOwnRestriction;
    option.m_bAllowed = bAllowed;
    option.m_mapObjectExceptions.RemoveAll();
    // GetNext returns the current id and moves pos on, so the loop has no step of its own. An id
    // listed twice ends up as one exception, because the ids are map keys.
    for (POSITION pos = listExceptions.GetHeadPosition(); pos;)
        option.m_mapObjectExceptions.SetAt(listExceptions.GetNext(pos), true);
}

// Appends the ids to the list and leaves it as it is when the option is missing; emptying it is up
// to the caller.
void CRestrictionObjectSettings::GetObjectExceptions(LONG nOption, SHORT nType, CList<LONG, LONG>& listIds) const
{
    const OptionSettings* pOption = FindOptionSettings(nOption, NormalizeObjectType(nType));
    if (!pOption)
        return;
    const auto& exceptions = pOption->m_mapObjectExceptions;
    for (const auto* pPair = exceptions.PGetFirstAssoc(); pPair; pPair = exceptions.PGetNextAssoc(pPair))
        listIds.AddTail(pPair->key);
}

// The form is nested: a count of kinds, then per kind its code, four flags and a count of options,
// then per option its code, two flags and a count of exception ids. One kind with one option and
// two exceptions takes 4 + 10 + 10 + 8 = 32 bytes. m_bChanged is not part of it. Both halves must
// change together, as nothing in the data names a field.
void CRestrictionObjectSettings::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<uint32_t>(m_mapObjectSettings.GetCount());
        for (const auto* pPair = m_mapObjectSettings.PGetFirstAssoc(); pPair;
             pPair = m_mapObjectSettings.PGetNextAssoc(pPair)) {
            const ObjectSettings& settings = pPair->value;
            ar << static_cast<WORD>(pPair->key);
            WriteByteFlag(ar, settings.m_bAllowNew);
            WriteByteFlag(ar, settings.m_bAllowDelete);
            WriteByteFlag(ar, settings.m_bAllowViewDefault);
            WriteByteFlag(ar, settings.m_bAllowEditDefault);
            ar << static_cast<uint32_t>(settings.m_mapOptions.GetCount());
            for (const auto* pOption = settings.m_mapOptions.PGetFirstAssoc(); pOption;
                 pOption = settings.m_mapOptions.PGetNextAssoc(pOption)) {
                const OptionSettings& option = pOption->value;
                ar << static_cast<int32_t>(pOption->key);
                // m_bAllowed goes before m_bAllowedWithOwnRestriction, the reverse of the
                // parameter order in SetOptionSettings; the reading half follows the order here.
                WriteByteFlag(ar, option.m_bAllowed);
                WriteByteFlag(ar, option.m_bAllowedWithOwnRestriction);
                ar << static_cast<uint32_t>(option.m_mapObjectExceptions.GetCount());
                for (const auto* pId = option.m_mapObjectExceptions.PGetFirstAssoc(); pId;
                     pId = option.m_mapObjectExceptions.PGetNextAssoc(pId))
                    ar << static_cast<int32_t>(pId->key);
            }
        }
        return;
    }
    // Every count is followed by the data it counts, so a count larger than the archive ends in the
    // archive's end-of-file exception. The kinds are stored only once all are read: a broken archive
    // leaves the table as it was.
    std::vector<std::pair<SHORT, ObjectSettings>> arrRead;
    uint32_t nKinds = 0;
    ar >> nKinds;
    for (uint32_t nKind = 0; nKind < nKinds; ++nKind) {
        WORD wType = 0;
        ar >> wType;
        // A fresh entry for each kind, so no option of the kind read before can carry over; the
        // option below is fresh for the same reason.
        ObjectSettings settings;
        settings.m_bAllowNew = ReadByteFlag(ar);
        settings.m_bAllowDelete = ReadByteFlag(ar);
        settings.m_bAllowViewDefault = ReadByteFlag(ar);
        settings.m_bAllowEditDefault = ReadByteFlag(ar);
        uint32_t nOptions = 0;
        ar >> nOptions;
        for (uint32_t nOptionIndex = 0; nOptionIndex < nOptions; ++nOptionIndex) {
            int32_t nOption = 0;
            ar >> nOption;
            OptionSettings option;
            option.m_bAllowed = ReadByteFlag(ar);
            option.m_bAllowedWithOwnRestriction = ReadByteFlag(ar);
            uint32_t nExceptions = 0;
            ar >> nExceptions;
            for (uint32_t nException = 0; nException < nExceptions; ++nException) {
                int32_t nId = 0;
                ar >> nId;
                option.m_mapObjectExceptions.SetAt(nId, true);
            }
            settings.m_mapOptions.SetAt(nOption, option);
        }
        // The code travels as an unsigned WORD and is turned back into SHORT here, so a key of -1
        // is stored as 65535 and read as -1 again.
        arrRead.emplace_back(static_cast<SHORT>(wType), std::move(settings));
    }
    // Each kind read replaces its entry whole; options of the old entry are not merged in. If a
    // kind occurs twice, the later one stays.
    for (const auto& [nType, settings] : arrRead)
        m_mapObjectSettings.SetAt(nType, settings);
}

void CRestrictionObjectSettings::WriteXmlObjectSettings(const XmlChildArgs& args) const
{
    // Output goes to the shared list only, because the serializers are made here and the list has
    // to keep them alive.
    if (!args.pSharedList)
        return;
    ForEachSelected(m_mapObjectSettings, args.pIds, [&](SHORT nType, const ObjectSettings& settings) {
        // Each serializer gets its own copy of the settings, so later changes to the table do not
        // reach the XML being written.
        args.pSharedList->push_back(
            std::make_shared<CObjectSettingsSerializer>(nType, new ObjectSettings(settings)));
    });
}

void CRestrictionObjectSettings::ReadXmlObjectSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Without a node there is nothing to read, and the table stays as it is.
    if (!pNode)
        return;
    // Kinds the XML does not list keep their entries.
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Only elements describe kinds; text and other nodes between them are passed over.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        // A new serializer for each element, so that what one element leaves out is not filled
        // with values from the one before.
        CObjectSettingsSerializer serializer;
        serializer.LoadFromXml(pChild, nContext);
        // Replaces the kind's entry as a whole. If two elements name the same kind, the later one
        // stays.
        m_mapObjectSettings.SetAt(serializer.GetObjectType(), serializer.GetSettings());
    }
}
