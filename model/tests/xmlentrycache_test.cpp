// Entries kept per class between objects: every object is written as if its entries were declared for
// it alone, whatever its class declares, wherever its members lie, and however objects of one class
// nest.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "model/tests/xmltestutil.h"
#include "model/xml/xmlserializable.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace xmlentrycachetest {

using namespace xmltest;

namespace {

// Declares "Extra" only when it has one, and "Size" with a has-value flag.
class CVarying : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"V"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        DeclareXmlLong(pAttrs, u"Size", m_nSize, 0, &m_bHasSize);
        if (m_bExtra)
            DeclareXmlString(pAttrs, u"Extra", m_strExtra);
        DeclareXmlChild(pChildren, u"Parts", static_cast<XmlChildWriter>(&CVarying::WriteParts), nullptr, nullptr,
                        XML_CHILD_WRAP);
    }
    void WriteParts(const XmlChildArgs& args) const
    {
        for (const auto& pPart : m_arrParts)
            args.pList->push_back(pPart.get());
    }

    LONG m_nId = 0;
    LONG m_nSize = 0;
    bool m_bHasSize = false;
    bool m_bExtra = false;
    CString m_strExtra;
    std::vector<std::unique_ptr<CVarying>> m_arrParts;  // of the same class: written while the owner is
};

struct COwner {
    LONG m_nValue = 0;
};

// Declares the member of an object it points at, not one of its own.
class CView : public CXmlSerializable {
public:
    explicit CView(const COwner* pOwner = nullptr) : m_pOwner(pOwner) {}
    CString GetXmlClassName() const override { return u"View"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr&) const override
    {
        DeclareXmlLong(pAttrs, u"Value", m_pOwner->m_nValue);
    }
    const COwner* m_pOwner;
};

std::unique_ptr<CVarying> Varying(LONG nId)
{
    auto p = std::make_unique<CVarying>();
    p->m_nId = nId;
    return p;
}

std::string WriteList(const std::vector<const CXmlSerializable*>& list)
{
    return U8(CXmlSerializable::ObjectListToXml(XmlObjectList(list.begin(), list.end())));
}

}  // namespace

TEST(XmlEntryCache, EachObjectIsWrittenFromItsOwnDeclarations)
{
    auto a = Varying(1);
    auto b = Varying(2);
    b->m_bExtra = true;
    b->m_strExtra = u"x";
    b->m_nSize = 5;
    b->m_bHasSize = true;
    auto c = Varying(3);
    c->m_arrParts.push_back(Varying(31));
    c->m_arrParts.back()->m_arrParts.push_back(Varying(311));
    c->m_arrParts.back()->m_bExtra = true;
    const std::string strExpected =
        "<V Id=\"1\"><Parts></Parts></V>"
        "<V Extra=\"x\" Id=\"2\" Size=\"5\"><Parts></Parts></V>"
        "<V Id=\"3\"><Parts><V Extra=\"\" Id=\"31\"><Parts><V Id=\"311\"><Parts></Parts></V></Parts></V></Parts></V>";
    // Twice in a row and in another order: what the class kept from one object never leaks into the
    // next.
    EXPECT_EQ(WriteList({a.get(), b.get(), c.get()}), strExpected);
    EXPECT_EQ(WriteList({a.get(), b.get(), c.get()}), strExpected);
    EXPECT_EQ(WriteList({c.get(), a.get()}),
              "<V Id=\"3\"><Parts><V Extra=\"\" Id=\"31\"><Parts><V Id=\"311\"><Parts></Parts></V></Parts></V>"
              "</Parts></V><V Id=\"1\"><Parts></Parts></V>");

    // Loading goes through the members of the object loaded.
    auto pNode = Parse(u"<V Id=\"7\" Size=\"8\" />");
    CVarying loaded;
    loaded.LoadFromXml(pNode.get());
    EXPECT_EQ(loaded.m_nId, 7);
    EXPECT_EQ(loaded.m_nSize, 8);
    EXPECT_TRUE(loaded.m_bHasSize);
    EXPECT_EQ(a->m_nSize, 0);
}

TEST(XmlEntryCache, MembersOutsideTheObjectAreTheirOwners)
{
    COwner one{1}, two{2};
    std::vector<CView> views{CView(&one), CView(&two), CView(&one)};
    std::vector<const CXmlSerializable*> list;
    for (int n = 0; n < 20; ++n)
        for (const CView& view : views) list.push_back(&view);
    std::string strExpected;
    for (int n = 0; n < 20; ++n) strExpected += "<View Value=\"1\" /><View Value=\"2\" /><View Value=\"1\" />";
    EXPECT_EQ(WriteList(list), strExpected);
}

// Each thread keeps entries of its own: objects of one class written on several threads at once.
TEST(XmlEntryCache, ThreadsKeepTheirOwnEntries)
{
    std::vector<std::unique_ptr<CVarying>> objects;
    for (LONG n = 0; n < 4; ++n) objects.push_back(Varying(n));
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (size_t i = 0; i < objects.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n) results[i] = U8(CXmlSerializable::ObjectToXml(objects[i].get()));
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(results[i], "<V Id=\"" + std::to_string(i) + "\"><Parts></Parts></V>");
}

}  // namespace xmlentrycachetest
