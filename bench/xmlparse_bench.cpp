// Parse and write of a 5 MB object list, against pugixml on the same text as a yardstick: time, and
// the memory a parsed tree holds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "infra/xml/xdoc.h"

// Every heap block of the process is counted by its usable size, so that both parsers are measured
// alike (pugixml takes its memory through the functions set below).
namespace {

std::atomic<int64_t> g_nLiveBytes{0};

void* CountedAlloc(size_t nSize, size_t nAlign = 0)
{
    void* p = nAlign > alignof(std::max_align_t) ? std::aligned_alloc(nAlign, (nSize + nAlign - 1) / nAlign * nAlign)
                                                  : std::malloc(nSize ? nSize : 1);
    if (!p) throw std::bad_alloc();
    g_nLiveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void CountedFree(void* p) noexcept
{
    if (!p) return;
    g_nLiveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(size_t nSize) { return CountedAlloc(nSize); }
void* operator new[](size_t nSize) { return CountedAlloc(nSize); }
void* operator new(size_t nSize, std::align_val_t nAlign) { return CountedAlloc(nSize, static_cast<size_t>(nAlign)); }
void* operator new[](size_t nSize, std::align_val_t nAlign) { return CountedAlloc(nSize, static_cast<size_t>(nAlign)); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { CountedFree(p); }

namespace {

void* PugiAlloc(size_t nSize) { return CountedAlloc(nSize); }

// The heap keeps what an iteration gave back, as a long-running server's heap does. Left to its own
// heuristics, glibc hands large frees back to the kernel or not depending on which benchmark ran
// before, and an iteration then pays, or not, for fresh pages: both parsers are measured without that.
[[maybe_unused]] const bool g_bSetUp = [] {
    pugi::set_memory_management_functions(PugiAlloc, CountedFree);
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    return true;
}();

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

// The bytes a parsed tree holds (its copy of the text included), ours beside pugixml's, with the ratio.
void BM_MemoryObjectList(benchmark::State& state)
{
    const CString& wide = ObjectListWide();
    const std::string& narrow = ObjectList();
    int64_t nOurs = 0, nPugi = 0;
    for (auto _ : state) {
        int64_t nBefore = g_nLiveBytes.load();
        {
            XDoc doc;
            doc.Parse(wide);
            nOurs = g_nLiveBytes.load() - nBefore;
        }
        nBefore = g_nLiveBytes.load();
        {
            pugi::xml_document doc;
            doc.load_buffer(narrow.data(), narrow.size());
            nPugi = g_nLiveBytes.load() - nBefore;
        }
    }
    state.counters["ours_MB"] = static_cast<double>(nOurs) / 1e6;
    state.counters["pugixml_MB"] = static_cast<double>(nPugi) / 1e6;
    state.counters["ratio"] = static_cast<double>(nOurs) / static_cast<double>(nPugi);
}
BENCHMARK(BM_MemoryObjectList)->Unit(benchmark::kMillisecond)->Iterations(1);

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
