/*
 * Formats trace text and passes it to one process-wide hook, held in an atomic so that it can be
 * swapped while other threads trace.
 */
#include "platform/trace.h"

#include <atomic>
#include <cstdio>

#include "platform/codepage.h"

namespace {
void DefaultTraceHook(const char16_t* pszText)
{
    std::string str = Utf16ToUtf8(pszText);
    std::fwrite(str.data(), 1, str.size(), stderr);
}
std::atomic<TraceHook> g_pfnTraceHook{&DefaultTraceHook};
}  // namespace

TraceHook SetTraceHook(TraceHook pfnHook)
{
    // Null is replaced before the exchange, so AfxTraceV can call the hook unchecked.
    return g_pfnTraceHook.exchange(pfnHook ? pfnHook : &DefaultTraceHook);
}

void AfxTraceV(const char16_t* pszFormat, CFormatArgs args)
{
    std::u16string str;
    FormatAppendV(str, pszFormat ? std::u16string_view(pszFormat) : std::u16string_view(), args);
    g_pfnTraceHook.load()(str.c_str());
}
