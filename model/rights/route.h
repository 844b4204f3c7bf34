// An inbound route with its fall-back conditions. Kept in its own registry.
#pragma once

#include "model/registry/lfobjectmap.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"

class CRoute : public CQelObject, public CLFObjectMapClass<CRoute, CRoute> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CRoute, CRoute>::GetName;

    CRoute();
    CRoute(const CRoute& other) = default;
    ~CRoute() override = default;

    CString ToPropertyList() const override;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CRoute>;
