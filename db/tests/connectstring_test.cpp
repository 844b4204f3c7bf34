#include <gtest/gtest.h>

#include <string>

#include "db/connectstring.h"

namespace {

CString S(const std::string& str) { return CString::FromUtf8(str); }

// The parts as "key=value" joined by '|'.
std::string PartsText(const CString& strConnect)
{
    std::string out;
    for (const auto& part : ParseConnectString(strConnect)) {
        if (!out.empty()) out += '|';
        out += part.m_strKey.ToUtf8() + "=" + part.m_strValue.ToUtf8();
    }
    return out;
}

TEST(ConnectStringReading, BracesQuotesBlanksAndLineEnds)
{
    const struct {
        const char* pszText;
        const char* pszParts;
    } s_cases[] = {
        {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Pwd={a;b}}c};Uid=app",
         "Driver=PostgreSQL Unicode|Server=127.0.0.1|Pwd=a;b}c|Uid=app"},
        {"PWD={a;b};UID=u", "PWD=a;b|UID=u"},
        {" Pwd = x ; Uid=u", "Pwd=x|Uid=u"},
        {"\r\nPassword=pw\n;x=1", "Password=pw|x=1"},
        {"Password=\"a;b\";Uid=u", "Password=a;b|Uid=u"},
        {"Password='it''s; \"ok\"';Uid=u", "Password=it's; \"ok\"|Uid=u"},
        // An unclosed quote is plain text; an unclosed brace runs to the end.
        {"Password=\"unclosed;Uid=u", "Password=\"unclosed|Uid=u"},
        {"Pwd={s3cr;et-part2", "Pwd=s3cr;et-part2"},
        {"Pwd={s3cr;et;pwd=x}", "Pwd=s3cr;et;pwd=x"},
        {"Pwd={a}x;Uid=u", "Pwd=a|Uid=u"},
        {"Pwd=\"a\" x;Uid=u", "Pwd=a|Uid=u"},
        {"noequals;=v;k=;;a=1;;", "k=|a=1"},
        {"k=v=w; x = {} ", "k=v=w|x="},
        {"Description=myPwd=abc;Pwd=x", "Description=myPwd=abc|Pwd=x"},
        {"", ""},
    };
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.pszParts, PartsText(S(c.pszText))) << c.pszText;
        // What we write reads back to the same parts.
        EXPECT_EQ(c.pszParts, PartsText(BuildConnectString(ParseConnectString(S(c.pszText))))) << c.pszText;
    }
    // The last occurrence of a key counts, as for the driver.
    EXPECT_EQ(GetConnectStringValue(S("Uid=a;uid=b;UID=c"), CString(u"Uid")), CString(u"c"));
    CString strValue(u"kept");
    EXPECT_FALSE(FindConnectStringValue(S("Uid=a"), u"Database", strValue));
    EXPECT_EQ(strValue, CString(u"kept"));
}

TEST(ConnectStringPassword, MaskedWhereTheDriverReadsIt)
{
    const struct {
        const char* pszText;
        const char* pszMasked;
        const char* pszPassword;  // null: none
    } s_cases[] = {
        {"Pwd={s3cr;et-part2", "Pwd=***", "s3cr;et-part2"},
        {"Pwd={s3cr;et;pwd=x}", "Pwd=***", "s3cr;et;pwd=x"},
        {"Provider=SQLOLEDB.1;Data Source=srv\\inst;User ID=qel;Password=s3cret;Initial Catalog=QEL",
         "Provider=SQLOLEDB.1;Data Source=srv\\inst;User ID=qel;Password=***;Initial Catalog=QEL", "s3cret"},
        {"DSN=Lists;UID=sa;PWD=abc;pwd=def", "DSN=Lists;UID=sa;PWD=***;pwd=***", "def"},
        {"Data Source=x;PWD=first;Password=second", "Data Source=x;PWD=***;Password=***", "second"},
        {"Data Source=x;password = top secret ;Persist Security Info=True",
         "Data Source=x;password = ***;Persist Security Info=True", "top secret"},
        {"Data Source=x;Password=\"a;b\" c;Initial Catalog=Q", "Data Source=x;Password=***;Initial Catalog=Q", "a;b"},
        {"Data Source=x;Password='a;b'", "Data Source=x;Password=***", "a;b"},
        {"Driver={x};PWD={p;w}}d};Database=q", "Driver={x};PWD=***;Database=q", "p;w}d"},
        {"Data Source=x;\nPassword=pw", "Data Source=x;\nPassword=***", "pw"},
        {"Data Source=x\n;Password=pw", "Data Source=x\n;Password=***", "pw"},
        {"Password=pw;x\ny", "Password=***;x\ny", "pw"},
        {"Data Source=x;Pwd=", "Data Source=x;Pwd=***", ""},
        {"Description=myPwd=abc;Pwd=x", "Description=myPwd=abc;Pwd=***", "x"},
        {"Data Source=x;Integrated Security=SSPI", "Data Source=x;Integrated Security=SSPI", nullptr},
        {"", "", nullptr},
    };
    for (const auto& c : s_cases) {
        EXPECT_EQ(c.pszMasked, MaskConnectStringPassword(S(c.pszText)).ToUtf8()) << c.pszText;
        CString strPassword(u"none");
        EXPECT_EQ(c.pszPassword != nullptr, FindConnectStringPassword(S(c.pszText), strPassword)) << c.pszText;
        EXPECT_EQ(c.pszPassword ? c.pszPassword : "none", strPassword.ToUtf8()) << c.pszText;
    }

    // Long texts: one pass, no stack in proportion to them.
    const std::string strServer(200000, 's');
    const std::string strLong = "Server=" + strServer + ";PWD={a;b}";
    EXPECT_EQ("Server=" + strServer + ";PWD=***", MaskConnectStringPassword(S(strLong)).ToUtf8());
    std::string strMany;
    for (int i = 0; i < 20000; ++i) strMany += "pwd=" + std::to_string(i) + ";";
    const std::string strMasked = MaskConnectStringPassword(S(strMany)).ToUtf8();
    EXPECT_EQ(std::string::npos, strMasked.find_first_of("0123456789"));
    EXPECT_EQ(20000u * 8u, strMasked.size());
}

TEST(ConnectStringPassword, ReplacedAndAppendedQuotedForTheForm)
{
    const struct {
        const char* pszText;
        const char* pszPassword;
        bool bAppend;
        bool bResult;
        const char* pszAfter;
    } s_cases[] = {
        {"Data Source=x;Password=old;Initial Catalog=Q", "new", false, true, "Data Source=x;Password=new;Initial Catalog=Q"},
        {"Data Source=x;Password=old", "with blank", false, true, "Data Source=x;Password=\"with blank\""},
        {"DSN=Lists", "pw", true, true, "DSN=Lists;PWD=pw"},
        {"Driver={SQL Server};Server=s", "pw", true, true, "Driver={SQL Server};Server=s;PWD=pw"},
        {"Data Source=x", "p w", true, true, "Data Source=x;Password=\"p w\""},
        {"Data Source=x", "pw", false, false, "Data Source=x"},
        {"Data Source=x;Password=old", "say \"hi\"", false, true, "Data Source=x;Password=\"say \"\"hi\"\"\""},
        {"Data Source=x;PWD=a;Password={b;c}", "n", false, true, "Data Source=x;PWD=a;Password=n"},
        {"Driver={x};PWD=old;UID=u", "a;b}", false, true, "Driver={x};PWD={a;b}}};UID=u"},
        {"Driver={SQL Server};Server=s", "p w", true, true, "Driver={SQL Server};Server=s;PWD={p w}"},
        // Edits that would change how the rest of the string reads: it is written anew.
        {"a=\"x;Pwd=old", "p\"q", false, true, "a={\"x};Pwd={p\"q}"},
        {"Driver={x;Server=s", "pw", true, true, "Driver={x;Server=s};PWD=pw"},
    };
    for (const auto& c : s_cases) {
        CString str = S(c.pszText);
        EXPECT_EQ(c.bResult, ReplaceConnectStringPassword(str, S(c.pszPassword), c.bAppend)) << c.pszText;
        EXPECT_EQ(c.pszAfter, str.ToUtf8()) << c.pszText;
        CString strPassword;
        if (c.bResult) {
            EXPECT_TRUE(FindConnectStringPassword(str, strPassword));
            EXPECT_EQ(c.pszPassword, strPassword.ToUtf8());
        }
    }
}

// Our own key comes out before the driver reads the string, the rest as written; setting it replaces any.
TEST(ConnectStringSchema, TakenOutAndSetInPlaceOfAnyOther)
{
    const struct {
        const char* pszText;
        const char* pszRest;  // null: no schema
        const char* pszSchema;
    } s_cases[] = {
        {"Driver={PostgreSQL Unicode};Server=s;Schema=lists;Pwd={a;b}", "Driver={PostgreSQL Unicode};Server=s;Pwd={a;b}", "lists"},
        {"Server=s;SCHEMA = first ;Uid=u;schema={second;x}", "Server=s;Uid=u", "second;x"},
        {"Schema=only", "", "only"},
        {"Schema=a;Uid=u", "Uid=u", "a"},
        {"Server=s;Pwd={Schema=no}", nullptr, ""},
        {"Server=s", nullptr, ""},
    };
    for (const auto& c : s_cases) {
        CString strConnect = S(c.pszText), strSchema;
        EXPECT_EQ(c.pszRest != nullptr, TakeConnectStringSchema(strConnect, strSchema)) << c.pszText;
        EXPECT_EQ(c.pszRest ? c.pszRest : c.pszText, strConnect.ToUtf8()) << c.pszText;
        EXPECT_EQ(c.pszSchema, strSchema.ToUtf8()) << c.pszText;
    }
    EXPECT_EQ("Server=s;Uid=u;Schema=lists", WithConnectStringSchema(S("Server=s;Schema=old;Uid=u;"), S("lists")).ToUtf8());
    EXPECT_EQ("Schema={a b}", WithConnectStringSchema(CString(), S("a b")).ToUtf8());
    // A brace the text leaves open would take the key in: the string is written anew.
    const CString strOpen = WithConnectStringSchema(S("Uid=u;Pwd={open"), S("lists"));
    EXPECT_EQ("Uid=u|Pwd=open|Schema=lists", PartsText(strOpen)) << strOpen.ToUtf8();
}

TEST(ConnectStringForm, DecidedOnTheLowerCasedText)
{
    EXPECT_EQ(GetConnectStringForm(S("Dsn=Lists;Driver=x")), EConnectStringForm::DataSource);
    EXPECT_EQ(GetConnectStringForm(S("DRIVER={PostgreSQL Unicode};Server=h")), EConnectStringForm::Driver);
    EXPECT_EQ(GetConnectStringForm(S("Provider=sqloledb;Data Source=h")), EConnectStringForm::Provider);
}

}  // namespace
