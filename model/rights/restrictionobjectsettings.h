// CRestrictionObjectSettings: the object rights that one part of a rights profile grants, per object kind
// and per object. Per object-type code it keeps whether objects of the kind may be created and deleted,
// whether the kind's default object may be viewed and edited, and per option (a right code: 1 view,
// 2 edit, further codes per kind) whether the right holds on every object but the listed exceptions or
// on the listed exceptions only. The interviewer and the management part of a profile are built on it;
// each supplies its catalogue of options and the objects rights can be set on.
//
// The task kinds 71 to 73 are kept under 7 (task); a job (100) is never a key: jobs are judged through
// their job links. A value: a profile version that is shared is never changed, so readers need no lock.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "model/core/stdmap.h"
#include "model/xml/xmlserializationentry.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CArchive;

// The option rows a rights part offers for a kind, one entry per option in display order in each of the
// four lists: the option code, the message id of its name, whether it has an entry for the kind's
// default object, and that entry's state.
struct CRightsOptionRows {
    std::vector<LONG> arrOptions;
    std::vector<UINT> arrNameIds;
    std::vector<bool> arrHasDefault;
    std::vector<bool> arrDefault;

    size_t GetCount() const { return arrOptions.size(); }
    void Add(LONG nOption, UINT nNameId, bool bHasDefault, bool bDefault)
    {
        arrOptions.push_back(nOption);
        arrNameIds.push_back(nNameId);
        arrHasDefault.push_back(bHasDefault);
        arrDefault.push_back(bDefault);
    }
};

// The objects of a kind that rights can be set on: Ids and names in display order, and for some options
// (by the message id of their name) one flag per object: whether the option applies to it.
struct CRightsObjectRows {
    std::vector<LONG> arrIds;
    std::vector<CString> arrNames;
    std::map<UINT, std::vector<bool>> mapApplies;

    void Clear()
    {
        arrIds.clear();
        arrNames.clear();
        mapApplies.clear();
    }
};

class CRestrictionObjectSettings {
public:
    // Right codes every kind offers.
    enum : LONG { OPTION_VIEW = 1, OPTION_EDIT = 2 };
    // Message ids of the names of the view and the edit option.
    enum : UINT { IDS_OPTION_VIEW = 62561, IDS_OPTION_EDIT = 62560 };

    class OptionSettings {
    public:
        OptionSettings() = default;
        OptionSettings(const OptionSettings& other) { *this = other; }
        OptionSettings& operator=(const OptionSettings& other);
        bool operator==(const OptionSettings& other) const;

        // Whether the object is one of the exceptions.
        bool IsException(LONG nId) const { return m_mapObjectExceptions.PLookup(nId) != nullptr; }
        // Granted on the object: the overall flag, inverted for an exception.
        bool Grants(LONG nId) const { return m_bAllowed != IsException(nId); }

        bool m_bAllowed = false;
        bool m_bAllowedWithOwnRestriction = false;
        CStdMap<LONG, LONG, bool, bool> m_mapObjectExceptions;
    };

    class ObjectSettings {
    public:
        ObjectSettings() = default;
        ObjectSettings(const ObjectSettings& other) { *this = other; }
        ObjectSettings& operator=(const ObjectSettings& other);
        bool operator==(const ObjectSettings& other) const;

        bool m_bAllowNew = false;
        bool m_bAllowDelete = false;
        bool m_bAllowViewDefault = false;
        bool m_bAllowEditDefault = false;
        CStdMap<LONG, LONG, OptionSettings, const OptionSettings&> m_mapOptions;
        // Set in the current edit or read from XML; compared, never written to XML or the archive.
        bool m_bChanged = false;
    };

    CRestrictionObjectSettings() = default;
    CRestrictionObjectSettings(const CRestrictionObjectSettings& other) { CopyTable(other); }
    CRestrictionObjectSettings& operator=(const CRestrictionObjectSettings& other);
    virtual ~CRestrictionObjectSettings() = default;

    bool operator==(const CRestrictionObjectSettings& other) const;

    // Supplied by each rights part: the options of a kind, and the objects of a kind with their names.
    virtual void GetOptions(SHORT nType, CRightsOptionRows& rows) const = 0;
    virtual void GetObjects(SHORT nType, CRightsObjectRows& rows) const = 0;

    virtual void ResetChanged();
    virtual void SetAllChanged();
    virtual bool IsAllowedWithOwnRestriction(LONG nOption, SHORT nType) const;
    virtual bool IsAllowed(LONG nOption, SHORT nType) const;
    virtual bool GetAllowNew(SHORT nType) const;
    virtual bool GetAllowDelete(SHORT nType) const;
    virtual bool GetAllowViewDefault(SHORT nType) const;
    virtual bool GetAllowEditDefault(SHORT nType) const;
    virtual bool HasAnyRight(SHORT nType) const;
    virtual void RemoveAll();
    virtual void SetObjectSettings(SHORT nType, bool bAllowNew, bool bAllowDelete, bool bAllowViewDefault,
                                   bool bAllowEditDefault);
    // -1 fills the places a caller does not need.
    virtual bool IsAnyChanged(SHORT nType1, SHORT nType2, SHORT nType3, SHORT nType4, SHORT nType5,
                              SHORT nType6) const;
    virtual bool IsChanged(SHORT nType) const;
    virtual void SetChanged(SHORT nType, bool bChanged);
    // The overall check of a rights part; the table has none (a rights part that is asked overrides it).
    virtual bool HasRight(LONG nOption, SHORT nType, LONG nId) const;
    virtual bool HasRightByOutboundGroup(LONG nOption, SHORT nType, LONG nId) const;
    // The check against the table, related kinds judged through the objects they point at. The code is
    // looked up as given: callers pass 7 for the task kinds.
    virtual bool HasObjectRight(LONG nOption, SHORT nType, LONG nId) const;
    virtual void GetObjectTypes(CList<SHORT, SHORT>& listTypes) const;
    // False, outputs untouched, for an absent kind; the option codes are appended to listOptions.
    virtual bool GetObjectSettings(SHORT nType, bool& bAllowNew, bool& bAllowDelete, bool& bAllowViewDefault,
                                   bool& bAllowEditDefault, CList<LONG, LONG>& listOptions) const;
    virtual void GetOptionSettings(LONG nOption, SHORT nType, bool& bAllowedWithOwnRestriction, bool& bAllowed,
                                   CList<LONG, LONG>& listExceptions) const;
    virtual void SetOptionSettings(LONG nOption, SHORT nType, bool bAllowedWithOwnRestriction, bool bAllowed,
                                   const CList<LONG, LONG>& listExceptions);
    // Appends; the list is not emptied first.
    virtual void GetObjectExceptions(LONG nOption, SHORT nType, CList<LONG, LONG>& listIds) const;
    // The archive form; reading keeps the kinds the archive does not hold.
    virtual void Serialize(CArchive& ar);
    // Writer and reader of the XML child "RestrictionObjectSettings" (the rights parts declare it).
    virtual void WriteXmlObjectSettings(const XmlChildArgs& args) const;
    virtual void ReadXmlObjectSettings(const _tagXMLNode* pNode, UINT_PTR nContext);

    // 71, 72 and 73 become 7 (written back); 100 is reported and stays.
    static SHORT NormalizeObjectType(SHORT& nType);
    static bool GetRelatedObjectId(SHORT nType, LONG nId, SHORT nRelatedType, LONG& nRelatedId);

    // In ascending type order, without copying.
    const ObjectSettings* FindObjectSettings(SHORT nType) const;
    const OptionSettings* FindOptionSettings(LONG nOption, SHORT nType) const;
    INT_PTR GetObjectTypeCount() const { return m_mapObjectSettings.GetCount(); }
    // Stores a whole kind, replacing the kind's entry.
    void SetObjectSettingsEntry(SHORT nType, const ObjectSettings& settings) { m_mapObjectSettings.SetAt(nType, settings); }

protected:
    void CopyTable(const CRestrictionObjectSettings& other);
    ObjectSettings& GetOrAddObjectSettings(SHORT nType) { return m_mapObjectSettings[nType]; }
    ObjectSettings* FindObjectSettingsForEdit(SHORT nType);
    // A kind-level flag of the table; false for an absent kind.
    bool GetKindFlag(SHORT nType, bool ObjectSettings::*pmFlag) const;

    CStdMap<SHORT, SHORT, ObjectSettings, const ObjectSettings&> m_mapObjectSettings;
};
