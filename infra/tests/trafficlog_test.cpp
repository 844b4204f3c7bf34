#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infra/sockets/asyncsocketex.h"
#include "platform/timeutil.h"
#include "platform/trace.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"

namespace {

// A connection end that is never connected: its traffic logs are opened and closed by hand.
class CLogSocket : public CAsyncSocketEx {
public:
    CLogSocket()
    {
        m_strLocalParty = u"Qel";
        m_strPeerParty = u"Peer";
    }
    using CAsyncSocketEx::OnClose;
};

std::string UtcText(const char* pszFormat)
{
    SYSTEMTIME st;
    GetSystemTime(&st);
    char szText[64];
    if (pszFormat[0] == 'd')
        std::snprintf(szText, sizeof szText, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
    else
        std::snprintf(szText, sizeof szText, "%02u:%02u:%02u.%03u", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    return szText;
}

// A name that is switched off (";" in front, blanks only, empty) gets a log object but never a file:
// not when the connection opens, writes or closes, and not " [<date>].txt" in the working directory.
TEST(TrafficLog, SwitchedOffNamesCreateNoFile)
{
    CTempDir cwd;
    CScopedWorkingDirectory inCwd(cwd.Dir());
    for (const char16_t* pszName : {u"", u";in.txt", u"   ", u" ;in.txt", u"\t;"}) {
        CLogSocket socket;
        socket.SetInputLogFile(pszName);
        socket.SetOutputLogFile(pszName);
        socket.OpenLogFiles();
        socket.LogInput(u"CURTIM 1");
        socket.LogOutputFormatted(u"%s", u"CURTIM 2");
        socket.OnClose(0);  // flushes both logs
    }
    CAsyncSocketEx::CloseAllLogFiles();  // waits for any writer thread
    EXPECT_EQ(ListFolder(cwd.Dir()), std::vector<std::string>{});
}

// Switched on later, the log writes into the new name: its lines and the report of a line it lost carry
// the time of day in UTC, the file the UTC date, whatever the server's zone.
TEST(TrafficLog, NameSwitchedOnLaterWritesUtcLinesAndReportsLostOnes)
{
    CScopedTimeZone zone("Asia/Kathmandu");  // UTC+05:45
    CTempDir dir;
    const std::string strFolder = dir.Utf8("traffic");
    const CString strName = CString::FromUtf8(strFolder + "/in.txt");
    std::string strDateBefore, strBefore, strAfter, strDateAfter;
    TraceHook pfnOld = SetTraceHook(&NoTrace);
    {
        CLogSocket socket;
        socket.SetInputLogFile(u";" + strName);
        socket.OpenLogFiles();
        socket.LogInput(u"switched off");
        socket.SetInputLogFile(strName);
        socket.LogInput(u"lost: the folder is missing");
        CAsyncSocketEx::CloseAllLogFiles();  // written (or lost) by now; the socket keeps its log
        std::filesystem::create_directory(strFolder);
        strDateBefore = UtcText("d");
        strBefore = UtcText("t");
        socket.LogInput(u"CURTIM 1");
        socket.OnClose(0);
    }  // the last holder of the log closes it
    strAfter = UtcText("t");
    strDateAfter = UtcText("d");
    SetTraceHook(pfnOld);

    std::vector<std::string> arrFiles = ListFolder(strFolder);
    ASSERT_EQ(arrFiles.size(), 1u);
    EXPECT_TRUE(arrFiles[0] == "in [" + strDateBefore + "].txt" || arrFiles[0] == "in [" + strDateAfter + "].txt")
        << arrFiles[0];
    std::vector<CString> arrLines = SplitLines(ReadLogText(strFolder + "/" + arrFiles[0]));
    ASSERT_EQ(arrLines.size(), 5u);
    EXPECT_EQ(arrLines[0].Find(u"Socket from Peer to Qel - QEL v"), 0) << arrLines[0].ToUtf8();
    EXPECT_EQ(arrLines[1], CString());
    EXPECT_EQ(arrLines[2].Mid(12), CString(u" : Lines that could not be written to this log file: 1"));
    EXPECT_EQ(arrLines[3].Mid(12), CString(u" : CURTIM 1"));
    EXPECT_EQ(arrLines[4].Mid(12).Find(u" : SOCKET CLOSED (error 0)"), 0) << arrLines[4].ToUtf8();
    const std::string strTime = arrLines[3].Left(12).ToUtf8();
    if (strBefore <= strAfter) {  // not across midnight
        EXPECT_TRUE(strBefore <= strTime && strTime <= strAfter) << strBefore << " " << strTime << " " << strAfter;
    }
}

}  // namespace
