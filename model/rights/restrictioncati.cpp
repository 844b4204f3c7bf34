/*
 * Gives the interviewer part its default rights, deep copy, comparison and XML form, and answers
 * what its holder may do. Copying runs through CopyValuesFrom and comparing through IsEqualTo,
 * while DefineXmlEntries names the fields and callbacks for the XML framework. A new field must be
 * added in all three, or it is lost in copies, comparisons or the XML. Flags and lists are held
 * here; the rights on pauses are in the table of the base CRestrictionObjectSettings, which each
 * of these paths has to bring in explicitly.
 */
#include "model/rights/restrictioncati.h"

#include <algorithm>

#include "infra/xml/xmlnode.h"
#include "model/core/naturalorder.h"
#include "model/core/objecttype.h"
#include "model/rights/rightsobjects.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"

namespace {

// The one kind of object this part's table gives rights on, narrowed to the SHORT in which the
// table calls take a kind.
constexpr SHORT kPause = static_cast<SHORT>(EObjectType::Pause);

// Compares without regard to order: {3, 5} matches {5, 3}. The size test comes first because the
// search runs only from left to right, so {3} would otherwise match {3, 5}.
bool SameIdSet(const std::vector<LONG>& arrLeft, const std::vector<LONG>& arrRight)
{
    if (arrLeft.size() != arrRight.size())
        return false;
    return std::all_of(arrLeft.begin(), arrLeft.end(), [&](LONG nId) {
        return std::find(arrRight.begin(), arrRight.end(), nId) != arrRight.end();
    });
}

}  // namespace

CRestrictionCati::CRestrictionCati()
{
    // The flags and ids get their defaults from the initialisers in the class; only the table has
    // to be filled by a call.
    SetDefaultObjectSettings();
}

// The table base is built empty-handed here and gets its contents from CopyTable at the end of
// CopyValuesFrom, so SetDefaultObjectSettings is not needed.
CRestrictionCati::CRestrictionCati(const CRestrictionCati& other)
    : CXmlSerializable(other), CRestrictionObjectSettings()
{
    CopyValuesFrom(other);
}

CRestrictionCati& CRestrictionCati::operator=(const CRestrictionCati& other)
{
    if (this != &other)
        CopyValuesFrom(other);
    return *this;
}

void CRestrictionCati::CopyValuesFrom(const CRestrictionCati& other)
{
    // Needed for direct calls too: clearing the destinations below would otherwise empty the
    // source before it is read.
    if (this == &other)
        return;
    m_bSendChangesToManager = other.m_bSendChangesToManager;
    m_bAllowInternalCalls = other.m_bAllowInternalCalls;
    m_bAllowExternalCalls = other.m_bAllowExternalCalls;
    m_bAllowChangeOutboundGroup = other.m_bAllowChangeOutboundGroup;
    m_bAllowChangeToAnyOutboundGroup = other.m_bAllowChangeToAnyOutboundGroup;
    m_bAllowChangeToNoOutboundGroup = other.m_bAllowChangeToNoOutboundGroup;
    m_nStartupPauseId = other.m_nStartupPauseId;
    m_bAllowInternalCallsDuringPause = other.m_bAllowInternalCallsDuringPause;
    m_bAllowExternalCallsDuringPause = other.m_bAllowExternalCallsDuringPause;
    m_bShowCatiToolbar = other.m_bShowCatiToolbar;
    m_bAllowSendMessage = other.m_bAllowSendMessage;
    m_bClientHidesCati = other.m_bClientHidesCati;
    m_bClientFullScreen = other.m_bClientFullScreen;
    m_nLocationSelectionMode = other.m_nLocationSelectionMode;
    m_bAllowManualAnonymization = other.m_bAllowManualAnonymization;
    m_bAllowStartRecording = other.m_bAllowStartRecording;
    // Every destination becomes an object of this part's own.
    m_arrForbiddenDestinations.clear();
    // A null entry is copied as null, so count and positions stay those of the source. Because the
    // objects are new, a change made through GetForbiddenDestinationForEdit on an edit copy does
    // not reach the profile it was copied from.
    for (const auto& pDestination : other.m_arrForbiddenDestinations)
        m_arrForbiddenDestinations.push_back(pDestination ? std::make_shared<CForbiddenDestination>(*pDestination)
                                                          : nullptr);
    m_arrAllowedOutboundGroupIds = other.m_arrAllowedOutboundGroupIds;
    CopyTable(other);
}

bool CRestrictionCati::IsEqualTo(const CRestrictionCati& other) const
{
    if (this == &other)
        return true;
    if (m_bSendChangesToManager != other.m_bSendChangesToManager ||
        m_bAllowInternalCalls != other.m_bAllowInternalCalls || m_bAllowExternalCalls != other.m_bAllowExternalCalls ||
        m_bAllowChangeOutboundGroup != other.m_bAllowChangeOutboundGroup ||
        m_bAllowChangeToAnyOutboundGroup != other.m_bAllowChangeToAnyOutboundGroup ||
        m_bAllowChangeToNoOutboundGroup != other.m_bAllowChangeToNoOutboundGroup ||
        m_nStartupPauseId != other.m_nStartupPauseId ||
        m_bAllowInternalCallsDuringPause != other.m_bAllowInternalCallsDuringPause ||
        m_bAllowExternalCallsDuringPause != other.m_bAllowExternalCallsDuringPause ||
        m_bShowCatiToolbar != other.m_bShowCatiToolbar || m_bAllowSendMessage != other.m_bAllowSendMessage ||
        m_bClientHidesCati != other.m_bClientHidesCati || m_bClientFullScreen != other.m_bClientFullScreen ||
        m_nLocationSelectionMode != other.m_nLocationSelectionMode ||
        m_bAllowManualAnonymization != other.m_bAllowManualAnonymization ||
        m_bAllowStartRecording != other.m_bAllowStartRecording)
        return false;

    // Destinations match by number whatever their order; the last one of a number is taken.
    if (m_arrForbiddenDestinations.size() != other.m_arrForbiddenDestinations.size())
        return false;
    // A null entry met on either side makes the parts unequal, since it has no number to match by.
    for (auto it = m_arrForbiddenDestinations.rbegin(); it != m_arrForbiddenDestinations.rend(); ++it) {
        if (!*it)
            return false;
        const CForbiddenDestination* pMatch = nullptr;
        for (auto itOther = other.m_arrForbiddenDestinations.rbegin();
             itOther != other.m_arrForbiddenDestinations.rend() && !pMatch; ++itOther) {
            if (!*itOther)
                return false;
            if ((*itOther)->GetName() == (*it)->GetName())
                pMatch = itOther->get();
        }
        // The qualified name picks the comparison of CQelObject, whatever CForbiddenDestination
        // declares itself.
        if (!pMatch || !pMatch->CQelObject::IsEqualTo(**it))
            return false;
    }
    // The base operator is named in full because the operator of this class calls IsEqualTo and
    // would recurse without end.
    return SameIdSet(m_arrAllowedOutboundGroupIds, other.m_arrAllowedOutboundGroupIds) &&
           CRestrictionObjectSettings::operator==(other);
}

bool CRestrictionCati::IsEqual(const CXmlSerializable* pOther) const
{
    // Null, or an object that is not an interviewer part, gives a null cast and counts as unequal.
    auto pCati = dynamic_cast<const CRestrictionCati*>(pOther);
    return pCati && IsEqualTo(*pCati);
}

void CRestrictionCati::Serialize(CArchive& ar)
{
    CRestrictionObjectSettings::Serialize(ar);
}

void CRestrictionCati::SetDefaultObjectSettings()
{
    SetObjectSettings(kPause, true, true, true, true);
    // The empty list names no single pause; the right is granted for the kind as a whole.
    SetOptionSettings(OPTION_VIEW, kPause, true, true, CList<LONG, LONG>());
}

// The kind has no influence on the row added, but the method is virtual, so an override can make
// it depend on the kind.
void CRestrictionCati::AddOption(SHORT nType, CRightsOptionRows& rows, LONG nOption, UINT nNameId, bool bHasDefault,
                                 bool bDefault) const
{
    (void)nType;
    rows.Add(nOption, nNameId, bHasDefault, bDefault);
}

void CRestrictionCati::GetOptions(SHORT nType, CRightsOptionRows& rows) const
{
    // Unlike GetObjects, this does not clear the rows first; the caller passes in rows in the
    // state it wants them extended.
    AddOption(nType, rows, OPTION_VIEW, IDS_OPTION_VIEW, true, GetAllowViewDefault(nType));
}

void CRestrictionCati::GetObjects(SHORT nType, CRightsObjectRows& rows) const
{
    // Cleared before the kind is tested, so that a caller asking for another kind gets empty rows
    // and not those of an earlier call.
    rows.Clear();
    if (nType != kPause) {
        ASSERT(!"CRestrictionCati::GetObjects: the interviewer part rights only pauses");
        return;
    }
    std::vector<rightsobjects::CObjectRow> arrPauses;
    rightsobjects::GetObjects(kPause, arrPauses);
    // The stable sort leaves pauses whose names compare as equal in the order in which they were
    // delivered.
    std::stable_sort(arrPauses.begin(), arrPauses.end(), [](const auto& a, const auto& b) {
        return CompareNatural(a.strName, b.strName, true) < 0;
    });
    // Ids and names are filled in step: the same index in both arrays belongs to the same pause.
    for (const auto& row : arrPauses) {
        rows.arrIds.push_back(row.nId);
        rows.arrNames.push_back(row.strName);
    }
}

void CRestrictionCati::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlBool(pAttributes, u"SendChangesToManager", m_bSendChangesToManager);
    DeclareXmlBool(pAttributes, u"AllowInternalCalls", m_bAllowInternalCalls);
    DeclareXmlBool(pAttributes, u"AllowExternalCalls", m_bAllowExternalCalls);
    DeclareXmlBool(pAttributes, u"AllowChangeOutboundGroup", m_bAllowChangeOutboundGroup);
    DeclareXmlBool(pAttributes, u"AllowChangeToAnyOutboundGroup", m_bAllowChangeToAnyOutboundGroup);
    DeclareXmlBool(pAttributes, u"AllowChangeToNoOutboundGroup", m_bAllowChangeToNoOutboundGroup);
    DeclareXmlLong(pAttributes, u"StartupPauseId", m_nStartupPauseId);
    DeclareXmlBool(pAttributes, u"AllowInternalCallsDuringPause", m_bAllowInternalCallsDuringPause);
    DeclareXmlBool(pAttributes, u"AllowExternalCallsDuringPause", m_bAllowExternalCallsDuringPause);
    DeclareXmlBool(pAttributes, u"ShowCatiToolbar", m_bShowCatiToolbar);
    DeclareXmlBool(pAttributes, u"AllowSendMessage", m_bAllowSendMessage);
    DeclareXmlBool(pAttributes, u"ClientHidesCati", m_bClientHidesCati);
    DeclareXmlBool(pAttributes, u"ClientFullScreen", m_bClientFullScreen);
    DeclareXmlLong(pAttributes, u"LocationSelectionMode", m_nLocationSelectionMode);
    DeclareXmlBool(pAttributes, u"AllowManualAnonymization", m_bAllowManualAnonymization);
    DeclareXmlBool(pAttributes, u"AllowStartRecording", m_bAllowStartRecording);
    // The list has its own comparer so that the XML comparison ignores order just as IsEqualTo
    // does; both end in SameIdSet.
    DeclareXmlCustomAttribute(
        pAttributes, u"AllowedOutboundGroupIds",
        static_cast<XmlAttributeWriter>(&CRestrictionCati::WriteAllowedOutboundGroupIds),
        static_cast<XmlAttributeReader>(&CRestrictionCati::ReadAllowedOutboundGroupIds),
        static_cast<XmlAttributeComparer>(&CRestrictionCati::CompareAllowedOutboundGroupIds));
    const auto pfnDestinations = static_cast<XmlChildWriter>(&CRestrictionCati::WriteForbiddenDestinations);
    DeclareXmlChild(pChildren, u"ForbiddenDestinations", pfnDestinations,
                    static_cast<XmlChildReader>(&CRestrictionCati::ReadForbiddenDestinations), pfnDestinations,
                    XML_CHILD_WRAP | XML_CHILD_SHARED);
    const auto pfnTable = static_cast<XmlChildWriter>(&CRestrictionCati::WriteXmlObjectSettings);
    DeclareXmlChild(pChildren, u"RestrictionObjectSettings", pfnTable,
                    static_cast<XmlChildReader>(&CRestrictionCati::ReadXmlObjectSettings), pfnTable,
                    XML_CHILD_ID_FILTER | XML_CHILD_WRAP | XML_CHILD_SHARED);
}

// The framework needs a member pointer that converts to one of CXmlSerializable. The table base is
// not derived from that class, so its own method could not be declared directly and is reached
// through this forwarder; the reader below works the same way.
void CRestrictionCati::WriteXmlObjectSettings(const XmlChildArgs& args) const
{
    CRestrictionObjectSettings::WriteXmlObjectSettings(args);
}

void CRestrictionCati::ReadXmlObjectSettings(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    CRestrictionObjectSettings::ReadXmlObjectSettings(pNode, nContext);
}

void CRestrictionCati::WriteAllowedOutboundGroupIds(const CXmlAttributeSerializationEntry*, CString& strOut) const
{
    CLongList listIds;
    for (LONG nId : m_arrAllowedOutboundGroupIds)
        listIds.AddTail(nId);
    // Appends to the text already there, and the closing blank separates this attribute from the
    // next. The attribute is written for an empty list too. Its name is repeated here and must
    // stay the same as in DefineXmlEntries.
    strOut.AppendFormat(u"%s=\"%s\" ", u"AllowedOutboundGroupIds",
                        CStaticTools::WriteStringSeparatorListLong(listIds, u',', true));
}

void CRestrictionCati::ReadAllowedOutboundGroupIds(const CXmlAttributeSerializationEntry*, const CString& strValue)
{
    CLongList listIds;
    CStaticTools::ReadStringSeparatorListLong(strValue.GetString(), u',', listIds);
    // The ids read replace those held; without the clear, reading into a filled part would add to
    // them.
    m_arrAllowedOutboundGroupIds.clear();
    for (POSITION pos = listIds.GetHeadPosition(); pos;)
        m_arrAllowedOutboundGroupIds.push_back(listIds.GetNext(pos));
}

bool CRestrictionCati::CompareAllowedOutboundGroupIds(const CXmlAttributeSerializationEntry*,
                                                      const CXmlAttributeSerializationEntry*,
                                                      const CXmlSerializable* pOther) const
{
    // An object of another class has no such list and is reported as different.
    auto pCati = dynamic_cast<const CRestrictionCati*>(pOther);
    return pCati && SameIdSet(m_arrAllowedOutboundGroupIds, pCati->m_arrAllowedOutboundGroupIds);
}

void CRestrictionCati::WriteForbiddenDestinations(const XmlChildArgs& args) const
{
    // Without a shared list there is nowhere to put the objects, and nothing is written.
    if (!args.pSharedList)
        return;
    // Hands over the held pointers, not copies, from last to first. IsEqualTo matches destinations
    // by number, so the reversed order makes no difference to it.
    for (auto it = m_arrForbiddenDestinations.rbegin(); it != m_arrForbiddenDestinations.rend(); ++it)
        args.pSharedList->push_back(*it);
}

void CRestrictionCati::ReadForbiddenDestinations(const _tagXMLNode* pNode, UINT_PTR nContext)
{
    // Cleared before the node is tested, so a null node leaves an empty list and not the old one.
    m_arrForbiddenDestinations.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Skips nodes that are not elements, such as text between the tags. Each element becomes a
        // destination; its tag name is not checked.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        auto pDestination = std::make_shared<CForbiddenDestination>();
        pDestination->LoadFromXml(pChild, nContext);
        m_arrForbiddenDestinations.push_back(std::move(pDestination));
    }
}

void CRestrictionCati::AddForbiddenDestination(std::shared_ptr<CForbiddenDestination> pDestination)
{
    // The part shares the object with a caller who keeps the pointer, so later changes by that
    // caller show here. Neither null nor a number already in the list is turned away.
    m_arrForbiddenDestinations.push_back(std::move(pDestination));
}

std::shared_ptr<const CForbiddenDestination> CRestrictionCati::GetForbiddenDestination(INT_PTR nIndex) const
{
    // The negative test must precede the cast: -1 as size_t would be a huge index.
    if (nIndex < 0 || nIndex >= GetForbiddenDestinationCount())
        return nullptr;
    return m_arrForbiddenDestinations[static_cast<size_t>(nIndex)];
}

std::shared_ptr<CForbiddenDestination> CRestrictionCati::GetForbiddenDestinationForEdit(INT_PTR nIndex)
{
    if (nIndex < 0 || nIndex >= GetForbiddenDestinationCount())
        return nullptr;
    // This is the held object itself, so changes take effect in this part at once. Null means the
    // position does not exist or holds a null entry.
    return m_arrForbiddenDestinations[static_cast<size_t>(nIndex)];
}

LONG CRestrictionCati::GetAllowedOutboundGroupId(INT_PTR nIndex) const
{
    // The same -1 means "no group" to MayChangeToOutboundGroup, so check the index before passing
    // the result on.
    if (nIndex < 0 || nIndex >= GetAllowedOutboundGroupCount())
        return -1;
    return m_arrAllowedOutboundGroupIds[static_cast<size_t>(nIndex)];
}

bool CRestrictionCati::IsOutboundGroupAllowed(LONG nGroupId) const
{
    // Looks only in the list; the flag for any group is taken into account in
    // MayChangeToOutboundGroup.
    return std::find(m_arrAllowedOutboundGroupIds.begin(), m_arrAllowedOutboundGroupIds.end(), nGroupId) !=
           m_arrAllowedOutboundGroupIds.end();
}

bool CRestrictionCati::MayChangeToOutboundGroup(LONG nGroupId) const
{
    // Leaving all groups is decided by its own flag alone. With the any-group flag set and this
    // one off, group 7 is allowed but -1 is refused. With both off and a list of {7}, 7 is allowed
    // and 8 is not.
    if (nGroupId == -1) return m_bAllowChangeToNoOutboundGroup;
    return m_bAllowChangeToAnyOutboundGroup || IsOutboundGroupAllowed(nGroupId);
}

bool CRestrictionCati::MayDial(bool bInPause) const
{
    // In a pause the pause flags replace the normal ones. With internal calls allowed and both
    // pause flags off, the answer is true outside a pause and false in one. One permitted kind of
    // call is enough, so true does not tell which kind, and forbidden destinations are not looked
    // at.
    return bInPause ? m_bAllowInternalCallsDuringPause || m_bAllowExternalCallsDuringPause
                    : m_bAllowInternalCalls || m_bAllowExternalCalls;
}
