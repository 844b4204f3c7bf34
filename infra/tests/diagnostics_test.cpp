/*
 * Tests thread names and stack traces on live threads. The name tests call SetThreadName and
 * compare the display text, the log lines caught by CMemoryAppLog and the name the kernel shows
 * under /proc. Names sit in a table that outlives a single call, so the tests empty it with
 * ClearThreadNames. The trace tests walk the calling thread and a thread parked in
 * QelTestBlockHere, then search the text for those known functions.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include "infra/threads/stackwalker.h"
#include "infra/threads/threadname.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "testsupport/logcapture.h"
#include "testsupport/logcapture.h"

// Named functions for the traces to find; outside any anonymous namespace so the dynamic symbol table
// has them.
__attribute__((noinline)) CString QelTestTraceHere(int nMaxFrames)
{
    // The walk covers the running thread, so this function heads the trace; noinline keeps its
    // frame from merging into the test body.
    StackWalker walker;
    CString strTrace = walker.GetStackTrace(u"\t\t", nMaxFrames, GetCurrentThreadId());
    return strTrace;
}

// Raises the flag before it waits, so a thread seen waiting here has already set it. The wait has
// no timeout: the caller must signal the event before joining.
__attribute__((noinline)) void QelTestBlockHere(std::atomic<bool>* pbStarted, CSyncHandle hRelease)
{
    *pbStarted = true;
    WaitForSingleObject(hRelease, INFINITE);
    asm volatile("");  // keeps the call from becoming a tail call
}

namespace {
// Reads the kernel's name for a thread of this process. getline drops the line feed, and a thread
// that has ended gives an empty string because the file no longer opens.
std::string ReadComm(DWORD dwThreadId)
{
    std::ifstream in("/proc/self/task/" + std::to_string(dwThreadId) + "/comm");
    std::string str;
    std::getline(in, str);
    return str;
}

TEST(ThreadName, DisplayTextAndStartStopLines)
{
    CMemoryAppLog app(2);
    ClearThreadNames();
    EXPECT_EQ(GetThreadDisplayName(1234), CString(u"Thread ID 1234"));
    SetThreadName(1234, u"Alarm thread");
    EXPECT_EQ(GetThreadDisplayName(1234), CString(u"Alarm thread (Thread ID 1234)"));
    SetThreadName(1234, u"Alarm thread");  // same name: no second line
    SetThreadName(1234, u"SetReadyOnThread for survey %d", 17);
    EXPECT_EQ(GetThreadDisplayName(1234), CString(u"SetReadyOnThread for survey 17 (Thread ID 1234)"));
    SetThreadName(1234, u"");
    EXPECT_EQ(GetThreadDisplayName(1234), CString(u"Thread ID 1234"));
    SetThreadName(99, u"");  // a thread without a name still writes its stopped line

    // Five calls leave four lines: the repeated name is silent, and a rename logs a new start
    // without a stop for the old name.
    auto lines = app.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(int(LOG_LEVEL_DEBUG2), CString(u"Thread 1234 started: Alarm thread")));
    EXPECT_EQ(lines[1].second, CString(u"Thread 1234 started: SetReadyOnThread for survey 17"));
    EXPECT_EQ(lines[2].second, CString(u"Thread 1234 stopped: SetReadyOnThread for survey 17"));
    EXPECT_EQ(lines[3].second, CString(u"Thread 99 stopped: "));
}

TEST(ThreadName, LinesOnlyFromDebugLevelTwoAndTableWithoutApplication)
{
    {
        // The inner block ends the log's life, so the next name is set with no application around.
        CMemoryAppLog app(1);
        SetThreadName(4321, u"Quiet");
        EXPECT_TRUE(app.Lines().empty());
    }
    SetThreadName(4322, u"No application");
    EXPECT_EQ(GetThreadDisplayName(4322), CString(u"No application (Thread ID 4322)"));
    ClearThreadNames();
    EXPECT_EQ(GetThreadDisplayName(4321), CString(u"Thread ID 4321"));
}

TEST(ThreadName, SystemToolsSeeTheNameCutToFifteenBytes)
{
    std::thread th([] {
        // The kernel keeps 15 bytes and a null, so the cut falls just after the second space.
        SetThreadName(GetCurrentThreadId(), u"Logging thread QelDebug");
        EXPECT_EQ(ReadComm(GetCurrentThreadId()), "Logging thread ");
        SetThreadName(GetCurrentThreadId(), u"");
    });
    th.join();

    // One promise hands out the id; the other keeps the thread alive until its name is read, as
    // its /proc entry vanishes with it.
    std::promise<DWORD> id;
    std::promise<void> done;
    std::thread other([&] {
        id.set_value(GetCurrentThreadId());
        done.get_future().wait();
    });
    DWORD dwOther = id.get_future().get();
    SetThreadName(dwOther, u"Named from outside");
    EXPECT_EQ(ReadComm(dwOther), "Named from outs");
    done.set_value();
    other.join();
    ClearThreadNames();
}

TEST(StackWalker, OwnThreadTraceStartsAtTheCallerWithPrefixAndNoTrailingLineFeed)
{
    CString strTrace = QelTestTraceHere(-1);
    std::string strUtf8 = strTrace.ToUtf8();
    std::vector<CString> arrLines;
    int nStart = 0;
    // Find turns negative after the last line feed, so the final piece is added after the loop.
    for (int nEnd; (nEnd = strTrace.Find(u'\n', nStart)) >= 0; nStart = nEnd + 1)
        arrLines.push_back(strTrace.Mid(nStart, nEnd - nStart));
    arrLines.push_back(strTrace.Mid(nStart));
    ASSERT_GE(arrLines.size(), 3u) << strUtf8;
    EXPECT_NE(strTrace.Right(1), CString(u"\n"));
    EXPECT_GE(arrLines[0].Find(u"QelTestTraceHere(int)"), 0) << strUtf8;
    EXPECT_LT(strTrace.Find(u"StackWalker::"), 0) << strUtf8;
    // Two tabs of prefix, an address of 16 upper-case hex digits, a part in parentheses, the fixed
    // file text, then the function.
    const std::regex rxFrame("\t\t[0-9A-F]{16} \\(.+\\): \\(filename not available\\): .+");
    for (const CString& strLine : arrLines)
        EXPECT_TRUE(std::regex_match(strLine.ToUtf8(), rxFrame)) << strLine.ToUtf8();

    EXPECT_EQ(SplitLines(QelTestTraceHere(2) + u"\r\n").size(), 1u);  // two lines joined by one '\n'
    CString strTwo = QelTestTraceHere(2);
    // First and last line feed at one position rule out a third line.
    EXPECT_EQ(strTwo.Find(u'\n'), strTwo.ReverseFind(u'\n'));
    // Remove returns how many line feeds it took out, one fewer than the lines; a huge limit must
    // match -1.
    CString strMany = QelTestTraceHere(100000);
    EXPECT_EQ(strMany.Remove(u'\n'), static_cast<int>(arrLines.size()) - 1);
}

TEST(StackWalker, OtherThreadTraceShowsWhereItWaits)
{
    CTestClock clock;  // shows when the thread waits
    std::atomic<bool> bStarted{false};
    // Manual reset and initially unset, so the thread stays blocked until SetEvent.
    CSyncHandle hRelease = CreateEvent(TRUE, FALSE);
    std::promise<DWORD> id;
    std::thread th([&] {
        id.set_value(GetCurrentThreadId());
        QelTestBlockHere(&bStarted, hRelease);
    });
    DWORD dwThread = id.get_future().get();
    ASSERT_TRUE(clock.WaitUntilThreadWaits(dwThread));
    EXPECT_TRUE(bStarted);

    // Two walkers at once, from two threads, both get a full trace.
    auto fnTrace = [&] {
        StackWalker walker;
        return walker.GetStackTrace(u"> ", 20, dwThread);
    };
    // The async policy forces real threads; the default could run each trace lazily inside get().
    auto a = std::async(std::launch::async, fnTrace);
    auto b = std::async(std::launch::async, fnTrace);
    CString strA = a.get();
    CString strB = b.get();
    // Release comes only after both traces are in, or the frame searched for could be gone.
    SetEvent(hRelease);
    th.join();
    EXPECT_GE(strA.Find(u"QelTestBlockHere("), 0) << strA.ToUtf8();
    EXPECT_GE(strB.Find(u"QelTestBlockHere("), 0) << strB.ToUtf8();
    EXPECT_EQ(strA.Find(u"> "), 0);
}

TEST(StackWalker, UnknownThreadGivesEmptyText)
{
    StackWalker walker;
    // The id lies far above the largest one Linux hands out.
    EXPECT_TRUE(walker.GetStackTrace(u"\t", 10, 0x7FFFFFF0).IsEmpty());
    EXPECT_EQ(StackWalker::GetFunctionName(reinterpret_cast<const void*>(&QelTestTraceHere)),
              CString(u"QelTestTraceHere(int)"));
}
}  // namespace
