// What the task layers ask of the server: the result of an upload goes back to the console that sent it,
// and a stored recording is announced to the interviewer's client.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/tasks/taskservices.h"
#include "model/tasks/vbscripttask.h"
#include "server/supervisor/supervisoractionsource.h"
#include "server/surveys/taskservices.h"
#include "server/tests/agenttestenv.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

namespace taskservicestest {
using namespace agenttest;
namespace {

class TaskServicesTest : public CAgentTest {
protected:
    void SetUp() override
    {
        CAgentTest::SetUp();
        taskservices::Install();
        m_pTask = std::make_shared<CVBScriptTask>();
        m_pTask->SetId(31);
        m_pTask->SetName(u"Script");
        m_pTask->SetWorkingDirectory(CString::FromUtf8(m_dir.Dir()));
        ASSERT_TRUE(CVBScriptTask::Add(m_pTask, true));
        m_pStored = CTasks::GetObject(31, false);
        ASSERT_TRUE(m_pStored);
    }
    void TearDown() override
    {
        ITaskServices::Install(nullptr);
        CAgentTest::TearDown();
    }

    CTempDir m_dir;
    std::shared_ptr<CVBScriptTask> m_pTask;
    std::shared_ptr<const CTask> m_pStored;
};

// A 16-bit mono PCM image holding the given sound bytes.
std::string Wav(const std::string& strSound)
{
    auto le = [](uint32_t n, int nBytes) {
        std::string s;
        for (int i = 0; i < nBytes; ++i) s.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
        return s;
    };
    return "RIFF" + le(36 + static_cast<uint32_t>(strSound.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(static_cast<uint32_t>(strSound.size()), 4) +
           strSound;
}

}  // namespace

TEST_F(TaskServicesTest, AnUpdateResultGoesBackToTheConsoleThatSentIt)
{
    const auto pAgent = AddAgent(7);
    const auto pConsole = ConnectSupervisor(*pAgent);
    const int nConsole = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_SUPERVISOR, 70, 4, 7, 300);
    // An API connection that is gone, and a source nobody registered, hear nothing and break nothing.
    const int nApi = RegisterSupervisorActionSource(CSupervisorActionSource::SOURCE_API, 71, 4, 7, 301);

    m_pStored->NotifyUpdateResult(nConsole, 12, 113, u"bad checksum");
    // The text goes out escaped.
    EXPECT_EQ("SURUNC 31 113 bad\fchecksum\r", pConsole->Stream());
    m_pStored->NotifyUpdateResult(nApi, 13, 0, u"");
    EXPECT_EQ(0u, pConsole->Stream().find("SURUNC 31 113 bad\fchecksum\r"));
    EXPECT_EQ(std::string::npos, pConsole->Stream().find("SURUNC 31 0")) << "the API source's answer is its own";
    RemoveSupervisorActionSource(nConsole);
    RemoveSupervisorActionSource(nApi);
}

TEST_F(TaskServicesTest, RecordingsAppendInTheTasksFolderAndTheClientIsTold)
{
    const auto pAgent = AddAgent(8);
    const auto pCati = ConnectCati(*pAgent);
    const std::string strFirst = Wav("ab"), strSecond = Wav("cd");
    EXPECT_TRUE(m_pStored->AddStereoRecord(8, u"take.wav", reinterpret_cast<const BYTE*>(strFirst.data()),
                                           static_cast<int>(strFirst.size())));
    EXPECT_TRUE(m_pStored->AddStereoRecord(99, u"take.wav", reinterpret_cast<const BYTE*>(strSecond.data()),
                                           static_cast<int>(strSecond.size())))
        << "an agent that is not there still gets the file stored";
    EXPECT_EQ("abcd", ReadBytes(m_dir.Dir() + "/take.wav").substr(44));
    EXPECT_EQ("SNDSRE 0 31 take.wav\r", pCati->Stream());

    // Names that leave the folder, and a task without a folder, store nothing and tell nobody.
    CMemoryAppLog log(0);
    for (const char16_t* pszName : {u"../take.wav", u"sub/take.wav", u"..", u""}) {
        EXPECT_FALSE(m_pStored->AddStereoRecord(8, pszName, reinterpret_cast<const BYTE*>(strFirst.data()),
                                                static_cast<int>(strFirst.size())))
            << CString(pszName).ToUtf8();
    }
    auto pNoFolder = std::make_shared<CVBScriptTask>(*m_pTask);
    pNoFolder->SetWorkingDirectory(u"");
    EXPECT_FALSE(pNoFolder->AddStereoRecord(8, u"take.wav", reinterpret_cast<const BYTE*>(strFirst.data()),
                                            static_cast<int>(strFirst.size())));
    // An image that is no WAV file is logged with the folder and the name.
    EXPECT_FALSE(m_pStored->AddStereoRecord(8, u"bad.wav", reinterpret_cast<const BYTE*>("junk"), 4));
    EXPECT_EQ(6u, log.CountContaining(u"CTask::AddStereoRecord: "));
    EXPECT_EQ(1u, log.CountContaining((u"CTask::AddStereoRecord: " + CString::FromUtf8(m_dir.Dir()) + u"/bad.wav error ").GetString()));
    EXPECT_EQ("SNDSRE 0 31 take.wav\r", pCati->Stream());
    EXPECT_FALSE(std::filesystem::exists(m_dir.Dir() + "/bad.wav"));
}

}  // namespace taskservicestest
