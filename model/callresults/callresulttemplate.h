// CCallResultTemplate: a named call-result list that administrators prepare once and apply to tasks,
// kept in its own registry by TemplateId. The standard template (TemplateId -1, "Default") is not in the
// registry: installing it rebuilds the global default call-result lists that every task's list is
// merged over.
#pragma once

#include <memory>

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/callresults/callresultsettings.h"
#include "model/registry/dummystatemanager.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CCallResultTemplate : public CCallResultSettings,
                            public CLFObjectMapClass<CCallResultTemplate, CCallResultTemplate>,
                            public CDummyStateManager {
public:
    CCallResultTemplate() = default;
    CCallResultTemplate(const CCallResultTemplate& other);
    CCallResultTemplate& operator=(const CCallResultTemplate& other);
    ~CCallResultTemplate() override = default;

    using CCallResultSettings::IsEqual;
    bool IsEqual(const CCallResultSettings& other) const override;
    // Same name (exact) under another TemplateId.
    virtual bool HasNameConflict(const CCallResultTemplate& other) const;

    // The registry's view of the template.
    using CLFObjectMapAccess<CCallResultTemplate>::GetName;
    LONG GetTemplateId() const { return m_nTemplateId; }
    LONG GetId() const { return m_nTemplateId; }
    CString GetName() const { return m_strName; }
    bool IsDeleted() const { return m_nDeleted != 0; }
    bool IsEqualTo(const CCallResultTemplate& other) const { return IsEqual(other); }
    // A stored template collides with a candidate of the same name; the code is never written.
    bool ValidateAgainst(const CCallResultTemplate& candidate, int& nError) const;
    static constexpr lfobjectmap::CClashRule<CCallResultTemplate> kClash{lfobjectmap::EClash::NameOnly};

    void SetTemplateId(LONG nId) { m_nTemplateId = nId; }
    void SetName(const CString& strName) { m_strName = strName; }
    void SetDeleted(bool bDeleted) { m_nDeleted = bDeleted ? 1 : 0; }

    // "Id", "Name", "Del", then the list's three texts.
    CString ToPropertyListString() const;
    void FromPropertyListString(const CString& strText);
    CString ToPropertyList() const { return ToPropertyListString(); }

private:
    LONG m_nTemplateId = 0;  // -1: the standard template; negative on saving: a new template
    CString m_strName;
    LONG m_nDeleted = 0;
};

bool operator==(const CCallResultTemplate& a, const CCallResultTemplate& b);

// The standard template object; empty (id 0, no name) until the stored one is installed.
std::shared_ptr<const CCallResultTemplate> GetStandardCallResultTemplate();
// Rebuilds the global call-result lists from the stored template and publishes a copy of it as the
// standard template, with TemplateId -1, the name "Default" and not deleted.
void SetStandardCallResultTemplate(std::shared_ptr<const CCallResultTemplate> pStored);

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CCallResultTemplate>;
extern template class CLFObjectLoop<CCallResultTemplate>;
extern template class CLFObjectEdit<CCallResultTemplate>;
extern template class CLFObjectMapClassBase<CCallResultTemplate, CCallResultTemplate>;
extern template class CLFObjectMapClass<CCallResultTemplate, CCallResultTemplate>;
