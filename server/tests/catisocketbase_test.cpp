// What both interviewer connections share: the uploads of recordings and softphone traces, as a client
// frames them (16-bit line, zip archive behind it), their errors and the folders they land in, the
// timing of commands, and the agent's prefix of the trace lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/tasks/surveytask.h"
#include "platform/timeutil.h"
#include "server/base/wavfile.h"
#include "server/sockets/catisocketbase.h"
#include "server/tests/servertestutil.h"
#include "server/tests/updatetestenv.h"
#include "server/tests/testzip.h"
#include "testsupport/tempdir.h"
#include "tevcmn/statictools.h"

namespace {

// A connection that is never connected, logged in, with a command that takes as long as it is told.
class CTestCatiSocket : public CCatiSocketBase {
public:
    CTestCatiSocket() : CCatiSocketBase(false)
    {
        InitCommandMap();
        SetLoggedOn(true);
    }
    CSocketCommandMap* GetCommandMap() override { return &s_map; }
    void InitCommandMap() override
    {
        s_map.FillOnce([this](CSocketCommandMap& map) {
            CCatiSocketBase::InitCommandMap();
            map.CopyCommands(*CCatiSocketBase::GetCommandMap());
            map.SetAt(u"SLEEPS", CSocketCommand(&CTestCatiSocket::ProcessCommandSLEEPS, false, CSocketCommand::check_list, {1}));
        });
    }
    void ProcessCommandSLEEPS(CStringArray& arrArgs)
    {
        m_pClock->Advance(static_cast<DWORD>(CStaticTools::ToLong(arrArgs[0])));
    }
    void SendBytes(const void* pData, int nLength) override
    {
        m_strSent.append(static_cast<const char*>(pData), static_cast<size_t>(nLength));
    }
    void Feed(const std::string& strBytes)
    {
        InjectReceivedBytes(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<int>(strBytes.size()));
    }
    // What was sent, as text.
    std::string Sent() const
    {
        std::u16string str;
        for (size_t i = 0; i + 1 < m_strSent.size(); i += 2)
            str += static_cast<char16_t>(static_cast<BYTE>(m_strSent[i]) | (static_cast<BYTE>(m_strSent[i + 1]) << 8));
        return CString(str).ToUtf8();
    }
    CString TraceFormat() const { return GetLogLineFormat(); }

    CTestClock* m_pClock = nullptr;
    std::string m_strSent;

private:
    static CSocketCommandMap s_map;
};
CSocketCommandMap CTestCatiSocket::s_map;

// A line as the client sends it: UTF-16LE, ended by a carriage return.
std::string Line(const CString& strLine)
{
    const CString strText = strLine + u"\r";
    std::string str;
    for (char16_t ch : strText.view()) {
        str += static_cast<char>(ch & 0xFF);
        str += static_cast<char>(ch >> 8);
    }
    return str;
}

using testzip::Zip;

// 16-bit mono at 8000 Hz.
std::string Wav(const std::string& strSound)
{
    std::string v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0,
                     static_cast<char>(0x80), 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', static_cast<char>(strSound.size()), 0, 0, 0};
    return v + strSound;
}

using servertest::ReadFile;

// "SNDSRE" with its payload; the checksum is the payload's unless one is given.
std::string Recording(int nType, LONG nObjectId, const CString& strName, const std::string& strPayload, const char* pszChecksum = nullptr)
{
    CString strLine;
    strLine.Format(u"SNDSRE %d %ld %s 2026-03-02T10:00:00.000 %ld ", nType, nObjectId, CAsyncSocketEx::EncodeParameter(strName),
                   static_cast<LONG>(strPayload.size()));
    strLine += pszChecksum ? CString::FromUtf8(pszChecksum)
                           : CStaticTools::ToString(static_cast<uint32_t>(CStaticTools::GetChecksumForMemory(strPayload.data(), strPayload.size())));
    return Line(strLine) + strPayload;
}

std::string Trace(const CString& strName, const std::string& strPayload)
{
    CString strLine;
    strLine.Format(u"SNDLOG %s %ld", CAsyncSocketEx::EncodeParameter(strName), static_cast<LONG>(strPayload.size()));
    return Line(strLine) + strPayload;
}

class CatiSocketBaseTest : public updatetest::CUpdateTest {
protected:
    void SetUp() override
    {
        updatetest::CUpdateTest::SetUp();
        CSettings::SetString(34, CString::FromUtf8(m_dir.Utf8("calls")));
        std::filesystem::create_directories(m_dir.Utf8("calls"));
        m_socket.SetAgentId(7);
        m_socket.SetActionSourceId(3);
        m_socket.m_pClock = &m_clock;
    }
    void TearDown() override
    {
        CTasks::EraseAll();
        CGeneralSetting::EraseAll();
        updatetest::CUpdateTest::TearDown();
    }
    bool Logged(const char* psz) { return m_app->HasLine(psz); }

    CTestClock m_clock{2026, 3, 2, 9, 0, 0};
    CTempDir m_dir;
    CTestCatiSocket m_socket;
};

TEST_F(CatiSocketBaseTest, CallRecordingArrivingInPiecesIsStoredOnceAndAnswered)
{
    const std::string strBytes = Recording(1, 345, u"c:\\rec\\call 345.wav", Zip(Wav("abcd"))) + Line(u"HEARTB 1 2");
    // Every piece but the last only waits.
    const size_t nCut = strBytes.size() - Line(u"HEARTB 1 2").size() - 3;
    m_socket.Feed(strBytes.substr(0, 40));
    m_socket.Feed(strBytes.substr(40, nCut - 40));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("calls/call 345.wav")));
    EXPECT_EQ(m_socket.Sent(), "");
    m_socket.Feed(strBytes.substr(nCut));
    // Stored under the last component of its name, answered with the name as it came.
    const std::string strFile = ReadFile(m_dir.Utf8("calls/call 345.wav"));
    ASSERT_EQ(strFile.size(), 48u);
    EXPECT_EQ(strFile.substr(44), "abcd");
    EXPECT_NE(m_socket.Sent().find("SNDSRE 1 345 c:\\rec\\call\f345.wav\r"), std::string::npos) << m_socket.Sent();
    // The line behind the payload was read as a line of its own.
    EXPECT_NE(m_socket.Sent().find("HEARTB"), std::string::npos) << m_socket.Sent();
}

TEST_F(CatiSocketBaseTest, RecordingErrorsAreLoggedAndConsumeExactlyTheirBytes)
{
    const struct {
        std::string strBytes;
        const char* pszError;
    } cases[] = {
        {Recording(1, 5, u"a.wav", Zip(Wav("ab")), "12345"),
         "Unable to process recording data (type 1) for object 5: Invalid checksum (calculated "},
        {Recording(1, 6, u"a.wav", "no zip archive"), "Unable to process recording data (type 1) for object 6: Invalid zip-file"},
        {Recording(0, 99, u"a.wav", Zip(Wav("ab"))), "Unable to process recording data (type 0) for object 99: Invalid task"},
    };
    for (const auto& c : cases) {
        m_socket.m_strSent.clear();
        m_socket.Feed(c.strBytes + Line(u"HEARTB 1 x"));
        EXPECT_TRUE(Logged(c.pszError)) << c.pszError;
        // The next command was dispatched: nothing of the payload was taken for a line.
        EXPECT_NE(m_socket.Sent().find("HEARTB"), std::string::npos) << c.pszError;
        EXPECT_EQ(m_socket.Sent().find("SNDSRE"), std::string::npos) << c.pszError;
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Utf8("calls")));
}

TEST_F(CatiSocketBaseTest, ALengthThatNamesNoPayloadReadsNothingBeyondTheLine)
{
    // A negative length: the command fails with what was buffered behind it; the connection goes on.
    m_socket.Feed(Line(u"SNDSRE 1 5 a.wav 2026-03-02T10:00:00.000 -5 0") + "\x01\x02");
    m_socket.Feed(Line(u"HEARTB 1 x"));
    EXPECT_NE(m_socket.Sent().find("HEARTB"), std::string::npos) << m_socket.Sent();
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Utf8("calls")));
}

TEST_F(CatiSocketBaseTest, TaskRecordingsAppendInTheTasksFolderAndOtherTypesAreDropped)
{
    auto pTask = std::make_shared<CSurveyTask>();
    pTask->SetId(12);
    pTask->SetName(u"Survey");
    pTask->SetWorkingDirectory(CString::FromUtf8(m_dir.Utf8("task")));
    std::filesystem::create_directories(m_dir.Utf8("task"));
    ASSERT_TRUE(CTasks::Add(pTask, true));
    m_socket.Feed(Recording(0, 12, u"../../interview.wav", Zip(Wav("ab"))));
    m_socket.Feed(Recording(0, 12, u"interview.wav", Zip(Wav("cd"))));
    // Appended to one file inside the task's folder; no answer on this connection.
    EXPECT_EQ(ReadFile(m_dir.Utf8("task/interview.wav")).substr(44), "abcd");
    EXPECT_EQ(m_socket.Sent(), "");
    // A path of dots names no file: refused.
    m_socket.Feed(Recording(0, 12, u"x/..", Zip(Wav("ab"))));
    EXPECT_TRUE(Logged("CTask::AddStereoRecord: "));
    m_socket.Feed(Recording(2, 12, u"other.wav", Zip(Wav("ab"))));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("task/other.wav")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("calls/other.wav")));
    EXPECT_EQ(m_socket.Sent(), "");
}

TEST_F(CatiSocketBaseTest, SoftphoneTracesGoToTheAgentsFolder)
{
    CSettings::SetSoftphoneTracePath(CString::FromUtf8(m_dir.Utf8("traces")));
    const struct {
        const char16_t* pszName;
        const char* pszPath;
    } cases[] = {
        {u"C:\\logs\\norvale_kivo_agent12 2026.log", "traces/Agent 12/norvale_kivo_agent12 2026.log"},
        {u"Norvale_Kivo_Agent12.log", "traces/Agent 7/Norvale_Kivo_Agent12.log"},  // no white space after the digits
        {u"../../../escape.log", "traces/Agent 7/escape.log"},
    };
    for (const auto& c : cases) {
        m_socket.Feed(Trace(c.pszName, Zip("trace lines")));
        EXPECT_EQ(ReadFile(m_dir.Utf8(c.pszPath)), "trace lines") << c.pszPath;
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("escape.log")));
    // A payload that is no archive is dropped silently; no answer is ever sent.
    m_socket.Feed(Trace(u"broken.log", "not a zip"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("traces/Agent 7/broken.log")));
    EXPECT_EQ(m_socket.Sent(), "");
}

TEST_F(CatiSocketBaseTest, EmptyTraceOnlyLogsAndTheNextLineFollows)
{
    CSettings::SetSoftphoneTracePath(CString::FromUtf8(m_dir.Utf8("traces")));
    m_socket.Feed(Trace(u"empty.log", "") + Line(u"HEARTB 1 x"));
    EXPECT_TRUE(Logged("INFO - Trying to save agent softphone trace but the path qel settings is not valid..."));
    EXPECT_NE(m_socket.Sent().find("HEARTB"), std::string::npos);
}

TEST_F(CatiSocketBaseTest, SlowCommandsAreLoggedPastTheWarningTime)
{
    m_socket.Feed(Line(u"SLEEPS 10000"));
    EXPECT_FALSE(Logged("Cati command SLEEPS takes"));
    m_socket.Feed(Line(u"SLEEPS 10001"));
    EXPECT_TRUE(Logged("Cati command SLEEPS takes 10001 ms"));
}

TEST_F(CatiSocketBaseTest, UploadsNeedALoggedInConnection)
{
    CTestCatiSocket socket;
    socket.SetLoggedOn(false);
    socket.Feed(Recording(1, 345, u"early.wav", Zip(Wav("ab"))));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("calls/early.wav")));
}

TEST(CatiSocketBaseTrace, AgentPrefixOfTheTraceLines)
{
    CTestCatiSocket socket;
    EXPECT_EQ(socket.TraceFormat(), CString(u"??? : %s : %s\r\n"));
    socket.SetAgentId(7);
    EXPECT_EQ(socket.TraceFormat(), CString(u"007 : %s : %s\r\n"));
    socket.SetAgentId(1234);
    EXPECT_EQ(socket.TraceFormat(), CString(u"1234 : %s : %s\r\n"));
    socket.SetAgentId(0);
    EXPECT_EQ(socket.TraceFormat(), CString(u"??? : %s : %s\r\n"));
    EXPECT_EQ(socket.GetAgentId(), 0);
}

}  // namespace
