// CDatabaseConnectionConfiguration: one database the server works with, by purpose (Type), with its
// connection string and a second one for reporting. A connection string can carry a password, so the
// XML and property-list forms show it as "***"; an edited configuration that comes back masked gets the
// stored password back before it is saved (RestorePasswords). Anything that logs a connection string
// logs MaskPassword of it.
#pragma once

#include "model/registry/lfobjectedit.h"
#include "model/registry/lfobjectmap.h"
#include "model/core/objecttype.h"
#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/types.h"

namespace propertyfields {
struct SField;
}

class CDatabaseConnectionConfiguration
    : public CQelObject,
      public CLFObjectMapClass<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration> {
public:
    static constexpr SHORT kObjectType = static_cast<SHORT>(EObjectType::DatabaseConnectionConfiguration);
    // Purposes (Type).
    enum EType : LONG {
        type_main = 1,
        type_statistics = 2,
        type_lists = 3,
        type_surveys_legacy = 4,  // survey data in the multiple-table layout
        type_surveys = 5,         // survey data in the single-table layout
        type_vxscript = 6,
        type_pdstat = 7,
        type_reports = 8,  // the server on which the linked servers are made
    };

    using CQelObject::GetName;
    using CLFObjectMapClass<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>::GetName;

    CDatabaseConnectionConfiguration();
    CDatabaseConnectionConfiguration(const CDatabaseConnectionConfiguration& other);
    CDatabaseConnectionConfiguration& operator=(const CDatabaseConnectionConfiguration& other);
    ~CDatabaseConnectionConfiguration() override = default;

    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"DatabaseConnectionConfiguration"; }
    CQelObject& CopyFrom(const CQelObject& other) override;
    CQelObject* Clone() const override { return new CDatabaseConnectionConfiguration(*this); }
    void AssignFrom(const CQelObject& other) override { CopyFrom(other); }
    // "Id", "Name", "Desc", "Del", "Type", "Str", "StrRep"; both strings masked.
    CString ToPropertyList() const override;
    // The strings are taken as they come (possibly masked): RestorePasswords follows before saving.
    void FromPropertyList(const CString& strText) override;

    bool IsEqualTo(const CDatabaseConnectionConfiguration& other) const { return IsEqual(&other); }

    LONG GetType() const { return m_nType; }
    void SetType(LONG nType) { m_nType = nType; }
    const CString& GetConnectionString() const { return m_strConnectionString; }
    void SetConnectionString(const CString& str) { m_strConnectionString = str; }
    const CString& GetConnectionStringReports() const { return m_strConnectionStringReports; }
    void SetConnectionStringReports(const CString& str) { m_strConnectionStringReports = str; }
    const CString& GetConnectionStringOf(bool bReports) const
    {
        return bReports ? m_strConnectionStringReports : m_strConnectionString;
    }
    void SetConnectionStringOf(bool bReports, const CString& str)
    {
        (bReports ? m_strConnectionStringReports : m_strConnectionString) = str;
    }

    // The special configuration of the purpose when it is there and not deleted, else the lowest Id of
    // a configuration of that Type; -1 when there is none or the purpose is unknown.
    static LONG GetDefaultId(LONG nType);
    // The special Id and name of a purpose; -1 and empty for an unknown one.
    static LONG GetSpecialId(LONG nType);
    static CString GetSpecialName(LONG nType);

    // The password is read as the database layer reads the string for the driver (db/connectstring.h):
    // the value of the last "PWD" or "Password" key, quotes and braces removed.
    static bool ExtractPassword(const CString& strConnection, CString& strPassword);
    // Replaces that value (quoted when it needs it); fails, text unchanged, when there is no password and
    // bAppendWhenMissing is off.
    static bool ReplacePassword(CString& strConnection, const CString& strPassword, bool bAppendWhenMissing);
    // Every password value of the string, as written, becomes "***"; the rest stays as it is.
    static CString MaskPassword(const CString& strConnection);
    // Puts the stored strings back where this edited object still carries their masked forms; false
    // when an edited string still carries "***" as one of its passwords.
    bool RestorePasswords(const CDatabaseConnectionConfiguration& stored);

    virtual void WriteConnectionString(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadConnectionString(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual bool CompareConnectionString(const CXmlAttributeSerializationEntry* pEntry,
                                         const CXmlAttributeSerializationEntry* pOtherEntry,
                                         const CXmlSerializable* pOther) const;
    virtual void WriteConnectionStringReports(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadConnectionStringReports(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual bool CompareConnectionStringReports(const CXmlAttributeSerializationEntry* pEntry,
                                                const CXmlAttributeSerializationEntry* pOtherEntry,
                                                const CXmlSerializable* pOther) const;

private:
    static const propertyfields::SField s_arrPropertyFields[];
    LONG m_nType = 0;
    CString m_strConnectionString;
    CString m_strConnectionStringReports;
};

// Instantiated once, in the kind's source file.
extern template class CLFObjectMap<CDatabaseConnectionConfiguration>;
extern template class CLFObjectMapAccess<CDatabaseConnectionConfiguration>;
extern template class CLFObjectLoop<CDatabaseConnectionConfiguration>;
extern template class CLFObjectEdit<CDatabaseConnectionConfiguration>;
extern template class CLFObjectMapClassBase<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>;
extern template class CLFObjectMapClass<CDatabaseConnectionConfiguration, CDatabaseConnectionConfiguration>;
