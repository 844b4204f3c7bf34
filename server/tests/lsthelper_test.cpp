// The helper process of the contact-list file actions, run as a stand-in program that records what it was
// given: its arguments, the connection string on its standard input (never on its command line), and
// the result text the caller makes of its output and exit code. The update description: its round trip,
// its reading as the node tree reads it, and the memory its reading takes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "infra/xml/xmlnode.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/configdb/configdbtarget.h"
#include "server/lists/lsthelper.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"
#include "testsupport/tempdir.h"
#include "platform/sanitizer.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace lsthelpertest {

#if defined(QEL_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*pfnMalloc)(const volatile void*, size_t),
                                                         void (*pfnFree)(const volatile void*));
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::string Read(const std::string& strPath)
{
    std::ifstream in(strPath);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A program that writes its arguments, one a line, and its input beside itself, then prints the output and
// ends with the code.
class CStandIn {
public:
    CStandIn(const std::string& strOutput, int nCode)
    {
        const std::string strScript = m_dir.Utf8("helper.sh");
        std::ofstream(strScript) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_dir.Utf8("args.txt") << "'\ncat > '"
                                 << m_dir.Utf8("input.txt") << "'\nprintf '%s' '" << strOutput << "'\nexit " << nCode << "\n";
        chmod(strScript.c_str(), 0700);
        lsthelper::SetHelperProgram(CString::FromUtf8(strScript));
    }
    ~CStandIn() { lsthelper::SetHelperProgram(CString()); }
    std::string Args() const { return Read(m_dir.Utf8("args.txt")); }
    std::string Input() const { return Read(m_dir.Utf8("input.txt")); }

private:
    CTempDir m_dir;
};

class LstHelperTest : public ::testing::Test {
protected:
    void SetUp() override { SetConfigDbTarget({CString(u"Driver={PostgreSQL Unicode};Server=db;Uid=qel;Pwd=s3cret"), CString()}); }
    void TearDown() override { SetConfigDbTarget({}); }
};

}  // namespace

TEST_F(LstHelperTest, HelperGetsItsActionOnTheCommandLineAndTheSecretOnItsInput)
{
    CStandIn helper("", 0);
    CString strResult(u"old");
    ASSERT_TRUE(lsthelper::RunLstHelperProcess(u"export", 12, u"/tmp/the list's file.lst", strResult));
    EXPECT_TRUE(strResult.IsEmpty());
    const std::string strArgs = helper.Args();
    EXPECT_EQ("-database:-\n-time:" + CTimeTools::GetSyncData().ToUtf8() + "\n-lst-export:12;/tmp/the list's file.lst\n", strArgs);
    EXPECT_EQ(std::string::npos, strArgs.find("s3cret"));
    EXPECT_EQ("Driver={PostgreSQL Unicode};Server=db;Uid=qel;Pwd=s3cret\n", helper.Input());
}

// The helper runs in the server's data folder, and a command-line run of the program does the work itself.
TEST_F(LstHelperTest, HelperFollowsTheApplicationsDataFolderAndRunMode)
{
    const auto args = [] {
        std::string str;
        for (const CString& strArg : lsthelper::BuildHelperArguments(u"export", 4, u"/tmp/x.lst")) str += strArg.ToUtf8() + " ";
        return str;
    };
    EXPECT_EQ(std::string::npos, args().find(" -data ")) << "no application, no folder";
    {
        CQelApp app(RunMode::Debug);
        EXPECT_EQ(std::string::npos, args().find(" -data ")) << "started without a data folder";
        app.SetDataFolder(u"/srv/qel data");
        EXPECT_NE(std::string::npos, args().find(" -data /srv/qel data ")) << args();
        EXPECT_EQ(CSettings::IsLstFileExternalProcess(), lsthelper::UseHelperProcess());
    }
    EXPECT_EQ(std::string::npos, args().find(" -data ")) << "the application took its folder with it";
    CQelApp tool(RunMode::CommandLine);
    EXPECT_FALSE(lsthelper::UseHelperProcess());
}

TEST_F(LstHelperTest, ResultTextFromOutputAndExitCode)
{
    const struct {
        const char* pszOutput;
        int nCode;
        bool bSuccess;
        const char* pszResult;
    } cases[] = {
        {"25", 0, true, "25"},
        {"", 4, false, "Error 4"},
        {"Cannot open the update description", 4, false, "Error 4: Cannot open the update description"},
        {"no list", 2, false, "Error 2: no list"},
    };
    for (const auto& c : cases) {
        CStandIn helper(c.pszOutput, c.nCode);
        CString strResult;
        EXPECT_EQ(c.bSuccess, lsthelper::RunLstHelperProcess(u"update_data", 3, u"/tmp/UPD1.tmp", strResult)) << c.pszResult;
        EXPECT_EQ(c.pszResult, strResult.ToUtf8());
    }
    // A program that cannot be started is the runner's own code.
    lsthelper::SetHelperProgram(u"/no/such/program");
    CString strResult;
    EXPECT_FALSE(lsthelper::RunLstHelperProcess(u"import", 3, u"/tmp/x.lst", strResult));
    EXPECT_EQ(0, strResult.Find(u"Error -"));
    lsthelper::SetHelperProgram(CString());
}

TEST(LstUpdateDescription, RoundTripAndFieldsOnlyWhenGiven)
{
    lsthelper::SUpdateDescription description;
    description.arrContactIds = {4, 8, 15};
    description.nContactsToAdd = 25;
    description.bFieldsGiven = true;
    CContactListField field;
    field.SetName(u"Phone & \"Fax\" \\ <x>");
    field.SetType(10);
    field.SetSize(40);
    field.AddRole(CContactListField::ROLE_PHONE_NUMBER, 0);
    field.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 1);
    description.arrFields = {field};
    const CString strXml = lsthelper::WriteUpdateDescription(description);
    EXPECT_LE(0, strXml.Find(u"<Update Contacts=\"4,8,15\" Add=\"25\" Update=\"1\"")) << strXml.ToUtf8();

    lsthelper::SUpdateDescription read;
    ASSERT_TRUE(lsthelper::ReadUpdateDescription(strXml, read));
    EXPECT_EQ(description.arrContactIds, read.arrContactIds);
    EXPECT_EQ(25, read.nContactsToAdd);
    ASSERT_TRUE(read.bFieldsGiven);
    ASSERT_EQ(1u, read.arrFields.size());
    EXPECT_EQ(field.GetName(), read.arrFields[0].GetName());
    EXPECT_EQ(10, read.arrFields[0].GetType());
    EXPECT_EQ(40, read.arrFields[0].GetSize());
    EXPECT_EQ(field.GetRolesText(), read.arrFields[0].GetRolesText());

    // Without ids the attribute is left out; with "Update" 0 the fields are not read.
    description.arrContactIds.clear();
    description.bFieldsGiven = false;
    ASSERT_TRUE(lsthelper::ReadUpdateDescription(lsthelper::WriteUpdateDescription(description), read));
    EXPECT_TRUE(read.arrContactIds.empty());
    EXPECT_FALSE(read.bFieldsGiven);
    EXPECT_TRUE(read.arrFields.empty());
    EXPECT_FALSE(lsthelper::ReadUpdateDescription(u"<Other/>", read));
    EXPECT_FALSE(lsthelper::ReadUpdateDescription(u"not xml", read));
}

namespace {

// The description as the node tree reads it: the reading the streamed one must agree with.
bool ReadThroughTree(const CString& strXml, lsthelper::SUpdateDescription& description)
{
    description = lsthelper::SUpdateDescription();
    XmlParseOptions options;
    _tagXMLNode root;
    root.Parse(strXml, &options);
    if (options.m_bError || root.m_strName != u"Update") return false;
    if (LPCTSTR pszIds = root.GetAttributeValue(u"Contacts")) {
        CLongArray arrIds;
        CStaticTools::ReadStringSeparatorArrayLong(pszIds, u',', arrIds);
        for (INT_PTR i = 0; i < arrIds.GetSize(); ++i) description.arrContactIds.push_back(arrIds[i]);
    }
    if (LPCTSTR pszAdd = root.GetAttributeValue(u"Add")) description.nContactsToAdd = CStaticTools::ToLong(pszAdd);
    LPCTSTR pszUpdate = root.GetAttributeValue(u"Update");
    description.bFieldsGiven = pszUpdate && CStaticTools::ToLong(pszUpdate) > 0;
    if (!description.bFieldsGiven) return true;
    for (const _tagXMLNode* pField : root.GetChildrenNamed(u"Field")) {
        const auto attribute = [&](LPCTSTR pszName) {
            LPCTSTR psz = pField->GetAttributeValue(pszName);
            return CString(psz ? psz : u"");
        };
        CContactListField field;
        field.SetName(attribute(u"Name"));
        field.SetType(CStaticTools::ToLong(attribute(u"Type")));
        field.SetSize(CStaticTools::ToLong(attribute(u"Size")));
        field.SetRolesText(attribute(u"Roles"));
        description.arrFields.push_back(field);
    }
    return true;
}

std::string Describe(bool bRead, const lsthelper::SUpdateDescription& d)
{
    if (!bRead) return "not read";
    std::string str = "ids";
    for (LONG n : d.arrContactIds) str += " " + std::to_string(n);
    str += "; add " + std::to_string(d.nContactsToAdd) + "; fields " + (d.bFieldsGiven ? "given" : "not given");
    for (const CContactListField& f : d.arrFields)
        str += "; [" + f.GetName().ToUtf8() + " " + std::to_string(f.GetType()) + " " + std::to_string(f.GetSize()) + " " +
               f.GetRolesText().ToUtf8() + "]";
    return str;
}

}  // namespace

TEST(LstUpdateDescription, StreamedReadingAgreesWithTheNodeTree)
{
    const char* const texts[] = {
        "<Update Contacts=\"1, 2 ,x,3,,+4, -5,99999999999,0012,\" Add=\"7\" Update=\"1\"><Field Name=\"A\" Type=\"10\" "
        "Size=\"40\" Roles=\"2:0\"/></Update>",
        "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<Update Add='  12abc' Update='2'>\n  <Field Name='Quote \\' and \\\\' "
        "Type=' 4' Size='x' Roles=''/>\n  <Other><Field Name=\"nested, not read\"/></Other>\n  <Field Name=\"B\" Type=\"3\">"
        "text <!-- c --> more</Field>\n</Update>",
        "<Update Contacts=\"5,6\" Contacts=\"7\" Add=\"1\" Add=\"2\" Update=\"0\"><Field Name=\"ignored\"/></Update>",
        "<Update Add=3 Update=1><Field Name=Plain Type=10/></Update>",
        "<!-- a \\--> <Update Add=\"4\"><!-- \\ --><Field Name=\"x\"/>a \\< b</Update>",
        "<Update Add=\"1\"><Field Name=\"A\"></Wrong></Update>",
        "<Other Add=\"1\"/>",
        "",
        "no element",
        "  <![CDATA[<Update Add=\"9\"/>]]><Update Add=\"-2147483649\" Update=\"+1\"><Field Name=\"\xc3\xa9t\xc3\xa9\"/></Update>",
    };
    for (const char* pszText : texts) {
        const CString strXml = CString::FromUtf8(pszText);
        lsthelper::SUpdateDescription streamed, tree;
        const bool bStreamed = lsthelper::ReadUpdateDescription(strXml, streamed);
        const bool bTree = ReadThroughTree(strXml, tree);
        EXPECT_EQ(Describe(bTree, tree), Describe(bStreamed, streamed)) << pszText;
    }
    // A description cut short is refused where the tree would take what came before the cut.
    for (const char* pszText : {"<Update Add=\"1\" Update=\"1\"><Field Name=\"A\"/>", "<Update Add=\"1", "<Update Contacts=\"1,2,3"}) {
        lsthelper::SUpdateDescription streamed;
        EXPECT_FALSE(lsthelper::ReadUpdateDescription(CString::FromUtf8(pszText), streamed)) << pszText;
    }
    // From a file, the same; one that is not there is told apart from one that is no description.
    CTempDir dir;
    std::ofstream(dir.Utf8("description.xml")) << texts[0];
    std::ofstream(dir.Utf8("other.xml")) << texts[6];
    lsthelper::SUpdateDescription fromFile, fromText;
    EXPECT_EQ(lsthelper::EDescriptionFile::Read, lsthelper::ReadUpdateDescriptionFile(dir.Path("description.xml"), fromFile));
    ASSERT_TRUE(lsthelper::ReadUpdateDescription(CString::FromUtf8(texts[0]), fromText));
    EXPECT_EQ(Describe(true, fromText), Describe(true, fromFile));
    EXPECT_EQ(lsthelper::EDescriptionFile::Invalid, lsthelper::ReadUpdateDescriptionFile(dir.Path("other.xml"), fromFile));
    EXPECT_EQ(lsthelper::EDescriptionFile::NotOpened, lsthelper::ReadUpdateDescriptionFile(dir.Path("missing.xml"), fromFile));
}

namespace {

#if defined(QEL_ASAN)
std::atomic<bool> g_bWatch{false};
std::atomic<int64_t> g_nPeak{0};

void OnMalloc(const volatile void*, size_t)
{
    if (!g_bWatch) return;
    const auto nNow = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
    int64_t nPeak = g_nPeak;
    while (nNow > nPeak && !g_nPeak.compare_exchange_weak(nPeak, nNow)) {
    }
}
void OnFree(const volatile void*) {}
#endif

// The most memory in use at once while fn runs, from its start; false where it cannot be watched.
template <class Fn>
bool PeakMemory(Fn fn, int64_t& nPeak)
{
#if defined(QEL_ASAN)
    static const bool s_bInstalled = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    if (!s_bInstalled) return false;
    const auto nBefore = static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
    g_nPeak = nBefore;
    g_bWatch = true;
    fn();
    g_bWatch = false;
    nPeak = g_nPeak - nBefore;
    return true;
#else
    fn();
    (void)nPeak;
    return false;
#endif
}

}  // namespace

// Reading a description takes the memory of the ids and fields it holds, not that of its text: a text
// mostly of filler costs next to nothing, and a long id list what its ids take.
TEST(LstUpdateDescription, ReadingTakesTheMemoryOfWhatItDescribes)
{
    CTempDir dir;
    const std::string strFiller = dir.Utf8("filler.xml");
    {
        std::ofstream out(strFiller, std::ios::binary);
        out << "<!-- " << std::string(2 << 20, 'c') << " -->\n<Update Contacts=\"1," << std::string(2 << 20, ' ')
            << "2\" Note=\"" << std::string(2 << 20, 'n') << "\" Add=\"0\" Update=\"1\">" << std::string(1 << 20, ' ')
            << "<Field Name=\"Phone\" Type=\"10\" Size=\"20\" Roles=\"2:0\"/></Update>";
    }
    const std::string strIds = dir.Utf8("ids.xml");
    constexpr LONG kIds = 300000;
    {
        std::string strText = "<Update Contacts=\"";
        for (LONG n = 1; n <= kIds; ++n) strText += std::to_string(10000000 + n) + ",";
        strText += "\" Add=\"0\" Update=\"0\"/>";
        std::ofstream(strIds, std::ios::binary) << strText;
    }
    lsthelper::SUpdateDescription description;
    int64_t nPeak = 0;
    lsthelper::EDescriptionFile eRead = lsthelper::EDescriptionFile::NotOpened;
    if (!PeakMemory([&] { eRead = lsthelper::ReadUpdateDescriptionFile(CString::FromUtf8(strFiller), description); }, nPeak))
        GTEST_SKIP() << "memory is only watched in the sanitizer build";
    ASSERT_EQ(lsthelper::EDescriptionFile::Read, eRead);
    EXPECT_EQ((std::vector<LONG>{1, 2}), description.arrContactIds);
    ASSERT_EQ(1u, description.arrFields.size());
    EXPECT_LT(nPeak, 1 << 20) << "a 7 MB text of filler";

    ASSERT_TRUE(PeakMemory([&] { eRead = lsthelper::ReadUpdateDescriptionFile(CString::FromUtf8(strIds), description); }, nPeak));
    ASSERT_EQ(lsthelper::EDescriptionFile::Read, eRead);
    ASSERT_EQ(static_cast<size_t>(kIds), description.arrContactIds.size());
    EXPECT_EQ(10000001, description.arrContactIds.front());
    EXPECT_EQ(10000000 + kIds, description.arrContactIds.back());
    // The array grown by doubling holds at most three times its ids at once; the text would be nine bytes an id.
    EXPECT_LT(nPeak, 3 * static_cast<int64_t>(sizeof(LONG)) * kIds + (256 << 10))
        << "the ids of a " << std::filesystem::file_size(strIds) << "-byte file";
}

}  // namespace lsthelpertest
