// The server address placeholders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "server/base/serverplaceholders.h"

namespace {

class ServerPlaceholdersTest : public ::testing::Test {
protected:
    // The settings are shared by the process, so ports set here must not reach the tests that
    // follow.
    void TearDown() override { CGeneralSetting::EraseAll(); }
};

TEST_F(ServerPlaceholdersTest, HostNameAndPortsOfTheKindInAnyLetterCase)
{
    // The buffer starts zeroed and gethostname gets one byte less, so even a cut name ends with a
    // zero.
    char szHost[260] = {};
    ASSERT_EQ(gethostname(szHost, sizeof(szHost) - 1), 0);
    // The cases show which setting serves which kind: 110 and 111 are the supervisor's port and
    // secure port, 250 the agent monitoring port.
    CSettings::SetInt(110, 5000);
    CSettings::SetInt(111, 0);
    CSettings::SetInt(250, 6000);

    struct CCase {
        const char16_t* pszText;
        SHORT nKind;
        std::string strExpected;
    };
    // A placeholder without a usable port must stay in the text unchanged; kinds 8 and 42 show
    // that such a kind is no error.
    const CCase cases[] = {
        {u"http://%qelhostname%:%QELPORT%/update", PLACEHOLDER_SUPERVISOR, std::string("http://") + szHost + ":5000/update"},
        {u"%QelPort%/x", PLACEHOLDER_SUPERVISOR, "5000/x"},  // at the very first character
        {u"s:%QelSecurePort%", PLACEHOLDER_SUPERVISOR, "s:%QelSecurePort%"},  // a port of 0 stays
        {u"%QelPort% %QelSecurePort%", PLACEHOLDER_AGENT_MONITORING, "6000 %QelSecurePort%"},  // one port only
        {u"%QelPort%", PLACEHOLDER_SELF_UPDATE, "%QelPort%"},
        {u"%QelPort%", 8, "%QelPort%"},
        {u"%QelPort%", 42, "%QelPort%"},
        {u"no placeholders", PLACEHOLDER_WEB, "no placeholders"},
    };
    for (const CCase& c : cases) {
        CString strText(c.pszText);
        ExpandServerPlaceholders(strText, c.nKind);
        EXPECT_EQ(strText.ToUtf8(), c.strExpected) << CString(c.pszText).ToUtf8();
    }

    // The address: dotted decimal when this machine's name resolves, else the placeholder stays.
    CString strText(u"%QelIP%");
    ExpandServerPlaceholders(strText, PLACEHOLDER_WEB);
    const std::string strAddress = strText.ToUtf8();
    if (strAddress != "%QelIP%") {
        int a, b, c, d;
        char cEnd;
        // Four numbers alone give 4. Text after them would fill cEnd and give 5, and a missing
        // number gives less than 4.
        EXPECT_EQ(std::sscanf(strAddress.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &cEnd), 4) << strAddress;
    }
}

}  // namespace
