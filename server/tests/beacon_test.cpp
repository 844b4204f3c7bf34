// The discovery beacon over real datagrams on loopback: the port texts of each service, the one-instance
// form of two services, the location list, unknown and oversized requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "infra/sockets/socketsettings.h"
#include "infra/util/nttools.h"
#include "model/agents/location.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "platform/msgloop.h"
#include "platform/synch.h"
#include "platform/timeutil.h"
#include "server/app/beaconthread.h"
#include "server/tests/handshakeclient.h"
#include "testsupport/logcapture.h"
#include "tools/interviewer/beaconclient.h"

namespace {

// Runs a real beacon thread on a free port for each test and asks it through the client. Settings
// and locations are shared by the process and read by the thread when it answers, so a test can
// change them between two requests.
class BeaconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answers' rate has a test of its own.
        SetRate(0);
        CString strHost;
        ASSERT_TRUE(GetWorkstationInfo(&strHost, nullptr));
        m_strComputer = CBeaconSocket::NetBiosName(strHost);
        m_nPort = static_cast<UINT>(FindFreePort());
        m_pThread = new CBeaconThread(m_nPort);
        ASSERT_NE(m_pThread->m_nThreadID, 0u);
        // The thread object deletes itself when it ends, so its handle is copied now; TearDown
        // waits on the copy, when the member may be gone.
        m_hThread = m_pThread->m_hThread;
        m_pThread->Start();
        // Until the thread's socket is open: a datagram sent before is lost.
        CString strReply;
        bool bAnswered = false;
        // Repeats short queries, at most 50 of them, until one is answered. Without this the first
        // request of a test could be sent before the socket is open.
        for (int i = 0; i < 50 && !bAnswered; ++i) bAnswered = CBeaconClient::Query(m_nPort, CString(u"CATI"), strReply, 100);
        ASSERT_TRUE(bAnswered);
    }
    void TearDown() override
    {
        // The thread deletes itself when it ends.
        ASSERT_TRUE(m_pThread->PostThreadMessage(WM_QUIT, 0, 0));
        // The wait comes before the erasing below, so the thread can no longer read locations or
        // settings while they are removed.
        ASSERT_EQ(WaitForSingleObject(m_hThread, 10000), WAIT_OBJECT_0);
        CLocation::EraseAll();
        CGeneralSetting::EraseAll();
        SetSocketSettings(CSocketSettings());
    }
    static void SetRate(LONG nPerSecond)
    {
        // Starts from a copy of the current settings, so the rate changes and the other socket
        // settings keep their values.
        CSocketSettings settings = *GetSocketSettings();
        settings.m_nBeaconRequestsPerSecond = nPerSecond;
        SetSocketSettings(settings);
    }
    CString Ask(const char16_t* pszRequest)
    {
        CString strReply;
        // A missing answer fails the test but does not end it; the caller then compares whatever
        // is in strReply.
        EXPECT_TRUE(CBeaconClient::Query(m_nPort, CString(pszRequest), strReply)) << CString(pszRequest).ToUtf8();
        return strReply;
    }
    static void AddLocation(LONG nId, const char16_t* pszName, const char16_t* pszDescription, bool bDeleted)
    {
        auto pLocation = std::make_shared<CLocation>();
        pLocation->SetId(nId);
        pLocation->SetName(CString(pszName));
        pLocation->SetDescription(CString(pszDescription));
        pLocation->SetDeleted(bDeleted);
        // The assertion ends this helper, not the test that called it, though the test still
        // counts as failed.
        ASSERT_TRUE(CLocation::Add(pLocation, true));
    }

    CMemoryAppLog m_log{1};
    CString m_strComputer;
    UINT m_nPort = 0;
    CBeaconThread* m_pThread = nullptr;
    CSyncHandle m_hThread;
};

TEST_F(BeaconTest, ServicesAreAnsweredWithTheComputerNameAndTheirListenersPortTexts)
{
    // Ports set here appear in the answers: 4901 and 5901 for CATI, 4957 for TSP and 4990 for the
    // agent monitor. The other services' ports, such as 903 and 1903, are not set by this test.
    CSettings::SetInt(150, 4901);
    CSettings::SetInt(151, 5901);
    CSettings::SetBool(156, true);
    CSettings::SetBool(801, true);
    CSettings::SetInt(200, 4957);
    CSettings::SetInt(250, 4990);
    CSettings::SetBool(253, true);
    // Each answer is the computer name followed by groups of a port and two flags, one group for
    // each instance. An unknown service still gets an answer, with -1 as its ports, so the client
    // need not wait for its timeout.
    struct {
        const char16_t* pszRequest;
        const char* pszPorts;
    } cases[] = {
        {u"CATI", " 4901:1:0 5901:1:1"},
        {u"cati", " 4901:1:0 5901:1:1"},  // the service name in any case
        {u"SUPERVISOR", " 903:0:0 1903:1:0"},
        {u"SUPERVISOR_DATA", " 922:0:0 1922:1:0"},
        {u"FEXA", " 940:0:0 1940:1:0"},
        {u"Capi", " 940:0:0 1940:1:0"},
        {u"WEB", " 910:0:0 1910:1:0"},
        {u"API", " 980:0:0 1980:1:0"},
        {u"REPORTING", " 970:0:0 1970:1:0"},
        {u"EXPORTSERVICE", " 960:0:0 1960:0:0"},
        {u"RECORDINGMANAGEMENTSERVICE", " 965:0:0 965:0:0"},
        {u"TSP", " 4957:0:0"},                    // one instance
        {u"tsp", " 4957:0:0 4957:0:0"},           // the one-instance form is for the exact name only
        {u"AGENTMONITORSERVICE", " 4990:1:0"},    // one instance
        {u"NOSUCH", " -1:0:0 -1:0:0"},
        {u"lstloc", " -1:0:0 -1:0:0"},            // not the location request
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ask(c.pszRequest), m_strComputer + CString::FromUtf8(c.pszPorts)) << CString(c.pszRequest).ToUtf8();
}

TEST_F(BeaconTest, LocationsAreCountedWithTheDeletedAndListedWithout)
{
    // Without locations the answer is the bare count, with no separator behind it.
    EXPECT_EQ(Ask(u"LSTLOC"), CString(u"0"));
    AddLocation(3, u"desk 3", u"by the window", false);
    AddLocation(4, u"old", u"", true);
    AddLocation(7, u"desk 7", u"", false);
    // The leading 3 counts all the locations, the deleted one included. Then come id, name and
    // description of locations 3 and 7, each field with a form feed before it. The last form feed
    // stands before the empty description of location 7, so the count cannot serve as the number
    // of records that follow.
    EXPECT_EQ(Ask(u"LSTLOC"), CString(u"3\f3\fdesk 3\fby the window\f7\fdesk 7\f"));
}

TEST_F(BeaconTest, TheRequestEndsAtItsFirstZeroAndAnOversizedOneIsNotAnswered)
{
    CString strReply;
    EXPECT_FALSE(CBeaconClient::Query(m_nPort, std::string(), strReply, 500)) << "an empty datagram";
    EXPECT_EQ(m_log.CountContaining(u"CBeaconSocket::OnReceive - ReceiveFrom error code: "), 1u);
    std::string strDatagram = CBeaconClient::Encode(CString(u"LSTLOC"));
    // Characters take two bytes each in the datagram, so two zero bytes make one zero character.
    // The request ends there, and the text added behind it must not change the answer.
    strDatagram.append(2, '\0');
    strDatagram += CBeaconClient::Encode(CString(u"ignored"));
    ASSERT_TRUE(CBeaconClient::Query(m_nPort, strDatagram, strReply));
    EXPECT_EQ(strReply, CString(u"0"));

    // 513 characters are 1026 bytes, two more than the 1024 that are read.
    const std::string strLong = CBeaconClient::Encode(CString(std::u16string(513, u'A').c_str()));
    EXPECT_FALSE(CBeaconClient::Query(m_nPort, strLong, strReply, 500));
    // 10040 is the Winsock code for a message larger than the buffer. The count of 2 on the next
    // line takes in the error logged for the empty datagram above.
    EXPECT_EQ(m_log.CountContaining(u"CBeaconSocket::OnReceive - ReceiveFrom error code: 10040"), 1u);
    EXPECT_EQ(m_log.CountContaining(u"CBeaconSocket::OnReceive - ReceiveFrom error code: "), 2u);
    const std::string strMost = CBeaconClient::Encode(CString(std::u16string(512, u'A').c_str()));
    EXPECT_TRUE(CBeaconClient::Query(m_nPort, strMost, strReply)) << "1024 bytes are read";
}

TEST_F(BeaconTest, EachSourceAddressIsAnsweredAFewTimesASecond)
{
    // The allowance follows the test clock, which moves on only by Advance, so the real time spent
    // waiting for refused requests does not refill it.
    CTestClock clock;
    SetRate(3);
    auto Answered = [&](const char* pszFrom, int nAsked) {
        int nAnswered = 0;
        CString strReply;
        // The requests go out one after the other, each waiting for its answer or its timeout, so
        // the count is exact.
        for (int i = 0; i < nAsked; ++i)
            nAnswered += CBeaconClient::Query(m_nPort, CString(u"CATI"), strReply, 300, pszFrom) ? 1 : 0;
        return nAnswered;
    };
    EXPECT_EQ(Answered("127.0.0.1", 5), 3);
    EXPECT_EQ(m_log.CountContaining(u"CBeaconSocket::OnReceive - requests from 127.0.0.1 beyond 3 a second are not answered"), 1u);
    EXPECT_EQ(Answered("127.0.0.2", 1), 1);  // another source, another allowance
    clock.Advance(1000);
    // A full second restores 3 requests, so the fourth is refused.
    EXPECT_EQ(Answered("127.0.0.1", 4), 3);
    // At 3 a second, 334 milliseconds give 1.002 requests, enough for one; 333 would give 0.999.
    clock.Advance(334);  // a third of a second gives one more
    EXPECT_EQ(Answered("127.0.0.1", 2), 1);
    // The three runs are the 2 refusals of the first five requests, the 1 of the next four and the
    // 1 of the last two. An answered request in between starts a new run.
    EXPECT_EQ(m_log.CountContaining(u"requests from 127.0.0.1 beyond"), 3u);  // once per run of refusals
}

TEST(BeaconName, TheComputerNameIsTheHostsFirstLabelInCapitalsAndAtMostFifteenCharacters)
{
    // The domain behind the first dot goes, while the hyphen and the digits stay.
    EXPECT_EQ(CBeaconSocket::NetBiosName(CString(u"build-07.example.org")), CString(u"BUILD-07"));
    // Exactly 15 characters are kept whole; the next case has 17 and loses the last two.
    EXPECT_EQ(CBeaconSocket::NetBiosName(CString(u"abcdefghijklmno")), CString(u"ABCDEFGHIJKLMNO"));
    EXPECT_EQ(CBeaconSocket::NetBiosName(CString(u"abcdefghijklmnopq")), CString(u"ABCDEFGHIJKLMNO"));
}

}  // namespace

namespace {

// A beacon whose port is taken ends at once and deletes itself; its starter holds only the id it was given.
TEST(BeaconThreadStart, APortInUseEndsTheThreadWhichDeletesItself)
{
    const UINT nPort = static_cast<UINT>(FindFreePort());
    CBeaconSocket holder;
    // Takes the port before the thread starts, and holds it until the thread has ended, so the
    // beacon cannot open its own socket.
    ASSERT_TRUE(holder.Create(nPort, SOCK_DGRAM, FD_ALL_EVENTS));
    auto* pThread = new CBeaconThread(nPort);
    ASSERT_NE(pThread->m_nThreadID, 0u);
    // Copied before Start, because after it the thread object may be gone at any moment. For the
    // same reason the test neither reads nor deletes pThread afterwards.
    const CSyncHandle hThread = pThread->m_hThread;
    EXPECT_NE(pThread->Start(), 0u);
    EXPECT_EQ(WaitForSingleObject(hThread, 10000), WAIT_OBJECT_0);
    holder.Close();
}

}  // namespace
