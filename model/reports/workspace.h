// A stored window layout. It has no object type of its own (the default, -1). Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CWorkspace : public CQelObject, public CLFObjectMapClass<CWorkspace, CWorkspace> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWorkspace, CWorkspace>::GetName;

    CWorkspace();
    CWorkspace(const CWorkspace& other) = default;
    ~CWorkspace() override = default;

    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CWorkspace>;
