// Writing a 5 MB object-list document with the XML serialisation framework: objects of a dozen
// attributes of the usual kinds and a short keyed child list each, as configuration objects look; and
// loading the objects back from the parsed document.
#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <vector>

#include "infra/xml/xdoc.h"
#include "model/xml/xmlserializable.h"
#include "platform/oledatetime.h"

namespace {

// Builds a list of synthetic objects once, then times either turning the whole list into XML or
// parsing that XML and loading it into objects made beforehand. Each class describes its
// attributes and children in DefineXmlEntries, binding XML names to its fields, and the framework
// works from those descriptions. The object class hands its nested members over through a writer
// callback. Values are derived from a running number, so every run works on the same data.
class CBenchMember : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"Member"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        DeclareXmlInt(pAttrs, u"Level", m_nLevel);
    }
    LONG m_nId = 0;
    int m_nLevel = 0;
};

// One list entry, with attributes of several kinds and a wrapped Skills list. The base class
// declares its own entries first, then this class adds to the same maps.
class CBenchObject : public CXmlSerializable {
public:
    CString GetXmlClassName() const override { return u"Agent"; }
    void DefineXmlEntries(const XmlEntryMapPtr& pAttrs, const XmlEntryMapPtr& pChildren) const override
    {
        CXmlSerializable::DefineXmlEntries(pAttrs, pChildren);
        DeclareXmlLong(pAttrs, u"Id", m_nId, XML_KEY);
        DeclareXmlBool(pAttrs, u"Deleted", m_bDeleted);
        DeclareXmlString(pAttrs, u"Name", m_strName);
        DeclareXmlString(pAttrs, u"Description", m_strDescription);
        DeclareXmlDateTime(pAttrs, u"DateCreated", m_odtCreated, XML_WRITE_ONLY);
        DeclareXmlDateTime(pAttrs, u"DateModified", m_odtModified, XML_WRITE_ONLY);
        DeclareXmlShort(pAttrs, u"Type", m_nType);
        DeclareXmlInt(pAttrs, u"Priority", m_nPriority);
        DeclareXmlEnum(pAttrs, u"State", m_nState);
        DeclareXmlDouble(pAttrs, u"Ratio", m_dRatio);
        DeclareXmlString(pAttrs, u"Login", m_strLogin);
        DeclareXmlLongSet(pAttrs, u"Groups", m_setGroups);
        // The casts turn a member function of this class into the framework's common writer type,
        // so it may only be called on a CBenchObject. The null argument leaves one callback slot
        // empty.
        DeclareXmlChild(pChildren, u"Skills", static_cast<XmlChildWriter>(&CBenchObject::WriteSkills), nullptr,
                        static_cast<XmlChildWriter>(&CBenchObject::WriteSkills), XML_CHILD_WRAP);
    }
    void WriteSkills(const XmlChildArgs& args) const
    {
        // Passes pointers to the vector's own elements without giving up ownership, so m_arrSkills
        // must not grow or be destroyed while the list is in use.
        for (const CBenchMember& m : m_arrSkills)
            args.pList->push_back(&m);
    }

    LONG m_nId = 0;
    bool m_bDeleted = false;
    CString m_strName;
    CString m_strDescription;
    COleDateTime m_odtCreated;
    COleDateTime m_odtModified;
    SHORT m_nType = 2;
    int m_nPriority = 0;
    int m_nState = 0;
    double m_dRatio = 0;
    CString m_strLogin;
    std::set<LONG> m_setGroups;
    std::vector<CBenchMember> m_arrSkills;
};

// Adds objects until their serialised text reaches the target, so the count follows from the real
// output size. The last object may overshoot; nChars returns the length actually reached.
XmlSharedObjectList MakeObjects(size_t nTargetChars, size_t& nChars)
{
    XmlSharedObjectList list;
    CString strText;
    for (LONG n = 1; strText.GetLength() < static_cast<int>(nTargetChars); ++n) {
        auto p = std::make_shared<CBenchObject>();
        p->m_nId = n;
        p->m_strName.Format(u"Agent %d", n);
        // The quotes and the ampersand make the writer escape characters in every description.
        p->m_strDescription.Format(u"Team \"North\" & partners, desk %d", n % 97);
        // The day stays within 1 to 28, so it exists in every month. For n = 100 this gives
        // 2024-05-17 04:40:40.
        p->m_odtCreated = COleDateTime(2024, 1 + n % 12, 1 + n % 28, n % 24, n % 60, n % 60);
        p->m_odtModified = COleDateTime(2025, 1 + n % 12, 1 + n % 28, n % 24, n % 60, n % 60);
        p->m_nPriority = n % 10;
        p->m_nState = n % 4;
        p->m_dRatio = 0.125 * (n % 16);
        p->m_strLogin.Format(u"agent%05d", n);
        // The three ranges, 0 to 6, 10 to 20 and 30 to 42, do not overlap, so the set always holds
        // three values; n = 100 gives 2, 11 and 39.
        p->m_setGroups = {n % 7, n % 11 + 10, n % 13 + 30};
        for (LONG s = 0; s < 3; ++s) {
            p->m_arrSkills.emplace_back();
            // Three consecutive numbers modulo 50 stay distinct, so keys do not repeat within one
            // object: n = 49 gives 49, 0 and 1.
            p->m_arrSkills.back().m_nId = (n + s) % 50;
            p->m_arrSkills.back().m_nLevel = static_cast<int>(s + 1);
        }
        list.push_back(p);
        strText += CXmlSerializable::ObjectToXml(p);
    }
    nChars = static_cast<size_t>(strText.GetLength());
    return list;
}

void BM_WriteObjectList5MB(benchmark::State& state)
{
    size_t nChars = 0;
    // nChars adds up the objects serialised one by one, so the Agents wrapper is not in the
    // reported throughput.
    XmlSharedObjectList list = MakeObjects(5 * 1024 * 1024, nChars);
    CString strWrapper = u"Agents";
    for (auto _ : state) {
        CString strXml = CXmlSerializable::ObjectListToXml(list, nullptr, &strWrapper);
        benchmark::DoNotOptimize(strXml.GetString());
    }
    // Bytes of the document as it goes out (ASCII text: one byte a character).
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(nChars));
    state.counters["objects"] = static_cast<double>(list.size());
}
BENCHMARK(BM_WriteObjectList5MB)->Unit(benchmark::kMillisecond);

// Parses the written document and loads every object from it. Bytes are characters of the document.
void BM_LoadObjectList5MB(benchmark::State& state)
{
    size_t nChars = 0;
    XmlSharedObjectList list = MakeObjects(5 * 1024 * 1024, nChars);
    CString strWrapper = u"Agents";
    const CString strXml = CXmlSerializable::ObjectListToXml(list, nullptr, &strWrapper);
    // Created once and loaded again in each iteration, so their construction is not timed.
    std::vector<CBenchObject> objects(list.size());
    for (auto _ : state) {
        XDoc doc;
        doc.Parse(strXml);
        size_t i = 0;
        // The modulo keeps the index inside the vector even if the root has more children than
        // there are objects. The vector is not empty, since MakeObjects adds at least one object
        // for a positive target.
        for (const _tagXMLNode* pNode : doc.GetRootElement()->m_arrChildren)
            objects[i++ % objects.size()].LoadFromXml(pNode);
        benchmark::DoNotOptimize(objects.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(strXml.GetLength()));
}
BENCHMARK(BM_LoadObjectList5MB)->Unit(benchmark::kMillisecond);

}  // namespace
