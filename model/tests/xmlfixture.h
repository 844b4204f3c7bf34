// Serialisable classes for the framework tests: an object with one member of every plain kind, a keyed
// list child with a delta collector, an unkeyed list child without one, and a keyed item class.
#pragma once

#include <memory>
#include <set>
#include <vector>

#include "infra/xml/xmlnode.h"
#include "model/xml/xmlserializable.h"
#include "platform/oledatetime.h"

class CXmlFixtureItem : public CXmlSerializable {
public:
    // ReadItems needs this constructor: it creates a blank item first and then fills it through
    // LoadFromXml.
    CXmlFixtureItem() = default;
    CXmlFixtureItem(LONG nId, const CString& strLabel) : m_nId(nId), m_strLabel(strLabel) {}

    CString GetXmlClassName() const override { return u"Item"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
        // The key alone identifies an item: (1, "a") and (1, "b") have equal keys, although
        // IsEqual tells them apart by label.
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        DeclareXmlString(pAttrs, u"Label", m_strLabel);
    }
    bool IsEqual(const CXmlSerializable* pOther) const override
    {
        // The cast gives null for a null pointer as well as for another class, so both compare as
        // unequal.
        auto p = dynamic_cast<const CXmlFixtureItem*>(pOther);
        return p && p->m_nId == m_nId && p->m_strLabel == m_strLabel;
    }

    LONG m_nId = -1;
    CString m_strLabel;
};

// An item without key attributes: lists of it match by IsEqual alone.
class CXmlFixtureNote : public CXmlSerializable {
public:
    CXmlFixtureNote() = default;
    explicit CXmlFixtureNote(const CString& strText) : m_strText(strText) {}

    CString GetXmlClassName() const override { return u"Note"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
        // Without XML_KEY here, any two notes count as having equal keys, even "x" and "y", so
        // only IsEqual can tell them apart.
        DeclareXmlString(pAttrs, u"Text", m_strText);
    }
    bool IsEqual(const CXmlSerializable* pOther) const override
    {
        auto p = dynamic_cast<const CXmlFixtureNote*>(pOther);
        return p && p->m_strText == m_strText;
    }

    CString m_strText;
};

class CXmlFixture : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"Fixture"; }

    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
        // Declared out of order on purpose: the output is alphabetical whatever the order here.
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        DeclareXmlBool(pAttrs, u"Deleted", m_bDeleted);
        DeclareXmlString(pAttrs, u"Name", m_strName);
        DeclareXmlString(pAttrs, u"description", m_strDescription);
        // A change in one of these two dates alone yields no difference, but both are written
        // along with any other change.
        DeclareXmlDateTime(pAttrs, u"DateCreated", m_odtCreated, XML_WRITE_ONLY);
        DeclareXmlDateTime(pAttrs, u"DateModified", m_odtModified, XML_WRITE_ONLY);
        DeclareXmlDateTime(pAttrs, u"Due", m_odtDue);
        DeclareXmlShort(pAttrs, u"Priority", m_nPriority);
        DeclareXmlInt(pAttrs, u"count", m_nCount);
        DeclareXmlEnum(pAttrs, u"Mode", m_nMode);
        DeclareXmlDouble(pAttrs, u"Ratio", m_dRatio);
        DeclareXmlTimeSpan(pAttrs, u"Timeout", m_spanTimeout);
        // The flag decides whether the attribute exists: while m_bHasLimit is false nothing is
        // written for Limit, and loading the attribute sets the flag.
        DeclareXmlLong(pAttrs, u"Limit", m_nLimit, 0, &m_bHasLimit);
        DeclareXmlLongVector(pAttrs, u"Order", m_vecOrder);
        DeclareXmlLongSet(pAttrs, u"Tags", m_setTags);
        // The same writer serves full output and differences. Because of XML_CHILD_SHARED it must
        // fill pSharedList, not pList. The wrapper is written even for an empty list, so an
        // emptied list is sent as an empty Items element.
        DeclareXmlChild(pChildren, u"Items", static_cast<XmlChildWriter>(&CXmlFixture::WriteItems),
                        static_cast<XmlChildReader>(&CXmlFixture::ReadItems),
                        static_cast<XmlChildWriter>(&CXmlFixture::WriteItems), XML_CHILD_WRAP | XML_CHILD_SHARED);
        // With no wrapper, notes stand directly under the Fixture element. The null delta
        // collector means that changed notes cause no difference themselves, but they are written
        // when something else, such as Priority, has changed.
        DeclareXmlChild(pChildren, u"Note", static_cast<XmlChildWriter>(&CXmlFixture::WriteNotes),
                        static_cast<XmlChildReader>(&CXmlFixture::ReadNote), nullptr, 0);
    }

    bool IsEqual(const CXmlSerializable* pOther) const override
    {
        auto p = dynamic_cast<const CXmlFixture*>(pOther);
        // Limits count only when both objects have one, so leftover values of 3 and 9 with both
        // flags false are equal. The size checks must come before the loops below, which index
        // both lists with one counter.
        if (!p || p->m_nId != m_nId || p->m_bDeleted != m_bDeleted || p->m_strName != m_strName ||
            p->m_strDescription != m_strDescription || p->m_nPriority != m_nPriority || p->m_nCount != m_nCount ||
            p->m_nMode != m_nMode || p->m_dRatio != m_dRatio || p->m_bHasLimit != m_bHasLimit ||
            (m_bHasLimit && p->m_nLimit != m_nLimit) || p->m_vecOrder != m_vecOrder || p->m_setTags != m_setTags ||
            p->m_arrItems.size() != m_arrItems.size() || p->m_arrNotes.size() != m_arrNotes.size())
            return false;
        // Compares position by position, so swapped items make the objects unequal here, while
        // WriteDeltaXml treats the same swap as no change.
        for (size_t i = 0; i < m_arrItems.size(); ++i) {
            if (!m_arrItems[i]->IsEqual(p->m_arrItems[i].get()))
                return false;
        }
        for (size_t i = 0; i < m_arrNotes.size(); ++i) {
            if (!m_arrNotes[i].IsEqual(&p->m_arrNotes[i]))
                return false;
        }
        return true;
    }

    void WriteItems(const XmlChildArgs& args) const
    {
        for (const auto& pItem : m_arrItems)
            args.pSharedList->push_back(pItem);
    }
    // Receives the Items wrapper and replaces the whole list. Clearing first is what lets an empty
    // wrapper in a difference empty the receiver's list. Child names are not checked: each child
    // becomes an item.
    void ReadItems(const _tagXMLNode* pNode, UINT_PTR)
    {
        m_arrItems.clear();
        for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
            auto pItem = std::make_shared<CXmlFixtureItem>();
            pItem->LoadFromXml(pChild);
            m_arrItems.push_back(pItem);
        }
    }
    // Hands out raw pointers into m_arrNotes, so the vector must not change while the collected
    // list is in use.
    void WriteNotes(const XmlChildArgs& args) const
    {
        for (const auto& note : m_arrNotes)
            args.pList->push_back(&note);
    }
    // Receives a single Note element and appends to the list, without clearing it, so that several
    // elements add up. Notes already in the object stay.
    void ReadNote(const _tagXMLNode* pNode, UINT_PTR)
    {
        m_arrNotes.emplace_back();
        m_arrNotes.back().LoadFromXml(pNode);
    }

    LONG m_nId = -1;
    bool m_bDeleted = false;
    CString m_strName;
    CString m_strDescription;
    COleDateTime m_odtCreated;
    COleDateTime m_odtModified;
    COleDateTime m_odtDue;
    SHORT m_nPriority = 0;
    int m_nCount = 0;
    int m_nMode = 0;
    double m_dRatio = 0;
    COleDateTimeSpan m_spanTimeout;
    LONG m_nLimit = 0;
    // Code that sets m_nLimit by hand must set this too, or the limit is neither written nor
    // compared.
    bool m_bHasLimit = false;
    // Order matters here, so {1, 2} differs from {2, 1}, whereas the set below sorts its values
    // and drops duplicates.
    std::vector<LONG> m_vecOrder;
    std::set<LONG> m_setTags;
    // Copying a fixture copies only the pointers, so both copies share their items. To change one
    // copy alone, put a new item in the slot instead of editing the shared one.
    std::vector<std::shared_ptr<CXmlFixtureItem>> m_arrItems;
    std::vector<CXmlFixtureNote> m_arrNotes;
};
