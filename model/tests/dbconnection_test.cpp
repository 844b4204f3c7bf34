#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <regex>
#include <string>

#include "model/registry/lfobjectedit.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "tevcmn/propertylist.h"
#include "xmltestutil.h"

namespace {

using Config = CDatabaseConnectionConfiguration;

std::string Masked(const char* psz)
{
    return Config::MaskPassword(CString::FromUtf8(psz)).ToUtf8();
}

TEST(DatabaseConnection, PasswordsAreFoundReplacedAndMasked)
{
    const struct {
        const char* pszText;
        const char* pszMasked;
        const char* pszPassword;  // null: none found
    } s_cases[] = {
        {"Provider=SQLOLEDB.1;Data Source=srv\\inst;User ID=qel;Password=s3cret;Initial Catalog=QEL",
         "Provider=SQLOLEDB.1;Data Source=srv\\inst;User ID=qel;Password=***;Initial Catalog=QEL", "s3cret"},
        {"DSN=Lists;UID=sa;PWD=abc", "DSN=Lists;UID=sa;PWD=***", "abc"},
        {"Data Source=x;password = top secret ;Persist Security Info=True",
         "Data Source=x;password = *** ;Persist Security Info=True", nullptr},
        {"Data Source=x;Password=\"a b\"", "Data Source=x;Password=***", "a b"},
        {"Data Source=x;Integrated Security=SSPI", "Data Source=x;Integrated Security=SSPI", nullptr},
        {"", "", nullptr},
        // Every password key and the whole of a quoted value are masked, not only the last key's text.
        {"Data Source=x;PWD=first;Password=second", "Data Source=x;PWD=***;Password=***", "second"},
        {"Data Source=x;Password=\"a;b\";Initial Catalog=Q", "Data Source=x;Password=***;Initial Catalog=Q", nullptr},
        {"Driver={PostgreSQL Unicode};Server=h;PWD={p;w}}d};Database=q", "Driver={PostgreSQL Unicode};Server=h;PWD=***;Database=q",
         nullptr},
        {"Driver={x};PWD={plain};Database=q", "Driver={x};PWD=***;Database=q", "{plain}"},
        {"Data Source=x;Password='a;b'", "Data Source=x;Password=***", nullptr},
        // Line ends anywhere never hide a password.
        {"Data Source=x;\nPassword=pw", "Data Source=x;\nPassword=***", "pw"},
        {"Data Source=x\n;Password=pw", "Data Source=x\n;Password=***", "pw"},
        {"Data\nSource=x;Password=pw", "Data\nSource=x;Password=***", "pw"},
        {"Password=pw;x\ny", "Password=***;x\ny", "pw"},
    };
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.pszMasked, Masked(c.pszText)) << c.pszText;
        CString strPassword;
        bool bFound = Config::ExtractPassword(CString::FromUtf8(c.pszText), strPassword);
        if (c.pszPassword) {
            EXPECT_TRUE(bFound) << c.pszText;
            EXPECT_EQ(c.pszPassword, strPassword.ToUtf8()) << c.pszText;
        }
        // No mask ever leaves the old password readable.
        CString strOld;
        if (Config::ExtractPassword(CString::FromUtf8(c.pszText), strOld) && strOld.GetLength() > 2) {
            EXPECT_EQ(std::string::npos, Masked(c.pszText).find(strOld.ToUtf8())) << c.pszText;
        }
    }
    // One blank around '=' is what extraction allows.
    CString strPassword;
    EXPECT_TRUE(Config::ExtractPassword(u"Data Source=x;PASSWORD = pw", strPassword));
    EXPECT_EQ("pw", strPassword.ToUtf8());

    const struct {
        const char* pszText;
        const char* pszPassword;
        bool bAppend;
        bool bResult;
        const char* pszAfter;
    } s_replace[] = {
        {"Data Source=x;Password=old;Initial Catalog=Q", "new", false, true, "Data Source=x;Password=new;Initial Catalog=Q"},
        {"Data Source=x;Password=old", "with blank", false, true, "Data Source=x;Password=\"with blank\""},
        {"DSN=Lists", "pw", true, true, "DSN=Lists;PWD=pw"},
        {"Driver={SQL Server};Server=s", "pw", true, true, "Driver={SQL Server};Server=s;PWD=pw"},
        {"Data Source=x", "p w", true, true, "Data Source=x;Password=\"p w\""},
        {"Data Source=x", "pw", false, false, "Data Source=x"},
    };
    for (const auto& c : s_replace) {
        CString str = CString::FromUtf8(c.pszText);
        EXPECT_EQ(c.bResult, Config::ReplacePassword(str, CString::FromUtf8(c.pszPassword), c.bAppend)) << c.pszText;
        EXPECT_EQ(c.pszAfter, str.ToUtf8());
    }
    // Long texts from clients: the matching needs no stack in proportion to them.
    std::string strLong = "Data Source=" + std::string(300000, 'x');
    for (int i = 0; i < 2000; ++i) strLong += ";PWD=p" + std::to_string(i);
    std::string strMaskedLong = Masked(strLong.c_str());
    EXPECT_EQ(std::string::npos, strMaskedLong.find("PWD=p")) << strMaskedLong.substr(strMaskedLong.size() - 40);
    // Values "p0" to "p1999" (8890 characters) became 2000 masks.
    EXPECT_EQ(strLong.size() - 8890 + 2000 * 3, strMaskedLong.size());
    EXPECT_TRUE(Config::ExtractPassword(CString::FromUtf8(strLong), strPassword));
    EXPECT_EQ("p1999", strPassword.ToUtf8());

    CString strQuoted(u"Data Source=x;Password=old");
    Config::ReplacePassword(strQuoted, u"a b", false);
    EXPECT_TRUE(Config::ExtractPassword(strQuoted, strPassword));
    EXPECT_EQ("a b", strPassword.ToUtf8());
}

// Finding and replacing the one password behaves as the two expressions that define them.
TEST(DatabaseConnection, PasswordMatchingAgreesWithTheDefiningExpressions)
{
    // '.' written as [\s\S]: line ends count as any other character.
    const std::regex reExtract(R"([\s\S]*;?\s?(?:Password|PWD)\s?=\s?([^;]*?)\s?(?:(?:;[\s\S]*)|$))",
                               std::regex::ECMAScript | std::regex::icase);
    const std::regex reReplace(R"([\s\S]*;?\s*(?:Password|PWD)\s*=\s*([^;]*?)\s*(?:(?:;[\s\S]*)|$))",
                               std::regex::ECMAScript | std::regex::icase);
    const char s_szAlphabet[] = "PasWdpwD= ;\n\"x\t";
    std::mt19937 rng(20261217);
    for (int n = 0; n < 6000; ++n) {
        std::string str;
        size_t nLength = rng() % 24;
        for (size_t i = 0; i < nLength; ++i) {
            // Whole keys now and then, so that matches are frequent.
            switch (rng() % 8) {
            case 0: str += "Password"; break;
            case 1: str += "pwd"; break;
            default: str += s_szAlphabet[rng() % (sizeof(s_szAlphabet) - 1)]; break;
            }
        }
        std::smatch m;
        CString strFound;
        bool bExpected = std::regex_match(str, m, reExtract);
        std::string strExpected = bExpected ? m.str(1) : "";
        if (strExpected.size() > 1 && strExpected.front() == '"' && strExpected.back() == '"')
            strExpected = strExpected.substr(1, strExpected.size() - 2);
        ASSERT_EQ(bExpected, Config::ExtractPassword(CString::FromUtf8(str), strFound)) << str;
        ASSERT_EQ(strExpected, strFound.ToUtf8()) << str;

        std::string strReplaced = str;
        bExpected = std::regex_match(str, m, reReplace);
        if (bExpected)
            strReplaced.replace(static_cast<size_t>(m.position(1)), static_cast<size_t>(m.length(1)), "NEW");
        CString strText = CString::FromUtf8(str);
        ASSERT_EQ(bExpected, Config::ReplacePassword(strText, u"NEW", false)) << str;
        ASSERT_EQ(strReplaced, strText.ToUtf8()) << str;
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
    EXPECT_EQ(std::string::npos, strXml.find("Pa55")) << strXml;
    EXPECT_EQ(std::string::npos, strXml.find("r3p")) << strXml;
    std::string strList = stored.ToPropertyList().ToUtf8();
    EXPECT_EQ(std::string::npos, strList.find("Pa55")) << strList;
    EXPECT_EQ(std::string::npos, strList.find("r3p")) << strList;

    // An editor changes the name only; the masked strings come back and get the stored passwords.
    for (int nPath = 0; nPath < 2; ++nPath) {
        Config edited;
        if (nPath == 0) {
            edited.LoadFromXml(xmltest::Parse(CString::FromUtf8(strXml)).get());
        } else {
            edited.FromPropertyList(CString::FromUtf8(strList));
        }
        EXPECT_EQ(100, edited.GetId());
        EXPECT_EQ(Config::type_lists, edited.GetType());
        EXPECT_FALSE(edited.IsEqualTo(stored));
        edited.SetName(u"Lists two");
        EXPECT_TRUE(edited.RestorePasswords(stored));
        EXPECT_EQ(stored.GetConnectionString(), edited.GetConnectionString());
        EXPECT_EQ(stored.GetConnectionStringReports(), edited.GetConnectionStringReports());
    }

    // A new password is taken; a changed string that still says "***" is refused.
    Config changed(stored);
    changed.SetConnectionString(u"Provider=SQLOLEDB;Data Source=db;User ID=u;Password=new;Initial Catalog=L");
    changed.SetConnectionStringReports(Config::MaskPassword(stored.GetConnectionStringReports()));
    EXPECT_TRUE(changed.RestorePasswords(stored));
    EXPECT_EQ("Provider=SQLOLEDB;Data Source=db;User ID=u;Password=new;Initial Catalog=L",
              changed.GetConnectionString().ToUtf8());
    EXPECT_EQ(stored.GetConnectionStringReports(), changed.GetConnectionStringReports());
    Config moved(stored);
    moved.SetConnectionString(u"Provider=SQLOLEDB;Data Source=other;User ID=u;Password=***;Initial Catalog=L");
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

TEST(DatabaseConnection, DefaultIdPerPurpose)
{
    using Registry = CLFObjectMapClass<Config, Config>;
    Registry::EraseAll();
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
    EXPECT_EQ(12, Config::GetDefaultId(Config::type_lists));
    EXPECT_EQ(125, Config::GetDefaultId(Config::type_surveys));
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
    do {
        update->FromPropertyList(CString::FromUtf8(strFromClient));
        update->SetName(u"Lists archive");
        ASSERT_TRUE(update->RestorePasswords(*Registry::GetObject(120)));
    } while (!update.Save(false));
    EXPECT_EQ("Data Source=l2;User ID=u;Password=kept", Registry::GetObject(120)->GetConnectionString().ToUtf8());
    EXPECT_EQ("Lists archive", Registry::GetObject(120)->GetName().ToUtf8());

    EXPECT_EQ("Surveys (Legacy)", Config::GetSpecialName(Config::type_surveys_legacy).ToUtf8());
    EXPECT_EQ(4, Config::GetSpecialId(Config::type_pdstat));
    Registry::EraseAll();
}

}  // namespace
