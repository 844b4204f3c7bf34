/*
 * Maps the callback options to and from their XML element. DefineXmlEntries registers plain
 * members directly and supplies writer, reader and comparer methods for what needs conversion:
 * code 29's attempts, the per-code entries, the shift plan and the script. A per-code entry
 * travels through a temporary CCallbackOptionSerializer, whose presence flags tell the reader
 * which attributes were really there. Entries read from XML are merged into the existing ones,
 * whereas the shift plan is replaced whole.
 */
#include <memory>

#include "infra/xml/xmlnode.h"
#include "model/contacts/callbackoptions.h"
#include "platform/coll.h"
#include "tevcmn/statictools.h"

void CCallbackOptions::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    using Self = CCallbackOptions;
    // Needs methods of its own because the value is no separate member but the attempts of the
    // last array entry. It is the only value of code 29 that is written; its delay and flags are
    // not.
    DeclareXmlCustomAttribute(pAttributes, u"MaxTotalCalls", static_cast<XmlAttributeWriter>(&Self::WriteMaxTotalCalls),
                              static_cast<XmlAttributeReader>(&Self::ReadMaxTotalCalls),
                              static_cast<XmlAttributeComparer>(&Self::CompareMaxTotalCalls));
    DeclareXmlBool(pAttributes, u"NoFreshCallsOutsideShifts", m_bNoFreshCallsOutsideShifts);
    DeclareXmlBool(pAttributes, u"ForceUnusedContacts", m_bForceUnusedContacts);
    DeclareXmlDouble(pAttributes, u"ForceUnusedContactsLevel", m_dForceUnusedContactsLevel);
    // The same writers make the difference form: a changed list is sent whole.
    DeclareXmlChild(pChildren, u"CallbackOption", static_cast<XmlChildWriter>(&Self::WriteCallbackOptionEntries),
                    static_cast<XmlChildReader>(&Self::ReadCallbackOptionEntry),
                    static_cast<XmlChildWriter>(&Self::WriteCallbackOptionEntries), XML_CHILD_ID_FILTER | XML_CHILD_SHARED);
    DeclareXmlChild(pChildren, u"Shifts", static_cast<XmlChildWriter>(&Self::WriteShiftEntries),
                    static_cast<XmlChildReader>(&Self::ReadShiftEntries), static_cast<XmlChildWriter>(&Self::WriteShiftEntries),
                    XML_CHILD_ID_FILTER | XML_CHILD_SHARED | XML_CHILD_WRAP);
    DeclareXmlChild(pChildren, u"CallbackScript", static_cast<XmlChildWriter>(&Self::WriteCallbackScript),
                    static_cast<XmlChildReader>(&Self::ReadCallbackScript),
                    static_cast<XmlChildWriter>(&Self::WriteCallbackScriptDelta), XML_CHILD_DIRECT | XML_CHILD_WRAP);
}

void CCallbackOptions::WriteCallbackOptionEntries(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    // No list of ids, or an empty one, means every code. The loop stops at 28 because code 29 is
    // written as "MaxTotalCalls".
    if (!args.pIds || args.pIds->GetSize() == 0) {
        for (int nCode = 1; nCode < RESULT_COUNT; ++nCode) MakeCallbackOptionEntry(nCode, *args.pSharedList);
        return;
    }
    for (INT_PTR i = 0; i < args.pIds->GetSize(); ++i) {
        const DWORD nCode = args.pIds->GetAt(i);
        // Compared while still unsigned, so an id too large for an int is dropped before the cast.
        // An id listed twice gives two entries.
        if (nCode >= 1 && nCode < static_cast<DWORD>(RESULT_COUNT)) MakeCallbackOptionEntry(static_cast<int>(nCode), *args.pSharedList);
    }
}

void CCallbackOptions::MakeCallbackOptionEntry(int nCode, XmlSharedObjectList& list) const
{
    if (!IsCode(nCode)) return;
    const CEntry& entry = m_arrEntries[nCode - 1];
    // Built with every presence flag set, so that all the attributes filled in below count as
    // present.
    auto pEntry = std::make_shared<CCallbackOptionSerializer>(true);
    pEntry->m_nCallResult = static_cast<SHORT>(nCode);
    pEntry->m_nAttempts = entry.nAttempts;
    pEntry->m_nDelayDay = entry.nDelayDay;
    pEntry->m_nDelayHour = entry.nDelayHour;
    pEntry->m_nDelayMinute = entry.nDelayMinute;
    // The two flags become one number here. An entry with both set is written as 2, and reading
    // that back leaves only bNextShift set.
    pEntry->m_nNextAttemptType = GetNextAttemptType(nCode);
    list.push_back(std::move(pEntry));
}

void CCallbackOptions::ReadCallbackOptionEntry(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    // Starts with no attribute present; loading marks those it finds, and the tests below depend
    // on that.
    CCallbackOptionSerializer entry(false);
    entry.LoadFromXml(pNode);
    if (!entry.m_bHasCallResult || !IsCode(entry.m_nCallResult)) return;
    const int nCode = entry.m_nCallResult;
    CEntry& target = m_arrEntries[nCode - 1];
    // An element with only CallResult 3 and Attempts 7 changes the attempts of code 3 and keeps
    // its delay and flags. Code 29 is accepted here as well, although the writer makes no entry
    // for it.
    if (entry.m_bHasAttempts) target.nAttempts = entry.m_nAttempts;
    if (entry.m_bHasDelayDay) target.nDelayDay = entry.m_nDelayDay;
    if (entry.m_bHasDelayHour) target.nDelayHour = entry.m_nDelayHour;
    if (entry.m_bHasDelayMinute) target.nDelayMinute = entry.m_nDelayMinute;
    // Goes through the setter so that both flags are rewritten together and an unknown type clears
    // them.
    if (entry.m_bHasNextAttemptType) SetNextAttemptType(nCode, entry.m_nNextAttemptType);
}

void CCallbackOptions::WriteShiftEntries(const XmlChildArgs& args) const
{
    if (!args.pSharedList) return;
    const bool bFiltered = args.pIds && args.pIds->GetSize() > 0;
    // Held for the whole loop, so the list comes from a single plan. Each element is a copy and
    // stays valid when the plan is replaced later.
    CReadLockGuard guard(m_lock);
    for (const CShift& shift : m_arrShifts) {
        bool bListed = !bFiltered;
        // Stops at the first match, so a number listed twice still gives one shift. The shifts
        // keep the order of the plan, not that of the ids as the per-code entries do.
        for (INT_PTR i = 0; bFiltered && i < args.pIds->GetSize() && !bListed; ++i)
            bListed = static_cast<LONG>(args.pIds->GetAt(i)) == shift.GetShiftNumber();
        if (bListed) args.pSharedList->push_back(std::make_shared<CShift>(shift));
    }
}

void CCallbackOptions::ReadShiftEntries(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    // Starts empty, so a null node or one without child elements clears the plan. The shifts keep
    // the numbers they were loaded with; ReadShifts, in contrast, numbers them by position.
    CShiftArray arrShifts;
    if (pNode) {
        for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
            // Skips children that are not elements, each of which would otherwise add a shift to
            // the plan.
            if (pChild->m_nType != XML_NODE_ELEMENT) continue;
            CShift shift;
            shift.LoadFromXml(pChild);
            arrShifts.Add(shift);
        }
    }
    SetShifts(arrShifts);
}

void CCallbackOptions::WriteCallbackScript(const XmlChildArgs& args) const
{
    // Escaped because a script can contain characters such as "<" and "&"; ReadCallbackScript
    // undoes it.
    if (args.pOut) *args.pOut += XmlEscape(m_strCallbackScript);
}

void CCallbackOptions::WriteCallbackScriptDelta(const XmlChildArgs& args) const
{
    // With no other version, or an object of another type, the cast gives null and the script is
    // written in full.
    const auto* pOther = dynamic_cast<const CCallbackOptions*>(args.pOther);
    if (pOther && pOther->m_strCallbackScript == m_strCallbackScript) return;
    WriteCallbackScript(args);
}

void CCallbackOptions::ReadCallbackScript(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    m_strCallbackScript = pNode ? XmlUnescape(pNode->m_strValue) : CString();
}

void CCallbackOptions::WriteMaxTotalCalls(const CXmlAttributeSerializationEntry* /*pEntry*/, CString& strOut) const
{
    // The space at the end separates this attribute from the next one.
    strOut.AppendFormat(u"%s=\"%d\" ", u"MaxTotalCalls", static_cast<int>(m_arrEntries[RESULT_COUNT - 1].nAttempts));
}

void CCallbackOptions::ReadMaxTotalCalls(const CXmlAttributeSerializationEntry* /*pEntry*/, const CString& strValue)
{
    m_arrEntries[RESULT_COUNT - 1].nAttempts = static_cast<SHORT>(CStaticTools::ToLong(strValue));
}

bool CCallbackOptions::CompareMaxTotalCalls(const CXmlAttributeSerializationEntry* /*pEntry*/,
                                            const CXmlAttributeSerializationEntry* /*pOtherEntry*/,
                                            const CXmlSerializable* pOther) const
{
    const auto* pOptions = dynamic_cast<const CCallbackOptions*>(pOther);
    // Null or an object of another type counts as different.
    return pOptions && pOptions->m_arrEntries[RESULT_COUNT - 1].nAttempts == m_arrEntries[RESULT_COUNT - 1].nAttempts;
}

// Sets only the presence flags. The values keep their initializers, -1 or type 0, until they are
// filled in or loaded.
CCallbackOptionSerializer::CCallbackOptionSerializer(bool bPresent)
    : m_bHasCallResult(bPresent), m_bHasAttempts(bPresent), m_bHasDelayDay(bPresent), m_bHasDelayHour(bPresent),
      m_bHasDelayMinute(bPresent), m_bHasNextAttemptType(bPresent)
{
}

bool CCallbackOptionSerializer::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CCallbackOptionSerializer*>(pOther);
    return p && Compare(*p);
}

bool CCallbackOptionSerializer::Compare(const CCallbackOptionSerializer& other) const
{
    if (this == &other) return true;
    // Values count even where both presence flags are false, so two entries without Attempts still
    // differ if one holds -1 and the other 5.
    return m_bHasCallResult == other.m_bHasCallResult && m_nCallResult == other.m_nCallResult &&
           m_bHasAttempts == other.m_bHasAttempts && m_nAttempts == other.m_nAttempts &&
           m_bHasDelayDay == other.m_bHasDelayDay && m_nDelayDay == other.m_nDelayDay &&
           m_bHasDelayHour == other.m_bHasDelayHour && m_nDelayHour == other.m_nDelayHour &&
           m_bHasDelayMinute == other.m_bHasDelayMinute && m_nDelayMinute == other.m_nDelayMinute &&
           m_bHasNextAttemptType == other.m_bHasNextAttemptType && m_nNextAttemptType == other.m_nNextAttemptType;
}

void CCallbackOptionSerializer::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // Each attribute is registered with the address of its presence flag, which ties writing and
    // reading to that flag. An attribute declared without one would not be tracked by
    // ReadCallbackOptionEntry.
    DeclareXmlShort(pAttributes, u"CallResult", m_nCallResult, XML_KEY, &m_bHasCallResult);
    DeclareXmlShort(pAttributes, u"Attempts", m_nAttempts, 0, &m_bHasAttempts);
    DeclareXmlShort(pAttributes, u"DelayDay", m_nDelayDay, 0, &m_bHasDelayDay);
    DeclareXmlShort(pAttributes, u"DelayHour", m_nDelayHour, 0, &m_bHasDelayHour);
    DeclareXmlShort(pAttributes, u"DelayMinute", m_nDelayMinute, 0, &m_bHasDelayMinute);
    DeclareXmlInt(pAttributes, u"NextAttemptType", m_nNextAttemptType, 0, &m_bHasNextAttemptType);
}
