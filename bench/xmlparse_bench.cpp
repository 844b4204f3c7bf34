// Parse and write of a 5 MB object list, against pugixml on the same text as a yardstick.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <memory>
#include <string>

#include "infra/xml/xdoc.h"

namespace {

// The shape of an object-list message: one element per object, attributes for its fields, a few child
// elements for its list entries.
const std::string& ObjectList()
{
    static const std::string text = [] {
        std::string s = "<Objects>";
        for (int i = 0; s.size() < 5 * 1000 * 1000; ++i) {
            const std::string n = std::to_string(i);
            s += "<Agent Id=\"" + n + "\" Name=\"Agent " + n + "\" Description=\"Outbound agent of team " +
                 std::to_string(i % 17) + "\" DateCreated=\"2026-03-01T08:15:00.000\" DateModified=\""
                 "2026-11-30T17:45:12.500\" Deleted=\"0\" LocationId=\"" + std::to_string(i % 40) +
                 "\" Login=\"agent" + n + "\" Extension=\"" + std::to_string(4000 + i % 1000) + "\">";
            for (int k = 0; k < 3; ++k)
                s += "<Skill Id=\"" + std::to_string((i + k) % 50) + "\" Level=\"" + std::to_string(k + 1) + "\"/>";
            s += "<Notes>Works the early shift\\, weekdays</Notes></Agent>";
        }
        s += "</Objects>";
        return s;
    }();
    return text;
}

const CString& ObjectListWide()
{
    static const CString text = CString::FromUtf8(ObjectList());
    return text;
}

void BM_ParseObjectList(benchmark::State& state)
{
    const CString& text = ObjectListWide();
    for (auto _ : state) {
        XDoc doc;
        benchmark::DoNotOptimize(doc.Parse(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.GetLength());
}
BENCHMARK(BM_ParseObjectList)->Unit(benchmark::kMillisecond);

// The same without the destruction of the tree.
void BM_ParseObjectListKeepTree(benchmark::State& state)
{
    const CString& text = ObjectListWide();
    for (auto _ : state) {
        auto pDoc = std::make_unique<XDoc>();
        benchmark::DoNotOptimize(pDoc->Parse(text));
        state.PauseTiming();
        pDoc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.GetLength());
}
BENCHMARK(BM_ParseObjectListKeepTree)->Unit(benchmark::kMillisecond);

void BM_ParseObjectListPugixml(benchmark::State& state)
{
    const std::string& text = ObjectList();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseObjectListPugixml)->Unit(benchmark::kMillisecond);

// Bytes are characters of the written text.
void BM_WriteObjectList(benchmark::State& state)
{
    XDoc doc;
    doc.Parse(ObjectListWide());
    int64_t nChars = 0;
    for (auto _ : state) {
        CString xml = doc.ToXml();
        nChars += xml.GetLength();
        benchmark::DoNotOptimize(xml);
    }
    state.SetBytesProcessed(nChars);
}
BENCHMARK(BM_WriteObjectList)->Unit(benchmark::kMillisecond);

// 10 MB of unclosed nesting: parsed without recursion to its error, then destroyed.
void BM_ParseDeepNesting(benchmark::State& state)
{
    std::u16string text;
    for (int i = 0; i < 10 * 1000 * 1000 / 3; ++i) text += u"<a>";
    for (auto _ : state) {
        XDoc doc;
        benchmark::DoNotOptimize(doc.Parse(text.c_str()));
        if (doc.m_parseOptions.m_nErrorCode != XML_PARSE_NOT_CLOSED) state.SkipWithError("unexpected result");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseDeepNesting)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
