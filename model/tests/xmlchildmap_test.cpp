/*
 * Checks how a map of objects keyed by a number travels through XML, and how a flat list of
 * objects is read from a document. A CWorkflow holds its nodes in a map and registers a child
 * entry on that map, so writing and loading the workflow pass through the entry to the CNode
 * objects. One test makes the round trip, one feeds in malformed entries and counts the asserts,
 * and the last reads CNode objects without an owner.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "model/xml/objectsfromxml.h"
#include "model/xml/xmlchildmapentry.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::Parse;
using xmltest::U8;

namespace {

class CNode : public CXmlSerializable {
public:
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
        DeclareXmlString(pAttributes, u"Name", m_strName);
    }
    CString GetXmlClassName() const override { return u"WorkflowNode"; }
    CString m_strName;
};

class CWorkflow : public CXmlSerializable {
public:
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
        DeclareXmlLong(pAttributes, u"Id", m_nId, XML_KEY);
        // The entry is put into the map directly, so a null pChildren must be caught here. It
        // receives the address of m_mapNodes, not a copy, and so must not be used after this
        // object is gone.
        if (pChildren)
            (*pChildren)[u"WorkflowNodes"] = std::make_shared<
                CXmlChildMapWithXmlSerializeableEntriesSerializationEntry<LONG, std::shared_ptr<CNode>, CNode>>(&m_mapNodes,
                                                                                                               u"WorkflowNodes");
    }
    CString GetXmlClassName() const override { return u"Workflow"; }
    LONG m_nId = 1;
    std::map<LONG, std::shared_ptr<CNode>> m_mapNodes;
};

std::shared_ptr<CNode> MakeNode(const char16_t* pszName)
{
    auto p = std::make_shared<CNode>();
    p->m_strName = pszName;
    return p;
}

class XmlChildMap : public xmltest::CAssertCounter {};

}  // namespace

TEST_F(XmlChildMap, WritesItemsByKeyAndLoadsThemBack)
{
    CWorkflow flow;
    EXPECT_EQ(U8(CXmlSerializable::ObjectToXml(&flow)), "<Workflow Id=\"1\"><WorkflowNodes></WorkflowNodes></Workflow>");
    flow.m_mapNodes[7] = MakeNode(u"seven");
    // Inserted after 7 but written before it, because std::map iterates in ascending key order.
    flow.m_mapNodes[-3] = MakeNode(u"minus three");
    const CString strXml = CXmlSerializable::ObjectToXml(&flow);
    EXPECT_EQ(U8(strXml), "<Workflow Id=\"1\"><WorkflowNodes>"
                          "<WorkflowNode Key=\"-3\"><Value Name=\"minus three\" /></WorkflowNode>"
                          "<WorkflowNode Key=\"7\"><Value Name=\"seven\" /></WorkflowNode>"
                          "</WorkflowNodes></Workflow>");
    EXPECT_EQ(U8(flow.m_mapNodes[7]->GetXmlName()), "WorkflowNode");  // the instance name is cleared again

    CWorkflow loaded;
    // Loading replaces the map instead of merging into it: key 99 must be gone, which leaves two
    // nodes, not three.
    loaded.m_mapNodes[99] = MakeNode(u"old");
    loaded.LoadFromXml(Parse(strXml).get());
    ASSERT_EQ(loaded.m_mapNodes.size(), 2u);
    EXPECT_EQ(U8(loaded.m_mapNodes[-3]->m_strName), "minus three");
    EXPECT_EQ(U8(loaded.m_mapNodes[7]->m_strName), "seven");

    // A map never shows in a difference.
    CWorkflow other;
    EXPECT_EQ(U8(CXmlSerializable::WriteDeltaXml(&flow, &other)), U8(CXmlSerializable::WriteDeltaXml(&other, &other)));
}

TEST_F(XmlChildMap, SkipsMisshapenItems)
{
    CWorkflow flow;
    // Seven of the ten entries are dropped: two values, no value, text only, no key, "5x", a
    // number too large for a LONG, and a foreign element name. The first entry shares key 1 with
    // the second, whose "b" is what remains.
    flow.LoadFromXml(Parse(u"<Workflow><WorkflowNodes>"
                           u"<workflownode KEY=\"1\"><Anything Name=\"a\"/></workflownode>"
                           u"<WorkflowNode Key=\"1\"><Value Name=\"b\"/></WorkflowNode>"
                           u"<WorkflowNode Key=\"2\"><Value/><Value/></WorkflowNode>"
                           u"<WorkflowNode Key=\"3\"></WorkflowNode>"
                           u"<WorkflowNode Key=\"4\">text</WorkflowNode>"
                           u"<WorkflowNode><Value Name=\"c\"/></WorkflowNode>"
                           u"<WorkflowNode Key=\"5x\"><Value Name=\"d\"/></WorkflowNode>"
                           u"<WorkflowNode Key=\"99999999999\"><Value Name=\"e\"/></WorkflowNode>"
                           u"<Other Key=\"6\"><Value Name=\"f\"/></Other>"
                           u"<WorkflowNode Key=\"8\"><Value Name=\"g\"/></WorkflowNode>"
                           u"</WorkflowNodes></Workflow>")
                         .get());
    // Must stop the test on failure, since operator[] below would insert a null node for a missing
    // key.
    ASSERT_EQ(flow.m_mapNodes.size(), 2u);
    EXPECT_EQ(U8(flow.m_mapNodes[1]->m_strName), "b");
    EXPECT_EQ(U8(flow.m_mapNodes[8]->m_strName), "g");
    EXPECT_EQ(xmltest::g_nAsserts, AssertsInDebug(7));
}

TEST_F(XmlChildMap, ObjectsFromXmlTakesAllOrNothing)
{
    auto list = ObjectsFromXml<CNode>(u"<Any><WorkflowNode Name=\"a\"/><workflownode Name=\"b\"/></Any>");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(U8(list[0]->m_strName), "a");
    EXPECT_EQ(U8(list[1]->m_strName), "b");
    // One foreign element discards the valid one before it too. An empty result therefore means
    // either a rejected list or no elements.
    EXPECT_TRUE(ObjectsFromXml<CNode>(u"<Any><WorkflowNode Name=\"a\"/><Other/></Any>").empty());
    EXPECT_TRUE(ObjectsFromXml<CNode>(u"<Any></Any>").empty());
}
