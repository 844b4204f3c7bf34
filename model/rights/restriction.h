// CRestriction: the rights profile as the server keeps it, in the global registry of profiles. Every agent
// names one profile by its Id, and every rights question starts by looking that profile up.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/rights/restrictionbase.h"
#include "platform/cstring.h"

class CRestriction : public CRestrictionBase, public CLFObjectMapClass<CRestriction, CRestriction> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CRestriction, CRestriction>::GetName;

    CRestriction() = default;
    CRestriction(const CRestriction& other) = default;
    CRestriction& operator=(const CRestriction& other) = default;
    ~CRestriction() override = default;

    // The supervisor console's flag "ChangeManag" (absent: cleared), then the profile's own keys.
    void FromPropertyList(const CString& strText) override;
    // Carries another version onto this one: the root values, then the module set and the parts.
    void CopyValues(const CRestriction& other);
    // Completes this (incoming) version's management part from another (stored) version's.
    void FillUndefinedManagementFrom(const CRestriction& other, int nUnused);

    // The name of an object given its kind and Id, from that kind's registry with deleted objects left
    // out; empty for an unknown or deleted Id and for a kind profiles do not name.
    static void GetObjectName(CString& strName, SHORT nType, LONG nId);
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CRestriction>;
extern template class CLFObjectMapAccess<CRestriction>;
extern template class CLFObjectLoop<CRestriction>;
extern template class CLFObjectEdit<CRestriction>;
extern template class CLFObjectMapClassBase<CRestriction, CRestriction>;
extern template class CLFObjectMapClass<CRestriction, CRestriction>;
