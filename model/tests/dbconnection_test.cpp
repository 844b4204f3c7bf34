/*
 * Checks how connection strings keep their passwords hidden on the way out and get them back on
 * the way in. Strings are masked for XML and property lists, an edited copy returns with "***",
 * and RestorePasswords fills in the stored password before the copy is saved. A table and random
 * texts compare masking, extracting and replacing with the parser of the database layer. The last
 * test works on the configuration registry, which is static and therefore emptied before and after
 * use.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "db/connectstring.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

namespace {

using Config = CDatabaseConnectionConfiguration;

// Takes and returns UTF-8, so the table below can use plain literals and gtest can print a
// readable difference.
std::string Masked(const char* psz)
{
    return Config::MaskPassword(CString::FromUtf8(psz)).ToUtf8();
}

TEST(DatabaseConnection, PasswordsAreFoundReplacedAndMaskedAsTheDatabaseLayerReadsThem)
{
    // The password is what the database layer hands to the driver; the mask covers all of it.
    const struct {
        const char* pszText;
        // The mask replaces the whole value with its quotes, braces and trailing blanks, but keeps
        // the blanks around the equals sign: "password = top secret ;" becomes "password = ***;".
        const char* pszMasked;
        const char* pszPassword;  // null: none found
    } s_cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=srv\\inst;User ID=qel;Password=s3cret;Initial Catalog=QEL",
         "Provider=SQLOLEDB.1;Data Source=srv\\inst;User ID=qel;Password=***;Initial Catalog=QEL", "s3cret"},
        {"DSN=Lists;UID=sa;PWD=abc", "DSN=Lists;UID=sa;PWD=***", "abc"},
        {"Data Source=x;password = top secret ;Persist Security Info=True",
         "Data Source=x;password = ***;Persist Security Info=True", "top secret"},
        {"Data Source=x;Password=\"a b\"", "Data Source=x;Password=***", "a b"},
        {"Data Source=x;Integrated Security=SSPI", "Data Source=x;Integrated Security=SSPI", nullptr},
        {"", "", nullptr},
        // Every password key and the whole of a quoted or braced value are masked.
        {"Data Source=x;PWD=first;Password=second", "Data Source=x;PWD=***;Password=***", "second"},
        {"Data Source=x;Password=\"a;b\";Initial Catalog=Q", "Data Source=x;Password=***;Initial Catalog=Q", "a;b"},
        {"Driver={PostgreSQL Unicode};Server=h;PWD={p;w}}d};Database=q",
         "Driver={PostgreSQL Unicode};Server=h;PWD=***;Database=q", "p;w}d"},
        {"Driver={x};PWD={plain};Database=q", "Driver={x};PWD=***;Database=q", "plain"},
        {"Data Source=x;Password='a;b'", "Data Source=x;Password=***", "a;b"},
        // A brace that nothing closes holds the rest of the text, the driver's password included.
        {"Driver={x};Pwd={s3cr;et-part2", "Driver={x};Pwd=***", "s3cr;et-part2"},
        {"Driver={x};Pwd={s3cr;et;pwd=x}", "Driver={x};Pwd=***", "s3cr;et;pwd=x"},
        // Line ends anywhere never hide a password.
        {"Data Source=x;\nPassword=pw", "Data Source=x;\nPassword=***", "pw"},
        {"Data Source=x\n;Password=pw", "Data Source=x\n;Password=***", "pw"},
        {"Data\nSource=x;Password=pw", "Data\nSource=x;Password=***", "pw"},
        {"Password=pw;x\ny", "Password=***;x\ny", "pw"},
    };
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.pszMasked, Masked(c.pszText)) << c.pszText;
        CString strPassword;
        // The result must say whether a password was found, apart from its text. Where two keys
        // are present the later one wins, so "PWD=first;Password=second" gives "second", and a
        // doubled closing brace inside braces stands for one, so "{p;w}}d}" gives "p;w}d".
        EXPECT_EQ(c.pszPassword != nullptr, Config::ExtractPassword(CString::FromUtf8(c.pszText), strPassword)) << c.pszText;
        if (c.pszPassword) {
            EXPECT_EQ(c.pszPassword, strPassword.ToUtf8()) << c.pszText;
        }
    }

    // Replacing is the database layer's (its tests hold the table of cases): a password with a blank
    // comes back without its quotes, and a string without one is left alone unless appending.
    CString strPassword;
    CString strQuoted(u"Data Source=x;Password=old");
    EXPECT_TRUE(Config::ReplacePassword(strQuoted, u"a b", false));
    EXPECT_EQ("Data Source=x;Password=\"a b\"", strQuoted.ToUtf8());
    // The quotes belong to the connection string and not to the password, so extracting gives back
    // the same a b that was put in.
    EXPECT_TRUE(Config::ExtractPassword(strQuoted, strPassword));
    EXPECT_EQ("a b", strPassword.ToUtf8());
    CString strNone(u"DSN=Lists");
    // With false as the last argument nothing is appended and the result is false; the next call
    // starts from the same unchanged text.
    EXPECT_FALSE(Config::ReplacePassword(strNone, u"pw", false));
    EXPECT_TRUE(Config::ReplacePassword(strNone, u"pw", true));
    EXPECT_EQ("DSN=Lists;PWD=pw", strNone.ToUtf8());
}

// On any text: the mask leaves every other part as it was and every password part reading "***", and
// a replaced password is the one found afterwards.
TEST(DatabaseConnection, MaskAndReplaceKeepEveryOtherPart)
{
    const char s_szAlphabet[] = "PasWdpwD= ;\n\"'{}x\t";
    // The fixed seed makes each run produce the same 6000 texts, so a failure can be repeated; the
    // text itself is printed with each assertion.
    std::mt19937 rng(20261217);
    for (int n = 0; n < 6000; ++n) {
        std::string str;
        // From 0 to 23 pieces. A piece is one character or a whole key of up to 8, so the empty
        // text is covered as well.
        size_t nLength = rng() % 24;
        for (size_t i = 0; i < nLength; ++i) {
            // Whole keys now and then, so that passwords are frequent.
            switch (rng() % 8) {
            case 0: str += "Password"; break;
            case 1: str += "pwd="; break;
            // The size is reduced by one to leave out the terminating zero of the literal.
            default: str += s_szAlphabet[rng() % (sizeof(s_szAlphabet) - 1)]; break;
            }
        }
        const CString strText = CString::FromUtf8(str);
        const CString strMasked = Config::MaskPassword(strText);
        const auto before = ParseConnectString(strText);
        const auto after = ParseConnectString(strMasked);
        // The mask may not add, drop or merge parts. This has to stop the test on failure, since
        // the loop below indexes both lists with the same i.
        ASSERT_EQ(before.size(), after.size()) << str;
        for (size_t i = 0; i < before.size(); ++i) {
            ASSERT_EQ(before[i].m_strKey, after[i].m_strKey) << str;
            // The key decides what is expected: "***" for a password key, whatever its value was,
            // and the unchanged value for any other key.
            const bool bPassword = IsConnectStringPasswordKey(before[i].m_strKey.view());
            ASSERT_EQ(bPassword ? CString(u"***") : before[i].m_strValue, after[i].m_strValue) << str;
        }
        // Masking a masked text changes nothing. RestorePasswords depends on comparable masks,
        // because a client sends back text that has been masked once already.
        ASSERT_EQ(strMasked, Config::MaskPassword(strMasked)) << str;

        CString strReplaced = strText;
        CString strFound;
        // The new password holds a semicolon and a blank, so it survives only if it is quoted when
        // written and unquoted when read. A false result has to mean that the text had no password
        // to find, which the other branch checks.
        if (Config::ReplacePassword(strReplaced, u"N;E W", false)) {
            ASSERT_TRUE(Config::ExtractPassword(strReplaced, strFound)) << str;
            ASSERT_EQ("N;E W", strFound.ToUtf8()) << str;
        } else {
            ASSERT_FALSE(Config::ExtractPassword(strText, strFound)) << str;
        }
    }
}

TEST(DatabaseConnection, XmlAndPropertyListShowMaskedPasswordsAndUpdatesKeepThem)
{
    Config stored;
    stored.SetId(100);
    stored.SetName(u"Lists 2");
    stored.SetType(Config::type_lists);
    stored.SetConnectionString(u"Provider=SQLOLEDB;Data Source=db;User ID=u;Password=Pa55&word;Initial Catalog=L");
    stored.SetConnectionStringReports(u"Provider=SQLOLEDB;Data Source=rep;Password=r3p");

    std::string strXml = CXmlSerializable::ObjectToXml(&stored).ToUtf8();
    EXPECT_NE(std::string::npos, strXml.find("ConnectionString=\"Provider=SQLOLEDB;Data Source=db;User ID=u;Password=***;"
                                             "Initial Catalog=L\" ConnectionStringReports=\"Provider=SQLOLEDB;Data "
                                             "Source=rep;Password=***\""))
        << strXml;
    // Only the start of the password is searched for: its ampersand would be escaped in XML, so a
    // search for the whole of it could miss a leak.
    EXPECT_EQ(std::string::npos, strXml.find("Pa55")) << strXml;
    EXPECT_EQ(std::string::npos, strXml.find("r3p")) << strXml;
    std::string strList = stored.ToPropertyList().ToUtf8();
    EXPECT_EQ(std::string::npos, strList.find("Pa55")) << strList;
    EXPECT_EQ(std::string::npos, strList.find("r3p")) << strList;

    // An editor changes the name only; the masked strings come back and get the stored passwords.
    for (int nPath = 0; nPath < 2; ++nPath) {
        Config edited;
        // Both ways an edited configuration can arrive are tried, XML first and the property list
        // second, and have to end in the same state.
        if (nPath == 0) {
            edited.LoadFromXml(xmltest::Parse(CString::FromUtf8(strXml)).get());
        } else {
            edited.FromPropertyList(CString::FromUtf8(strList));
        }
        EXPECT_EQ(100, edited.GetId());
        EXPECT_EQ(Config::type_lists, edited.GetType());
        // At this point the edited copy still holds the masked strings, so it differs from the
        // stored one even before the name is changed.
        EXPECT_FALSE(edited.IsEqualTo(stored));
        edited.SetName(u"Lists two");
        // Must run before the edited copy is saved, or "***" would replace the real password.
        EXPECT_TRUE(edited.RestorePasswords(stored));
        EXPECT_EQ(stored.GetConnectionString(), edited.GetConnectionString());
        EXPECT_EQ(stored.GetConnectionStringReports(), edited.GetConnectionStringReports());
    }

    // A new password is taken; a changed string that still says "***" is refused.
    Config changed(stored);
    changed.SetConnectionString(u"Provider=SQLOLEDB;Data Source=db;User ID=u;Password=new;Initial Catalog=L");
    // Each string is treated on its own: the main one brings a new password and is kept as it is,
    // while the reports string equals the mask of the stored one and gets its password back.
    changed.SetConnectionStringReports(Config::MaskPassword(stored.GetConnectionStringReports()));
    EXPECT_TRUE(changed.RestorePasswords(stored));
    EXPECT_EQ("Provider=SQLOLEDB;Data Source=db;User ID=u;Password=new;Initial Catalog=L",
              changed.GetConnectionString().ToUtf8());
    EXPECT_EQ(stored.GetConnectionStringReports(), changed.GetConnectionStringReports());
    Config moved(stored);
    moved.SetConnectionString(u"Provider=SQLOLEDB;Data Source=other;User ID=u;Password=***;Initial Catalog=L");
    // The stored mask names the source db and this string names other, so "***" cannot be matched
    // with the stored password. The false result tells the caller not to save.
    EXPECT_FALSE(moved.RestorePasswords(stored));
    // Without passwords the strings are their own masks.
    Config plain;
    plain.SetConnectionString(u"Data Source=x;Integrated Security=SSPI");
    Config plainEdited(plain);
    EXPECT_TRUE(plainEdited.RestorePasswords(plain));
    EXPECT_EQ(plain.GetConnectionString(), plainEdited.GetConnectionString());

    // Copies and equality cover type and both strings.
    Config copy(stored);
    EXPECT_TRUE(copy.IsEqualTo(stored));
    copy.SetConnectionStringOf(true, u"Data Source=other");
    EXPECT_FALSE(copy.IsEqualTo(stored));
    EXPECT_EQ("Data Source=other", copy.GetConnectionStringOf(true).ToUtf8());
}

// The default for a purpose is the lowest id of that type that is not deleted, or -1 if there is
// none. The same registry then serves to show a complete update from a client.
TEST(DatabaseConnection, DefaultIdPerPurpose)
{
    using Registry = CLFObjectMapClass<Config, Config>;
    Registry::EraseAll();
    // Puts a named configuration into the registry; ids are added out of order below, so the
    // result cannot come from the order of insertion.
    auto add = [](LONG nId, LONG nType, bool bDeleted) {
        auto p = std::make_shared<Config>();
        p->SetId(nId);
        CString strName;
        strName.Format(u"Config %ld", nId);
        p->SetName(strName);
        p->SetType(nType);
        p->SetDeleted(bDeleted);
        Registry::Add(p, true);
    };
    add(12, Config::type_lists, false);
    add(150, Config::type_lists, false);
    add(120, Config::type_lists, false);
    add(10, Config::type_surveys, true);
    add(140, Config::type_surveys, true);
    add(130, Config::type_surveys, false);
    add(125, Config::type_surveys, false);
    // Lists have 12, 120 and 150, which gives 12.
    EXPECT_EQ(12, Config::GetDefaultId(Config::type_lists));
    // Surveys have 10, 125, 130 and 140, but 10 and 140 are deleted; of the other two, 125 is the
    // lower.
    EXPECT_EQ(125, Config::GetDefaultId(Config::type_surveys));
    // A type without a configuration gives -1, and so do the numbers 9 and -3 below.
    EXPECT_EQ(-1, Config::GetDefaultId(Config::type_vxscript));
    EXPECT_EQ(-1, Config::GetDefaultId(9));
    EXPECT_EQ(-1, Config::GetDefaultId(-3));
    // An update from a client: the masked text comes back with a new name, the stored password stays.
    CLFObjectEdit<Config> edit(Registry::GetObject(120));
    edit->SetConnectionString(u"Data Source=l2;User ID=u;Password=kept");
    ASSERT_TRUE(edit.Save(false));
    std::string strFromClient = Registry::GetObject(120)->ToPropertyList().ToUtf8();
    EXPECT_EQ(std::string::npos, strFromClient.find("kept"));
    CLFObjectEdit<Config> update(Registry::GetObject(120));
    // The whole body is repeated when Save returns false, so every change has to be made inside
    // the loop and not before it.
    do {
        update->FromPropertyList(CString::FromUtf8(strFromClient));
        update->SetName(u"Lists archive");
        // The stored object is fetched again in each pass, so the password comes from the version
        // registered at that moment. A failed assertion leaves the test and with it the loop.
        ASSERT_TRUE(update->RestorePasswords(*Registry::GetObject(120)));
    } while (!update.Save(false));
    EXPECT_EQ("Data Source=l2;User ID=u;Password=kept", Registry::GetObject(120)->GetConnectionString().ToUtf8());
    EXPECT_EQ("Lists archive", Registry::GetObject(120)->GetName().ToUtf8());

    EXPECT_EQ("Surveys (Legacy)", Config::GetSpecialName(Config::type_surveys_legacy).ToUtf8());
    EXPECT_EQ(4, Config::GetSpecialId(Config::type_pdstat));
    Registry::EraseAll();
}

}  // namespace
