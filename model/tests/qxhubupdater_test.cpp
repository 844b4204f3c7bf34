#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "model/core/qxhubupdater.h"
#include "platform/sha256.h"
#include "testsupport/tempdir.h"
#include "tools/updateservice/updateservicepeer.h"

namespace {

// Writes the high half of each byte first, in lower case, so 0x3A becomes "3a" and the result has
// two characters per byte.
std::string Hex(const CSha256::CDigest& digest)
{
    static const char* s_pszHex = "0123456789abcdef";
    std::string str;
    for (BYTE by : digest) {
        str += s_pszHex[by >> 4];
        str += s_pszHex[by & 15];
    }
    return str;
}

// A setup file and the trusted digests set for the test only.
class ProductUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strSetup = m_dir.Path("setup.bin");
        // The stream is a temporary, so the file is flushed and closed when this statement ends.
        // Its text must stay the same as strContent below, or the digest would not belong to the
        // file.
        std::ofstream(m_dir.Utf8("setup.bin"), std::ios::binary) << "setup program";
        std::string strContent = "setup program";
        m_strDigest = Hex(CSha256::Hash(strContent.data(), strContent.size()));
        ASSERT_TRUE(m_peer.Start());
    }
    // The digest list is set through a free function and outlives the fixture, so it is emptied
    // here to keep one test's digest from approving a file in the next.
    void TearDown() override { SetTrustedSetupDigests(CString()); }

    CTempDir m_dir;
    CString m_strSetup;
    std::string m_strDigest;
    CUpdateServicePeer m_peer;
};

}  // namespace

// Each request line ends in \r and has six fields split by \f. The setup line carries D or - for
// bDelete in its third field, its arguments in the fifth and the options in the last. The
// application line appears only when pszApp is not empty; there, empty arguments become a single
// space, and the last field is /sessionid:2 or empty, depending on bSession.
TEST(ProductUpdaterRequest, LinesAndOptions)
{
    struct {
        bool bDelete, bWait, bSession;
        const char16_t* pszApp;
        const char16_t* pszAppArgs;
        const char16_t* pszExpected;
    } const arrCases[] = {
        {false, true, true, u"", u"", u"/s/setup.run\fS\f-\fL\f-q\f/sessionid:2/wait/user:system/log\r"},
        {true, true, false, u"", u"", u"/s/setup.run\fS\fD\fL\f-q\f/delete/wait/user:system/log\r"},
        {false, false, true, u"/opt/qel/qel", u"",
         u"/s/setup.run\fS\f-\fL\f-q\f/sessionid:2/user:system/log\r/opt/qel/qel\fU\fR\fL\f \f/sessionid:2\r"},
        {false, true, false, u"/opt/qel/qel", u"\"-debug\"",
         u"/s/setup.run\fS\f-\fL\f-q\f/wait/user:system/log\r/opt/qel/qel\fU\fR\fL\f\"-debug\"\f\r"},
    };
    for (const auto& c : arrCases) {
        CString strRequest = CQxhubUpdater::BuildRequest(u"/s/setup.run", u"-q", c.pszApp, c.pszAppArgs, c.bDelete,
                                                        c.bWait, c.bSession, 2);
        EXPECT_EQ(CString(c.pszExpected), strRequest);
        // The stand-in service, written from the protocol, accepts each of them.
        EXPECT_EQ("", CUpdateServicePeer::Parse(strRequest.ToUtf8()).strError) << strRequest.ToUtf8();
    }
}

TEST_F(ProductUpdaterTest, TrustedSetupReachesTheService)
{
    // The first entry matches nothing, which shows that a later entry in the list is still found.
    SetTrustedSetupDigests(CString::FromUtf8("0000; " + m_strDigest));
    CQxhubUpdater updater(m_peer.GetPort(), 20);
    CString strError;
    ASSERT_TRUE(updater.DoStandardUpdateWithStartUpArgs(m_strSetup, u"/S", u"/opt/qel/qel", u"", strError, false, true))
        << strError.ToUtf8();
    auto arrRequests = m_peer.WaitForRequests(1, 5000);
    // Stops the test here if nothing arrived, since the next line indexes the first request.
    ASSERT_EQ(1u, arrRequests.size());
    const CUpdateServiceRequest& request = arrRequests[0];
    EXPECT_EQ("", request.strError) << request.strRaw;
    ASSERT_EQ(2u, request.arrLines.size());
    EXPECT_EQ(m_strSetup.ToUtf8(), request.arrLines[0][0]);
    EXPECT_EQ("/S", request.arrLines[0][4]);
    // Matches from /wait onwards, so a /sessionid part in front of it, whatever its number, does
    // not matter.
    EXPECT_NE(std::string::npos, request.arrLines[0][5].find("/wait/user:system/log"));
    EXPECT_EQ("/opt/qel/qel", request.arrLines[1][0]);
    EXPECT_EQ(" ", request.arrLines[1][4]);
}

TEST_F(ProductUpdaterTest, UntrustedSetupNeverReachesTheService)
{
    CQxhubUpdater updater(m_peer.GetPort(), 20);
    const struct {
        const char* pszCase;
        std::string strTrusted;
        bool bChangeSetup;
    } arrCases[] = {
        {"no trusted digests", "", false},
        {"another digest", std::string(64, 'a'), false},
        {"setup changed after it was approved", "", true},
    };
    // The order of the cases matters: the last one appends to setup.bin, which from then on no
    // longer has the digest m_strDigest.
    for (const auto& c : arrCases) {
        // In the changed-file case strTrusted is ignored and the digest of the original content is
        // listed, so only the appended bytes can cause the refusal.
        SetTrustedSetupDigests(CString::FromUtf8(c.bChangeSetup ? m_strDigest : c.strTrusted));
        if (c.bChangeSetup)
            std::ofstream(m_dir.Utf8("setup.bin"), std::ios::binary | std::ios::app) << "tampered";
        CString strError;
        EXPECT_FALSE(updater.DoStandardUpdateWithStartUpArgs(m_strSetup, u"", u"", u"", strError, false, true)) << c.pszCase;
        EXPECT_NE(std::string::npos, strError.ToUtf8().find("refused")) << strError.ToUtf8();
        EXPECT_NE(std::string::npos, strError.ToUtf8().find("UpdateSetupSha256")) << strError.ToUtf8();
    }
    CString strError;
    SetTrustedSetupDigests(CString::FromUtf8(m_strDigest));
    EXPECT_FALSE(updater.DoStandardUpdateWithStartUpArgs(m_dir.Path("missing.bin"), u"", u"", u"", strError, false, true));
    // Covers the three cases and the missing file together: each call must fail before a
    // connection is opened, not after.
    EXPECT_EQ(0u, m_peer.GetConnectionCount());
}

TEST_F(ProductUpdaterTest, NoServiceListening)
{
    // Read while the peer still runs, so the updater tries a port whose listener has just gone.
    uint16_t nPort = m_peer.GetPort();
    m_peer.Stop();
    CQxhubUpdater updater(nPort, 20);
    CString strError;
    EXPECT_FALSE(updater.SendRequest(u"x\r", strError));
    EXPECT_EQ("Could not connect to Qxhub Update Service: connect() error -1.\nUpdate aborted.", strError.ToUtf8());
    EXPECT_FALSE(updater.TestConnection(strError));
    // strError still holds the text from SendRequest, so comparing the whole string also shows
    // that it is replaced, not appended to.
    EXPECT_EQ("Could not connect to Qxhub Update Service: connect() error -1.\nUpdates will not work!.", strError.ToUtf8());
}

TEST_F(ProductUpdaterTest, TestConnectionOpensAndCloses)
{
    CQxhubUpdater updater(m_peer.GetPort(), 20);
    CString strError;
    EXPECT_TRUE(updater.TestConnection(strError));
}

// The steps share one counter and build on each other. The entry recorded at 0 covers 30, 50 and
// 60; at 61 it has expired and is recorded again, so 62 is a repeat of that new entry.
TEST(ProductUpdateCounter, RepeatedWithinOneMinute)
{
    CQxhubUpdateCounter counter;
    const COleDateTime odtStart(2025, 3, 30, 1, 0, 0);
    // The time is passed in, so the test needs no waiting. The last argument is seconds and may
    // exceed 59: 61 gives one minute and one second.
    auto At = [&](int nSeconds) { return odtStart + COleDateTimeSpan(0, 0, 0, nSeconds); };
    struct {
        const char16_t* pszKey;
        int nSeconds;
        bool bRepeated;
    } const arrSteps[] = {
        {u"Export Service:host1", 0, false},
        {u"Export Service:host1", 30, true},
        {u"Export Service:host1", 50, true},  // not refreshed by the repeats
        {u"export service:host1", 50, false},  // letter case makes another key
        {u"Export Service:host1", 60, true},   // exactly one minute still counts
        {u"Export Service:host1", 61, false},  // expired: recorded anew
        {u"Export Service:host1", 62, true},
    };
    for (const auto& step : arrSteps)
        EXPECT_EQ(step.bRepeated, counter.IsRepeatedUpdate(step.pszKey, At(step.nSeconds))) << step.nSeconds;
}
