// A web connection: a farm of web-interviewing servers that surveys are published on. Kept in its own
// registry.
#pragma once

#include "model/core/qelobject.h"
#include "model/registry/lfobjectmap.h"
#include "platform/cstring.h"

class CWebConnection : public CQelObject, public CLFObjectMapClass<CWebConnection, CWebConnection> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CWebConnection, CWebConnection>::GetName;

    CWebConnection();
    CWebConnection(const CWebConnection& other) = default;
    ~CWebConnection() override = default;

    CString ToPropertyList() const override;

    // The farm's GUID text.
    const CString& GetWebFarm() const { return m_strWebFarm; }
    void SetWebFarm(const CString& str) { m_strWebFarm = str; }
    const CString& GetWebLiveLink() const { return m_strWebLiveLink; }
    void SetWebLiveLink(const CString& str) { m_strWebLiveLink = str; }

private:
    CString m_strWebFarm;
    CString m_strWebLiveLink;
};
