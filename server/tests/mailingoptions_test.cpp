#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/agents/agent.h"
#include "model/lists/mailingoptions.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/base/requesterlinks.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/requesterpeers.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace mailingoptionstest {

namespace {

using namespace requesterpeers;

constexpr LONG HOLDER = 7;
constexpr LONG OTHER = 9;
constexpr UINT SMTP_ADDRESS = 601;

// The mail campaigns' side: the settings store writes the server's address where the loader reads it.
class CTestMailing : public IMailingServices {
public:
    void StoreMailingOptionsInSettings(const CMailingOptions& options) override
    {
        m_steps.push_back("store");
        CSettings::SetString(SMTP_ADDRESS, options.GetSMTPServer());
    }
    void ApplyMailingOptionsToMailSender(const CMailingOptions& options) override
    {
        m_steps.push_back("mail sender " + U8(options.GetSMTPServer()));
    }
    bool ReloadDaemonOptions() override
    {
        // Takes the address from the current options, not from an argument, so the recorded line
        // also shows whether they were already replaced when the reload was asked for.
        m_steps.push_back("daemon reload " + U8(CMailingOptions::GetCurrentOptions().GetSMTPServer()));
        return true;
    }
    std::vector<std::string> m_steps;
};

class CMailingApp : public CQelApp {
public:
    // The fixture's unique_ptr owns the application, which therefore must not delete itself.
    CMailingApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
};

class MailingOptionsTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so this one has to
        // stop by itself.
        if (IsSkipped() || HasFatalFailure()) return;
        for (LONG nId : {HOLDER, OTHER}) {
            auto pAgent = std::make_shared<CAgent>();
            pAgent->SetId(nId);
            pAgent->SetUserName(CString::FromUtf8("sup" + std::to_string(nId)));
            ASSERT_TRUE(CAgent::Add(pAgent, true));
            ASSERT_TRUE(CSupervisors::AddFilter(nId));
        }
        m_before = CMailingOptions::GetCurrentOptions();
        CMailingOptions current;
        current.SetSMTPServer(CString(u"old.example"));
        CMailingOptions::SetCurrentOptions(current);
        m_app = std::make_unique<CMailingApp>();
        CRequesterLinks links;
        links.pAgentConnections = &m_peers;
        links.pMailing = &m_mailing;
        m_app->SetRequesterLinks(links);
        m_app->SetMailingOptionsLockHolder(HOLDER);
    }
    void TearDown() override
    {
        // The application holds pointers to m_peers and m_mailing, so it goes first, while both
        // still exist.
        m_app.reset();
        CMailingOptions::SetCurrentOptions(m_before);
        CSupervisors::EraseAll(false);
        CConfigTablesTest::TearDown();
    }
    static CString NewOptions()
    {
        CMailingOptions options;
        options.SetSMTPServer(CString(u"smtp.example"));
        return options.GetPropertyListString();
    }
    CString StoredAddress()
    {
        // Dropping the settings held in memory means the address returned has to come from the
        // database.
        CGeneralSetting::EraseAll();
        EXPECT_TRUE(m_pDb->GetGeneralSettingList());
        return CSettings::GetString(SMTP_ADDRESS);
    }
    using Lines = std::vector<std::string>;

    CMailingOptions m_before;
    CTestPeers m_peers;
    CTestMailing m_mailing;
    std::unique_ptr<CMailingApp> m_app;
};

TEST_P(MailingOptionsTest, LockHolderChangesStoresAndAnnouncesTheOptions)
{
    m_app->SetMailingOptions(NewOptions(), HOLDER);
    EXPECT_EQ(CString(u"smtp.example"), CMailingOptions::GetCurrentOptions().GetSMTPServer());
    EXPECT_EQ((Lines{"store", "mail sender smtp.example", "daemon reload smtp.example"}), m_mailing.m_steps);
    // The supervisor who made the change is told as well, not just the other one.
    EXPECT_EQ((Lines{"supervisor 7: mailing options smtp.example", "supervisor 9: mailing options smtp.example"}),
              m_peers.m_lines);
    EXPECT_EQ(CString(u"smtp.example"), StoredAddress()) << "the general settings were saved";
}

TEST_P(MailingOptionsTest, SupervisorWithoutTheLockGetsTheCurrentOptionsBackAndChangesNothing)
{
    m_app->SetMailingOptions(NewOptions(), OTHER);
    EXPECT_EQ(CString(u"old.example"), CMailingOptions::GetCurrentOptions().GetSMTPServer());
    EXPECT_TRUE(m_mailing.m_steps.empty());
    EXPECT_EQ(Lines{"supervisor 9: mailing options old.example"}, m_peers.m_lines);
    // Tests only for inequality because the fixture put old.example in the current options without
    // saving it.
    EXPECT_NE(CString(u"smtp.example"), StoredAddress());

    // Clears the reply to supervisor 9, so the last check sees the second call alone; m_steps is
    // not cleared and covers both calls.
    m_peers.m_lines.clear();
    m_app->SetMailingOptionsLockHolder(-1);  // nobody holds the lock: not even a match on -1
    m_app->SetMailingOptions(NewOptions(), -1);
    EXPECT_TRUE(m_mailing.m_steps.empty());
    EXPECT_TRUE(m_peers.m_lines.empty()) << "no supervisor of that id";
}

QEL_INSTANTIATE_BACKENDS(MailingOptionsTest);

}  // namespace

}  // namespace mailingoptionstest
