// The lines the server formats for an agent's interviewer client.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/alarms/alarmoptionbase.h"
#include "server/agents/agentmessages.h"
#include "server/agents/registryagentruntime.h"
#include "server/tests/agenttestenv.h"
#include "tevcmn/propertylist.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace agentmessagestest {

using namespace agenttest;

namespace {

// The fixture adds nothing of its own to CAgentTest. Two of its tests run the whole table below,
// once with an interviewer client connected and once without; the others check lines whose text
// depends on an object or on an agent looked up by its id.
class AgentMessagesTest : public CAgentTest {};

// The function takes the agent alone, with the other arguments fixed inside the lambda, so senders
// with different parameters fit one loop. The name appears only in failure messages.
struct MessageCase {
    const char* pszName;
    std::function<bool(const CAgent&)> send;
    const char* pszLine;
};

// A line is its word, the arguments each after one space, and a closing carriage return. As the
// space separates arguments, a space inside a text goes out as a form feed and an empty text as a
// backspace: "my take.wav" becomes my\ftake.wav. STAQUE differs: its fields are joined by colons
// and the queue name keeps its space.
const MessageCase kCases[] = {
    {"key-in on", [](const CAgent& a) { return serveragent::SendKeyInAvailability(a, true); }, "AGASKI 1\r"},
    {"key-in off", [](const CAgent& a) { return serveragent::SendKeyInAvailability(a, false); }, "AGASKI 0\r"},
    {"acknowledgement", [](const CAgent& a) { return serveragent::SendCallAcknowledgement(a, 812, CString(u"Say hello now")); },
     "CALACK 812 Say\fhello\fnow\r"},
    {"ack failed", [](const CAgent& a) { return serveragent::SendCallAckResult(a, 812, 1); }, "CALRAC 812 1\r"},
    {"ack started", [](const CAgent& a) { return serveragent::SendCallAckResult(a, -5, 0); }, "CALRAC -5 0\r"},
    {"queue unescaped", [](const CAgent& a) { return serveragent::SendQueueStatus(a, 0, 0, 3, CString(u"Help desk")); },
     "STAQUE 0:0:3:Help desk\r"},
    {"recording stored", [](const CAgent& a) { return serveragent::SendRecordingStored(a, 41, CString(u"my take.wav")); },
     "SNDSRE 0 41 my\ftake.wav\r"},
    {"recording empty name", [](const CAgent& a) { return serveragent::SendRecordingStored(a, 41, CString()); }, "SNDSRE 0 41 \b\r"},
    {"record call", [](const CAgent& a) { return serveragent::SendRecordCallAnswer(a, 7, -2); }, "RECCAL 7 -2\r"},
    {"hold", [](const CAgent& a) { return serveragent::SendHoldAnswer(a, 3); }, "ONHOLD 3\r"},
    {"take back", [](const CAgent& a) { return serveragent::SendTakeBackAnswer(a, 4); }, "TAKBAC 4\r"},
    {"next call", [](const CAgent& a) { return serveragent::SendNextCallAnswer(a, 5); }, "NEXCAL 5\r"},
    {"take call", [](const CAgent& a) { return serveragent::SendTakeCallAnswer(a, 6); }, "TAKCAL 6\r"},
    {"manual", [](const CAgent& a) { return serveragent::SendManualRequestAnswer(a, 0); }, "REQMAN 0\r"},
    {"conference", [](const CAgent& a) { return serveragent::SendConferenceAddAnswer(a, 1, 2, 3); }, "CONADD 1 2 3\r"},
    {"question start", [](const CAgent& a) { return serveragent::SendQuestionRecordingStartAnswer(a, 9, 8, 7); }, "QRESTA 9 8 7\r"},
    {"question end", [](const CAgent& a) { return serveragent::SendQuestionRecordingEndAnswer(a, 9, 8, -1); }, "QREEND 9 8 -1\r"},
    {"blind transfer", [](const CAgent& a) { return serveragent::SendBlindTransferAnswer(a, 12, 1); }, "BLITRA 12 1\r"},
    {"playback start", [](const CAgent& a) { return serveragent::SendPlaybackStartAnswer(a, 1, 22, 0); }, "PLSSTA 1 22 0\r"},
    {"playback end", [](const CAgent& a) { return serveragent::SendPlaybackEndAnswer(a, 1, 22, 1); }, "PLSEND 1 22 1\r"},
    {"key-in end", [](const CAgent& a) { return serveragent::SendKeyInInterviewEnd(a); }, "KYIINT -1 -1 \b\r"},
};

}  // namespace

TEST_F(AgentMessagesTest, EachLineHasItsWordArgumentsAndEscaping)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    // The client's stream keeps growing, so the expected text is built up in table order and
    // compared once. A line that is missing, doubled or out of order therefore fails the
    // comparison too.
    std::string strExpected;
    for (const MessageCase& c : kCases) {
        EXPECT_TRUE(c.send(*pAgent)) << c.pszName;
        strExpected += c.pszLine;
    }
    EXPECT_EQ(strExpected, pCati->Stream());
}

TEST_F(AgentMessagesTest, WithoutInterviewerConnectionNothingIsSent)
{
    const auto pAgent = AddAgent(7);
    // The agent exists but has no client, so a sender has to report false rather than fail on the
    // absent connection.
    for (const MessageCase& c : kCases)
        EXPECT_FALSE(c.send(*pAgent)) << c.pszName;
    // A console is not an interviewer client.
    const auto pConsole = ConnectSupervisor(*pAgent);
    EXPECT_FALSE(serveragent::SendHoldAnswer(*pAgent, 1));
    // The false result alone would not show that nothing reached the console, so its stream is
    // read as well.
    EXPECT_EQ("", pConsole->Stream());
}

TEST_F(AgentMessagesTest, KeyInSearchHitIsFollowedByTheEndLine)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    CPropertyList list;
    // The list is still empty here, which is why its argument arrives as a lone backspace, just
    // like the text argument of the end line.
    EXPECT_TRUE(serveragent::SendKeyInInterview(*pAgent, 31, 4002, list));
    EXPECT_TRUE(serveragent::SendKeyInInterviewEnd(*pAgent));
    EXPECT_EQ("KYIINT 31 4002 \b\rKYIINT -1 -1 \b\r", pCati->Stream());

    // A list with content goes out as one argument.
    list.SetProperty(CString(u"Seed"), CString(u"a b"));
    const CString strText = list.GetString();
    EXPECT_TRUE(serveragent::SendKeyInInterview(*pAgent, 31, 4003, list));
    const std::string strStream = pCati->Stream();
    // The stream still holds the two earlier lines, so the search takes the last one by its number
    // 4003.
    const std::string strLast = strStream.substr(strStream.rfind("KYIINT 31 4003 "));
    // The search starts behind the 15 characters of the prefix. A space after them would split the
    // list into two arguments, which the value "a b" would cause if it went out unescaped.
    EXPECT_EQ(std::string::npos, strLast.find(' ', std::string("KYIINT 31 4003 ").size()));
    // Without text in the list the check for spaces above would prove nothing.
    EXPECT_FALSE(strText.IsEmpty());
}

TEST_F(AgentMessagesTest, AlarmOptionsGoOutInTheirTextForm)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    CAlarmOptionBase options;
    options.SetAlarmOn(803, true);
    // The expected line uses the options' own text, so this test does not depend on how that text
    // is built. It must be neither empty nor contain a space, because either would be escaped on
    // the way out and the plain comparison would fail.
    const std::string strText = options.GetString().ToUtf8();
    ASSERT_FALSE(strText.empty());
    ASSERT_EQ(std::string::npos, strText.find(' '));
    EXPECT_TRUE(serveragent::SendAlarmOptions(*pAgent, options));
    EXPECT_EQ("UPDALO " + strText + "\r", pCati->Stream());
}

TEST_F(AgentMessagesTest, TheContactHandOverAcknowledgesThroughTheAgent)
{
    const auto pAgent = AddAgent(7);
    const auto pCati = ConnectCati(*pAgent);
    CRegistryAgentRuntime runtime;
    runtime.SendCallAcknowledgement(7, 55, CString(u"Confirm"));
    // No agent 99 was added, so this call has to pass without effect; the stream of agent 7 shows
    // only call 55.
    runtime.SendCallAcknowledgement(99, 56, CString(u"Nobody"));
    EXPECT_EQ("CALACK 55 Confirm\r", pCati->Stream());
}

}  // namespace agentmessagestest
