// The helper process of the contact-list file actions, run as a stand-in program that records what it was
// given: its arguments, the connection string on its standard input (never on its command line), and
// the result text the caller makes of its output and exit code. The update description's round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "server/configdb/configdbtarget.h"
#include "server/lists/lsthelper.h"
#include "tevcmn/timetools.h"
#include "testsupport/tempdir.h"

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
