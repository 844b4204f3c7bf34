// The installation's secrets from the machine's profile, and the socket base's values the start sets.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "infra/ini/inifilebase.h"
#include "model/core/storedpassword.h"
#include "server/app/startupsecrets.h"
#include "testsupport/tempdir.h"

namespace {

// The opened profiles are static state of CIniFileBase. TearDown closes them while the temporary
// directory with their files still exists, as members are destroyed after it.
class StartupSecretsTest : public ::testing::Test {
protected:
    void TearDown() override { CIniFileBase::CloseRootKeys(); }

    // The machine profile's Settings section holds these lines; the user's profile is empty.
    bool Read(const std::string& strLines, CInstallationSecrets& secrets, std::vector<CString>& arrWarnings, CString& strError,
              unsigned int nMode = 0600)
    {
        // A test may call this several times: the machine's file is written anew, and the keys are
        // closed before the files are set and opened again, so that values of the previous call do
        // not remain.
        const std::string strMachine = m_dir.Utf8("machine.profile");
        WriteBytes(strMachine, "[Software\\Vantrel\\QEL\\Settings]\n" + strLines);
        // Set explicitly, because the mode decides whether a warning about other readers is given
        // and must not depend on the umask.
        chmod(strMachine.c_str(), nMode);
        CIniFileBase::CloseRootKeys();
        CIniFileBase::SetProfileFiles(m_dir.Path("user.profile"), CString::FromUtf8(strMachine));
        CString strOpen;
        EXPECT_TRUE(CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", false, false, &strOpen)) << strOpen.ToUtf8();
        return ReadInstallationSecrets(secrets, arrWarnings, strError);
    }
    static size_t CountContaining(const std::vector<CString>& arr, const char16_t* pszText)
    {
        size_t n = 0;
        // Counts the texts that contain the part, not its occurrences; position 0 is a match as
        // well.
        for (const CString& str : arr) n += str.Find(pszText) >= 0 ? 1 : 0;
        return n;
    }

    CTempDir m_dir;
};

TEST_F(StartupSecretsTest, FromTheProfileOrAFileItNamesElseTheBuiltInValuesWithAWarning)
{
    const std::string strFile = m_dir.Utf8("traffic.secret");
    // Only the first line is the secret, without its CR and LF.
    WriteBytes(strFile, "Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya\r\nsecond line ignored\n");
    // With a wider mode the file could bring a warning, and the list is expected to be empty
    // below.
    chmod(strFile.c_str(), 0600);
    CInstallationSecrets secrets;
    std::vector<CString> arrWarnings;
    CString strError;
    // Covers both ways in one read: one secret stands in the profile itself, the other in the file
    // that the value with "File" after its name points to.
    ASSERT_TRUE(Read("\"StoredPasswordPassphrase\"=\"Trevanoq-8Lumeda#Polvi3ransektu9\"\n\"TrafficPassPhraseFile\"=\"" + strFile +
                         "\"\n",
                     secrets, arrWarnings, strError))
        << strError.ToUtf8();
    EXPECT_EQ(secrets.m_strStoredPasswordPassphrase, CStringA("Trevanoq-8Lumeda#Polvi3ransektu9"));
    EXPECT_EQ(secrets.m_strTrafficPassPhrase, CStringA("Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya"));
    EXPECT_FALSE(secrets.m_bStoredPasswordDefault);
    EXPECT_FALSE(secrets.m_bTrafficDefault);
    EXPECT_TRUE(arrWarnings.empty());

    // Nothing given: what older installations were built with, said once each.
    arrWarnings.clear();
    // The same secrets object is used again, so both flags have to change from false to true and
    // both texts have to be replaced.
    ASSERT_TRUE(Read("", secrets, arrWarnings, strError));
    EXPECT_EQ(secrets.m_strStoredPasswordPassphrase, CStringA(STORED_PASSWORD_PASSPHRASE_DEFAULT));
    EXPECT_EQ(secrets.m_strTrafficPassPhrase, CStringA(SOCKET_PASS_PHRASE_DEFAULT));
    EXPECT_TRUE(secrets.m_bStoredPasswordDefault);
    EXPECT_TRUE(secrets.m_bTrafficDefault);
    ASSERT_EQ(arrWarnings.size(), 2u);
    EXPECT_EQ(CountContaining(arrWarnings, u"Settings\\StoredPasswordPassphrase"), 1u);
    EXPECT_EQ(CountContaining(arrWarnings, u"Settings\\TrafficPassPhrase"), 1u);
}

TEST_F(StartupSecretsTest, ASecretOthersMayReadIsWarnedAboutAndOneThatCannotBeUsedEndsTheStart)
{
    CInstallationSecrets secrets;
    std::vector<CString> arrWarnings;
    CString strError;
    // Mode 0644 lets group and others read the profile. The read still succeeds, and the list also
    // holds the warning for the stored-password passphrase not given, so the text is counted and
    // not the list's size.
    ASSERT_TRUE(Read("\"TrafficPassPhrase\"=\"Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya\"\n", secrets, arrWarnings, strError, 0644));
    EXPECT_EQ(CountContaining(arrWarnings, u"can be read by other users"), 1u);

    // The bytes C3 A9 are one accented letter in UTF-8 and so outside ASCII. A file that is named
    // but missing is an error too: the built-in value applies only where nothing was given.
    const struct {
        std::string strLines;
        const char16_t* pszReason;
    } cases[] = {
        {"\"StoredPasswordPassphrase\"=\"pass\xC3\xA9phrase\"\n", u"not a text of printable ASCII characters"},
        {"\"TrafficPassPhraseFile\"=\"" + m_dir.Utf8("missing.secret") + "\"\n", u"cannot be read from the file"},
    };
    for (const auto& c : cases) {
        // Emptied so that the reason found below comes from this case and not from the one before.
        strError.Empty();
        EXPECT_FALSE(Read(c.strLines, secrets, arrWarnings, strError)) << c.strLines;
        EXPECT_GE(strError.Find(c.pszReason), 0) << strError.ToUtf8();
    }
}

// The one place that fills the socket base's values: the secret and this process's own, with the
// documented time-outs and limits.
TEST(StartupSocketSettings, CarryThePassPhraseTheProgramAndTheDocumentedLimits)
{
    std::vector<CString> arrWarnings;
    const CSocketSettings settings =
        MakeProcessSocketSettings(CStringA("Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya"), u"6.2.0.17", false, arrWarnings);
    // This test opens no profile, and limits that are simply absent bring no warning.
    EXPECT_TRUE(arrWarnings.empty());
    EXPECT_EQ(settings.m_strPassPhrase, CStringA("Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya"));
    EXPECT_EQ(settings.m_strProgramVersion, CString(u"6.2.0.17"));
    EXPECT_FALSE(settings.m_bGuiMode);
    EXPECT_TRUE(settings.m_strMachineDomain.IsEmpty());
    // 20 and 60 reads 50 ms apart.
    EXPECT_EQ(settings.m_dwAcceptHandshakeMs, 1000u);
    EXPECT_EQ(settings.m_dwConnectHandshakeMs, 3000u);
    EXPECT_GT(settings.m_nMaxLineLength, 0);
    EXPECT_GT(settings.m_nMaxBlockLength, 0);
    // A shorter queue could not take a single block of the greatest length allowed.
    EXPECT_GE(settings.m_nMaxSendQueueLength, settings.m_nMaxBlockLength);

    // Socket settings and passphrase hold for the whole process, so they are kept here and put
    // back at the end. The checks between are EXPECT and not ASSERT, so a failure does not skip
    // the restoring.
    const std::shared_ptr<const CSocketSettings> pBefore = GetSocketSettings();
    const CStringA strBefore = GetStoredPasswordPassphrase();
    CInstallationSecrets secrets;
    secrets.m_strStoredPasswordPassphrase = "Trevanoq-8Lumeda#Polvi3ransektu9";
    secrets.m_strTrafficPassPhrase = "Wq2Ls9Nm4Zt7Rk1Hv6Xb3Jp8Dc5Fg0Ya";
    ApplyInstallationSecrets(secrets, u"6.2.0.17", true, arrWarnings);
    // Asked for anew, since the pointer taken above still refers to the previous settings.
    EXPECT_EQ(GetSocketSettings()->m_strPassPhrase, secrets.m_strTrafficPassPhrase);
    EXPECT_TRUE(GetSocketSettings()->m_bGuiMode);
    EXPECT_EQ(GetStoredPasswordPassphrase(), secrets.m_strStoredPasswordPassphrase);
    SetSocketSettings(*pBefore);
    SetStoredPasswordPassphrase(strBefore);
}

// The limits come from the profile's values of their names; without one, or with one that is no number or
// negative, the socket base's own default holds, and a bad one is warned about once.
TEST_F(StartupSecretsTest, ConnectionLimitsFollowTheProfileAndBadValuesKeepTheDefault)
{
    const CSocketSettings defaults;
    CInstallationSecrets secrets;
    std::vector<CString> arrWarnings;
    CString strError;
    ASSERT_TRUE(Read("", secrets, arrWarnings, strError));
    // Drops the two warnings about the secrets not given, so that only those about limits are
    // counted next.
    arrWarnings.clear();
    CSocketSettings settings = MakeProcessSocketSettings(CStringA("x"), CString(), false, arrWarnings);
    EXPECT_TRUE(arrWarnings.empty());
    // Puts the ten limits in a fixed order as one type, so that they can be compared in one go.
    // The expected list below has to follow the same order.
    const auto fields = [](const CSocketSettings& s) {
        return std::vector<LONGLONG>{s.m_nMaxLineLengthBeforeLogon, s.m_nMaxLineLength,       s.m_nMaxBlockLength,
                                     s.m_nLoggedRefusedLines,       s.m_nMaxRefusedLinesInRow, s.m_nMaxConnectionsPerListener,
                                     s.m_nMaxConnectionsPerAddress, s.m_nMaxSendQueueLength,  s.m_nSendQueueBudget,
                                     s.m_nBeaconRequestsPerSecond};
    };
    EXPECT_EQ(fields(settings), fields(defaults)) << "the profile's defaults are the socket base's";

    // Six values are valid, 0 and the greatest, 2147483647, among them; 0x100000 is 1048576. The
    // other four are refused: the quoted "4096" is a text, 4294967295 is -1 in 32 bits, hex(3) has
    // the wrong type although its bytes would read as 1, and 2147483648 is one past the limit.
    ASSERT_TRUE(Read("\"MaxLineLengthBeforeLogon\"=dword:64\n\"MaxLineLength\"=dword:0x100000\n"
                     "\"MaxBlockLength\"=\"4096\"\n\"LoggedRefusedLines\"=dword:0\n\"MaxRefusedLinesInRow\"=dword:4294967295\n"
                     "\"MaxConnectionsPerListener\"=dword:3\n\"MaxConnectionsPerAddress\"=hex(3):01,00,00,00\n"
                     "\"MaxSendQueueLength\"=dword:2147483647\n\"SendQueueBudget\"=dword:2147483648\n"
                     "\"BeaconRequestsPerSecond\"=dword:1\n",
                     secrets, arrWarnings, strError));
    // The read has again warned about the missing secrets; without clearing, the count of four
    // would not hold.
    arrWarnings.clear();
    settings = MakeProcessSocketSettings(CStringA("x"), CString(), false, arrWarnings);
    // The 0 given for LoggedRefusedLines is taken as a value and not as missing. The four defaults
    // stand where the profile's value was refused.
    const std::vector<LONGLONG> expected{64, 0x100000, defaults.m_nMaxBlockLength, 0, defaults.m_nMaxRefusedLinesInRow, 3,
                                         defaults.m_nMaxConnectionsPerAddress, 2147483647, defaults.m_nSendQueueBudget, 1};
    EXPECT_EQ(fields(settings), expected);
    // A text, a negative number (as a 32-bit value), bytes of another type, a number past 2^31 - 1.
    ASSERT_EQ(arrWarnings.size(), 4u);
    for (const char16_t* pszName : {u"Settings\\MaxBlockLength in the profile", u"Settings\\MaxRefusedLinesInRow in",
                                    u"Settings\\MaxConnectionsPerAddress in", u"Settings\\SendQueueBudget in"})
        EXPECT_EQ(CountContaining(arrWarnings, pszName), 1u) << CString(pszName).ToUtf8();
    // Each warning names the default that holds for its own limit, and only one of the four has
    // 268435456.
    EXPECT_EQ(CountContaining(arrWarnings, u"is not a number from 0 to 2147483647 (dword:): the default 268435456 holds"), 1u);
    // Every one of the four warnings names the file to be corrected.
    EXPECT_EQ(CountContaining(arrWarnings, m_dir.Path("machine.profile").GetString()), 4u);
}

}  // namespace
