/*
 * Keeps the stored form of a call-result template, which adds an id, a name and a deleted mark to
 * the inherited result list, and holds the current standard template for the process. Readers take
 * a shared pointer to a const object, and an update publishes a new copy instead of changing the
 * one they hold. Installing a standard template first rebuilds the global default lists, then
 * swaps the pointer.
 */
#include "model/callresults/callresulttemplate.h"

#include "model/registry/atomicsharedptr.h"
#include "tevcmn/propertylist.h"

namespace {

// Built on first use with an empty template, so a load before any install yields an object, not
// null.
atomic_shared_ptr<CCallResultTemplate>& StandardTemplate()
{
    static atomic_shared_ptr<CCallResultTemplate> s_p = [] {
        atomic_shared_ptr<CCallResultTemplate> p;
        p.store(std::make_shared<CCallResultTemplate>());
        return p;
    }();
    return s_p;
}

}  // namespace

CCallResultTemplate::CCallResultTemplate(const CCallResultTemplate& other)
    : CCallResultSettings(other), CLFObjectMapClass<CCallResultTemplate, CCallResultTemplate>(other),
      CDummyStateManager(other), m_nTemplateId(other.m_nTemplateId), m_strName(other.m_strName),
      m_nDeleted(other.m_nDeleted)
{
}

CCallResultTemplate& CCallResultTemplate::operator=(const CCallResultTemplate& other)
{
    if (this == &other)
        return *this;
    CDummyStateManager::operator=(other);
    CCallResultSettings::operator=(other);
    m_nTemplateId = other.m_nTemplateId;
    m_strName = other.m_strName;
    m_nDeleted = other.m_nDeleted;
    return *this;
}

bool CCallResultTemplate::IsEqual(const CCallResultSettings& other) const
{
    // A plain result list without template data fails this cast and so compares unequal.
    auto p = dynamic_cast<const CCallResultTemplate*>(&other);
    return p && CCallResultSettings::IsEqual(other) && m_nTemplateId == p->m_nTemplateId && m_strName == p->m_strName &&
           m_nDeleted == p->m_nDeleted;
}

bool CCallResultTemplate::HasNameConflict(const CCallResultTemplate& other) const
{
    // Equal ids mean the same template, so id 5 may keep its own name, while id 7 with that name
    // conflicts. The deleted mark plays no part.
    return m_strName == other.m_strName && m_nTemplateId != other.m_nTemplateId;
}

bool CCallResultTemplate::ValidateAgainst(const CCallResultTemplate& candidate, int& nError) const
{
    (void)nError;
    return HasNameConflict(candidate);
}

CString CCallResultTemplate::ToPropertyListString() const
{
    CPropertyList list;
    list.SetProperty(u"Id", static_cast<int32_t>(m_nTemplateId));
    list.SetProperty(u"Name", m_strName);
    list.SetProperty(u"Del", static_cast<int32_t>(m_nDeleted));
    // The empty prefix puts the result entries beside Id, Name and Del in one list; reading must
    // use the same prefix.
    CCallResultSettings::ToPropertyList(list, u"");
    return list.GetString();
}

void CCallResultTemplate::FromPropertyListString(const CString& strText)
{
    CPropertyList list(strText);
    list.GetProperty(u"Id", m_nTemplateId);
    list.GetProperty(u"Name", m_strName);
    list.GetProperty(u"Del", m_nDeleted);
    CCallResultSettings::FromPropertyList(list, u"");
}

bool operator==(const CCallResultTemplate& a, const CCallResultTemplate& b)
{
    return a.IsEqualTo(b);
}

std::shared_ptr<const CCallResultTemplate> GetStandardCallResultTemplate()
{
    return StandardTemplate().load();
}

void SetStandardCallResultTemplate(std::shared_ptr<const CCallResultTemplate> pStored)
{
    // Runs even for a null pointer, which leaves the current standard template in place.
    InitCallResultDefaults(pStored);
    if (!StandardTemplate().load() || !pStored)
        return;
    // The stored object is const and shared, so the fixed id, name and mark go on a private copy
    // before it is published.
    auto pStandard = std::make_shared<CCallResultTemplate>(*pStored);
    pStandard->SetTemplateId(-1);
    pStandard->SetName(u"Default");
    pStandard->SetDeleted(false);
    StandardTemplate().store(std::move(pStandard));
}

template class CLFObjectMap<CCallResultTemplate>;
template class CLFObjectLoop<CCallResultTemplate>;
template class CLFObjectEdit<CCallResultTemplate>;
template class CLFObjectMapClassBase<CCallResultTemplate, CCallResultTemplate>;
template class CLFObjectMapClass<CCallResultTemplate, CCallResultTemplate>;
