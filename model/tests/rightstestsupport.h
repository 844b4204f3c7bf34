// What the tests of the rights profiles share: a bare rights table, an XML owner of one, a stand-in for the
// relations between objects, and archive round trips.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "model/core/objecttype.h"
#include "model/core/qxsharedapp.h"
#include "model/rights/restrictionobjectsettings.h"
#include "model/xml/xmlserializable.h"
#include "platform/archive.h"
#include "platform/memfile.h"

namespace rightstest {

// A rights table with an empty catalogue.
class CTable : public CRestrictionObjectSettings {
public:
    // The option rows are left as the caller passed them, whereas GetObjects empties its rows.
    void GetOptions(SHORT, CRightsOptionRows&) const override {}
    void GetObjects(SHORT, CRightsObjectRows& rows) const override { rows.Clear(); }
};

// An element holding nothing but a rights table, as a rights part declares it.
class CTableOwner : public CXmlSerializable, public CTable {
public:
    CString GetXmlClassName() const override { return u"Owner"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
        // The cast turns a member of CTableOwner into the general writer type, which works only
        // when it is called on an object that really is a CTableOwner. The same writer is passed
        // in both writer places.
        const auto pfnWriter = static_cast<XmlChildWriter>(&CTableOwner::WriteTable);
        DeclareXmlChild(pChildren, u"RestrictionObjectSettings", pfnWriter,
                        static_cast<XmlChildReader>(&CTableOwner::ReadTable), pfnWriter,
                        XML_CHILD_ID_FILTER | XML_CHILD_WRAP | XML_CHILD_SHARED);
    }
    void WriteTable(const XmlChildArgs& args) const { WriteXmlObjectSettings(args); }
    void ReadTable(const _tagXMLNode* pNode, UINT_PTR nContext) { ReadXmlObjectSettings(pNode, nContext); }
};

// The relations of the objects a test names; installed for the test's lifetime.
class CRelations : public CQxSharedApp::IRelatedObjects {
public:
    // One link from a job to its target, where nType is the kind of the target. The link's own Id
    // is the key in m_links.
    struct CLink {
        LONG nJobId;
        SHORT nType;
        LONG nTargetId;
    };

    // Registers a raw pointer to this object. The destructor resets it to null and not to an
    // earlier one, so two of these must not overlap: the end of the inner would leave the outer
    // uninstalled.
    CRelations() { CQxSharedApp::SetRelatedObjects(this); }
    ~CRelations() override { CQxSharedApp::SetRelatedObjects(nullptr); }

    bool GetScheduleJobLinkId(LONG nScheduleId, LONG& nJobLinkId) override { return Find(m_schedules, nScheduleId, nJobLinkId); }
    bool GetJobLinkTarget(LONG nLinkId, LONG& nJobId, SHORT& nType, LONG& nTargetId) override
    {
        auto it = m_links.find(nLinkId);
        if (it == m_links.end())
            return false;
        // The outputs are written only once the link is found. On a miss the caller's values stay
        // as they were.
        std::tie(nJobId, nType, nTargetId) = std::tie(it->second.nJobId, it->second.nType, it->second.nTargetId);
        return true;
    }
    bool GetFirstJobLinkOfJob(LONG nJobId, LONG& nJobLinkId) override
    {
        // The map is keyed by link, so the job has to be searched for. Map order makes the first
        // match the lowest link Id.
        for (const auto& [nId, link] : m_links) {
            if (link.nJobId == nJobId) {
                nJobLinkId = nId;
                return true;
            }
        }
        return false;
    }
    bool GetAgentOutboundGroupId(LONG nAgentId, LONG& nGroupId) override { return Find(m_agentGroups, nAgentId, nGroupId); }
    bool GetLocationCurrentAgentId(LONG nLocationId, LONG& nAgentId) override
    {
        return Find(m_locationAgents, nLocationId, nAgentId);
    }
    // Only the presence of the key counts. Storing false would still leave the group live, so a
    // test has to erase the key to end it.
    bool IsOutboundGroupLive(LONG nGroupId) override { return m_liveGroups.count(nGroupId) != 0; }
    bool GetFirstOutboundGroupOfTask(LONG nTaskId, LONG& nGroupId) override
    {
        // Snapshot order: ascending group Id.
        for (const auto& [nGroup, nTask] : m_groupTasks) {
            // A group that works for the task but is not live is passed over, and the search goes
            // on to the next higher Id.
            if (nTask == nTaskId && m_liveGroups.count(nGroup)) {
                nGroupId = nGroup;
                return true;
            }
        }
        return false;
    }
    bool GetContactListTaskId(LONG nListId, LONG& nTaskId) override { return Find(m_listTasks, nListId, nTaskId); }

    // An outbound group that exists and is not deleted, working for the task.
    void AddGroup(LONG nGroupId, LONG nTaskId = -1)
    {
        m_liveGroups[nGroupId] = true;
        m_groupTasks[nGroupId] = nTaskId;
    }

    // Tests fill these maps directly, each from an object's Id to the Id it leads to. A key left
    // out stands for a relation that cannot be resolved.
    std::map<LONG, LONG> m_schedules;
    std::map<LONG, CLink> m_links;
    std::map<LONG, LONG> m_agentGroups;
    std::map<LONG, LONG> m_locationAgents;
    std::map<LONG, bool> m_liveGroups;
    std::map<LONG, LONG> m_groupTasks;
    std::map<LONG, LONG> m_listTasks;

private:
    static bool Find(const std::map<LONG, LONG>& map, LONG nKey, LONG& nValue)
    {
        auto it = map.find(nKey);
        if (it == map.end())
            return false;
        nValue = it->second;
        return true;
    }
};

template <class T>
std::vector<BYTE> Store(T& object)
{
    CMemFile file;
    {
        // The inner block ends the archive before the bytes are taken. Its destructor flushes what
        // is still buffered, so reading the file earlier could miss the end of the data.
        CArchive ar(&file, CArchive::store);
        object.Serialize(ar);
    }
    return file.GetData();
}

// Reads into the object as it stands, without clearing it, so tests can see what loading keeps.
// Archive exceptions pass through to the caller.
template <class T>
void Load(T& object, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    object.Serialize(ar);
}

// Keeps the given order and any duplicates, so sorting seen in a test is the table's own work.
inline CList<LONG, LONG> Ids(std::initializer_list<LONG> ids)
{
    CList<LONG, LONG> list;
    for (LONG nId : ids)
        list.AddTail(nId);
    return list;
}

template <class T>
std::vector<T> ToVector(const CList<T, T>& list)
{
    std::vector<T> vec;
    // GetNext returns the element and moves the position on, which becomes null after the last
    // one. An empty list gives an empty vector. Order is kept, so comparing vectors checks it too.
    for (POSITION pos = list.GetHeadPosition(); pos;)
        vec.push_back(list.GetNext(pos));
    return vec;
}

}  // namespace rightstest
