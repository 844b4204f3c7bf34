// Survey files and questionnaire images: the image's round trip and its damaged forms, compiling and
// decompiling survey files in the command-line tool's run mode and through a helper elsewhere, the
// Access slot limit, reading the task file, and the supervisor export's question and storage.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "db/ado/accessconnectionpool.h"
#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "db/surveydata/qesfile.h"
#include "model/core/saveerror.h"
#include "model/core/stringtable.h"
#include "model/tasks/surveytask.h"
#include "model/tests/testapp.h"
#include "platform/archive.h"
#include "platform/memfile.h"
#include "platform/timeutil.h"
#include "platform/winthread.h"
#include "platform/synch.h"
#include "tevcmn/archiveversion.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"
#include "tevcmn/zip.h"
#include "testsupport/assertcount.h"
#include "testsupport/samplequestionnaire.h"
#include "testsupport/tempdir.h"
#include "testsupport/timezone.h"

namespace {

// Runs the tests in a fixed run mode and keeps the message boxes in memory instead of showing
// them, so a test can compare their texts and types.
class CSurveyFilesApp : public CTestSharedApp {
public:
    explicit CSurveyFilesApp(int nRunMode) : m_nRunMode(nRunMode) {}
    int GetRunMode() const override { return m_nRunMode; }
    void ShowMessageBox(const CString& strText, UINT nType) override
    {
        // Both arrays grow by one entry per box, so the same index in m_arrBoxes and m_arrBoxTypes
        // belongs to the same box.
        m_arrBoxes.push_back(strText.ToUtf8());
        m_arrBoxTypes.push_back(nType);
    }

    int m_nRunMode;
    std::vector<std::string> m_arrBoxes;
    std::vector<UINT> m_arrBoxTypes;
};

std::string ReadBytes(const std::string& strPath)
{
    // Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened gives
    // an empty string, not an error, so a comparison with expected content still fails.
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& strPath, const std::string& strBytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller goes on. An existing file is cut to the new content. A missing folder is
    // not reported here.
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

std::string Bytes(const CMemFile& file)
{
    // Only the first GetLength() bytes belong to the content, whatever the size of the buffer that
    // GetData() gives.
    return std::string(file.GetData().begin(), file.GetData().begin() + static_cast<std::ptrdiff_t>(file.GetLength()));
}

CString Text(UINT nId, const CString& strArgument)
{
    CString str;
    // The loaded string serves as the format and the argument fills its placeholder. Expected
    // texts thus come from the same string table as the program's and follow any change of
    // wording.
    str.Format(LoadStringText(nId).GetString(), strArgument.GetString());
    return str;
}

// The sample questionnaire with what only the image and survey files carry beyond it.
std::unique_ptr<CQuestionnaire> RichQuestionnaire()
{
    auto p = sample::Make();
    // The plain sample has version 502 and 10 questions; this one ends with 503 and 11. The
    // damaged-image test relies on that difference to notice a half-loaded questionnaire.
    p->m_nVersion = 503;
    p->m_nDefaultLanguage = 1;
    // On 29 March 2026 Central European clocks jump from 02:00 to 03:00, so 02:30 does not exist
    // there as local time. A round trip through a local time conversion could not be relied on to
    // give this value back.
    p->m_arrRevisions.emplace_back(COleDateTime(2026, 3, 29, 2, 30, 0));
    p->m_arrRevisions.emplace_back(COleDateTime(2026, 10, 25, 12, 0, 0));
    CQuestion extra(201, u"Imported", ELEMENT_QUESTION, QUESTION_CLOSED);
    extra.m_nAnonymity = 1;
    extra.m_nTypeImportation = 3;
    // The quotes and the letter outside ASCII have to survive the image's archive as well as the
    // text columns of the survey file's database.
    extra.m_strChaineImportation = u"Field \"Ä\"";
    extra.m_nClosedImportationType = 2;
    extra.m_bStandardEntryCodes = true;
    CModalite response(7, u"x7", u"Seven");
    // Only language 2 gets a caption. The round trip test also asks for language 1 and expects an
    // empty string, so a caption stored under the wrong language shows up.
    response.SetCaption(2, u"Sieben");
    extra.AddModalite(response);
    p->AddQuestion(extra);
    return p;
}

// Gives the bytes that Serialize writes. Two questionnaires are compared in these tests by
// comparing their images, which covers every stored member without naming it.
std::string ImageOf(CQuestionnaire& questionnaire)
{
    CMemFile file;
    CArchiveVersion ar(&file, CArchive::store);
    questionnaire.Serialize(ar, CString());
    // The archive buffers what it writes. Without Close before the bytes are taken, the end of the
    // image could be missing.
    ar.Close();
    return Bytes(file);
}

// The reverse of ImageOf. A CArchiveException from Serialize passes through to the caller, which
// the damaged-image test needs.
void LoadImage(const std::string& strBytes, CQuestionnaire& questionnaire)
{
    CMemFile file(reinterpret_cast<const BYTE*>(strBytes.data()), static_cast<UINT>(strBytes.size()));
    CArchiveVersion ar(&file, CArchive::load);
    questionnaire.Serialize(ar, CString());
}

// Gives each test its own temporary folder and application object. Run mode 4, the default, is the
// command-line tool's, in which survey files are converted in this process; a derived fixture
// passes 1 to go through the helper.
class SurveyFilesTest : public ::testing::Test {
protected:
    explicit SurveyFilesTest(int nRunMode = 4) : m_tmp(m_dir.Dir()), m_app(nRunMode) {}
    // The helper is held statically and would outlive the test. Clearing it keeps one test's
    // helper from answering in the next.
    void TearDown() override { CSurveyTaskBase::SetQesHelper(nullptr); }

    // An image file of the rich questionnaire.
    std::string MakeImage(const std::string& strName)
    {
        auto p = RichQuestionnaire();
        WriteBytes(m_dir.Utf8(strName), ImageOf(*p));
        return m_dir.Utf8(strName);
    }
    // Writes the rich image beside the target, for example Study.qes.qex for Study.qes, and
    // converts it. The target must not exist yet, since CreateQesFromQex then answers 1. EXPECT is
    // used because the ASSERT macros cannot leave a function that returns a value.
    std::string MakeSurveyFile(const std::string& strName)
    {
        CString strError;
        EXPECT_EQ(0, CSurveyTaskBase::CreateQesFromQex(U(MakeImage(strName + ".qex")), U(m_dir.Utf8(strName)), u"Study", strError))
            << strError.ToUtf8();
        return m_dir.Utf8(strName);
    }
    static CString U(const std::string& str) { return CString::FromUtf8(str); }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. m_tmp is built from m_dir, so the folder has to come first and go last.
    CTempDir m_dir;
    CScopedTmpDir m_tmp;
    CSurveyFilesApp m_app;
};

TEST(QuestionnaireImage, RoundTripKeepsEveryMember)
{
    auto pOriginal = RichQuestionnaire();
    const std::string strImage = ImageOf(*pOriginal);
    CQuestionnaire loaded;
    LoadImage(strImage, loaded);
    // Equal images do not prove enough: a member that Serialize skips in both directions would be
    // missing from both. The checks that follow therefore read single members of the loaded
    // questionnaire.
    EXPECT_EQ(strImage, ImageOf(loaded));

    ASSERT_EQ(pOriginal->GetNbreQuestion(), loaded.GetNbreQuestion());
    EXPECT_EQ(503, loaded.GetVersion());
    EXPECT_EQ(1, loaded.GetDefaultLanguage());
    ASSERT_EQ(2, loaded.GetRevisionCount());
    EXPECT_EQ(COleDateTime(2026, 10, 25, 12, 0, 0), loaded.GetRevision(1)->GetDate());
    // The index by code is rebuilt: loops and shortcuts answer as before.
    int nIndex = -1;
    ASSERT_TRUE(loaded.FindQuestionById(sample::IN_INNER, nIndex));
    CListe loops;
    EXPECT_TRUE(loaded.IsQuestionInLoop(nIndex, loops));
    EXPECT_EQ(2, loops.GetSize());
    const CQuestion* pExtra = nullptr;
    ASSERT_TRUE(loaded.FindQuestionById(201, pExtra));
    EXPECT_EQ(u"Field \"Ä\"", pExtra->GetChaineImportation());
    EXPECT_EQ(2, pExtra->GetClosedImportationType());
    EXPECT_TRUE(pExtra->GetStandardEntryCodes());
    EXPECT_EQ(1, pExtra->GetAnonymity());
    // ASSERT stops the test here if the response is missing, because the next lines index
    // m_arrModalites[0] directly.
    ASSERT_EQ(1, pExtra->GetNbreModaliteIncludingLinkedQuestions());
    EXPECT_EQ(u"Sieben", pExtra->m_arrModalites[0].GetCaption(2));
    EXPECT_EQ(CString(), pExtra->m_arrModalites[0].GetCaption(1));
    const CQuestion* pMultiple = nullptr;
    ASSERT_TRUE(loaded.FindQuestionById(sample::MULTIPLE, pMultiple));
    EXPECT_TRUE(pMultiple->EstMultiple());
    EXPECT_EQ(3, pMultiple->GetNbMaxReponse());
}

TEST(QuestionnaireImage, DamagedImageThrowsAndLeavesTheQuestionnaire)
{
    auto pOriginal = RichQuestionnaire();
    const std::string strImage = ImageOf(*pOriginal);
    std::string strHugeCount = strImage.substr(0, 24);  // header and version fields, then a revision count
    // Four FF bytes make a revision count of 4294967295 with nothing behind it. Loading must end
    // in CArchiveException, not in an attempt to make room for that many revisions that fails with
    // another exception type.
    strHugeCount += std::string("\xFF\xFF\xFF\xFF", 4);
    std::string strWrongMagic = strImage;
    strWrongMagic[0] = 'X';
    std::string strNewerFormat = strImage;
    // Byte 4 belongs to the format number; with 2 there the image claims a format newer than the
    // loader accepts.
    strNewerFormat[4] = 2;
    std::vector<std::string> arrDamaged{strHugeCount, strWrongMagic, strNewerFormat};
    // Cuts the image after 0, 7, 14 and so on bytes. The first is an empty image, and n stays
    // below the size, so the whole image is never among the damaged ones. As 7 is odd, the cuts
    // fall at changing offsets within fields of 2, 4 or 8 bytes.
    for (size_t n = 0; n < strImage.size(); n += 7) arrDamaged.push_back(strImage.substr(0, n));
    for (const std::string& strBytes : arrDamaged) {
        auto p = sample::Make();
        EXPECT_THROW(LoadImage(strBytes, *p), CArchiveException) << strBytes.size();
        // These are the plain sample's own values. The damaged images come from a questionnaire
        // with 11 questions and version 503, so members taken over before the exception would show
        // here.
        EXPECT_EQ(10, p->GetNbreQuestion());
        EXPECT_EQ(502, p->GetVersion());
    }
}

TEST_F(SurveyFilesTest, SurveyFileRoundTripGivesTheSameImageAndChecksum)
{
    const std::string strQes = MakeSurveyFile("Study.qes");
    CMemFile first;
    DWORD dwFirst = 0;
    CString strError;
    ASSERT_TRUE(CSurveyTaskBase::CreateQexFromQes(U(strQes), first, dwFirst, strError)) << strError.ToUtf8();
    EXPECT_TRUE(strError.IsEmpty());
    // The checksum covers exactly the bytes of the returned image, up to its length and not to the
    // end of the buffer.
    EXPECT_EQ(CStaticTools::GetChecksumForMemory(first.GetData().data(), static_cast<size_t>(first.GetLength())), dwFirst);

    // What the survey file gave is what the image held, marked with the newest file version.
    CQuestionnaire fromFile;
    LoadImage(Bytes(first), fromFile);
    int nMajor = 0, nMinor = 0;
    CQuestionnaire::GetNewestFileVersion(nMajor, nMinor);
    EXPECT_EQ(nMajor, fromFile.GetFileVersionMajor());
    EXPECT_EQ(nMinor, fromFile.GetFileVersionMinor());
    auto pRich = RichQuestionnaire();
    // The rich questionnaire carries no such mark of its own. Without this call the images would
    // differ in the file version even if all else agreed.
    pRich->SetNewestFileVersion();
    EXPECT_EQ(ImageOf(*pRich), Bytes(first));

    WriteBytes(m_dir.Utf8("first.qex"), Bytes(first));
    // A second pass starts from the compiled image, which already has the newest version mark, so
    // its result must match byte for byte. It needs a new name because Study.qes exists and would
    // be answered with 1.
    ASSERT_EQ(0, CSurveyTaskBase::CreateQesFromQex(U(m_dir.Utf8("first.qex")), U(m_dir.Utf8("Again.qes")), u"Study", strError));
    ASSERT_TRUE(CSurveyTaskBase::ConvertQesToQexFile(U(m_dir.Utf8("Again.qes")), U(m_dir.Utf8("second.qex")), strError))
        << strError.ToUtf8();
    EXPECT_EQ(Bytes(first), ReadBytes(m_dir.Utf8("second.qex")));

    // An image file that is in the way is replaced whole.
    WriteBytes(m_dir.Utf8("second.qex"), std::string(100000, 'z'));
    // Writing over the old file without cutting it would leave the rest of the 100000 z bytes
    // behind a shorter image, and the comparison below would fail.
    ASSERT_TRUE(CSurveyTaskBase::ConvertQesToQexFile(U(m_dir.Utf8("Again.qes")), U(m_dir.Utf8("second.qex")), strError));
    EXPECT_EQ(Bytes(first), ReadBytes(m_dir.Utf8("second.qex")));
}

TEST_F(SurveyFilesTest, ExistingSurveyFileIsLeftAlone)
{
    WriteBytes(m_dir.Utf8("Study.qes"), "not ours");
    CString strError;
    EXPECT_EQ(1, CSurveyTaskBase::CreateQesFromQex(U(MakeImage("Study.qex")), U(m_dir.Utf8("Study.qes")), u"Study", strError));
    // With answer 1 strError holds just the path of the file in the way, not a sentence; the text
    // for the user comes from ShowQesConversionError.
    EXPECT_EQ(m_dir.Utf8("Study.qes"), strError.ToUtf8());
    EXPECT_EQ("not ours", ReadBytes(m_dir.Utf8("Study.qes")));
}

TEST_F(SurveyFilesTest, UnreadableInputsAnswerWithTheirReason)
{
    CString strError;
    // No image, and an image that is none.
    EXPECT_EQ(3, CSurveyTaskBase::CreateQesFromQex(U(m_dir.Utf8("missing.qex")), U(m_dir.Utf8("a.qes")), u"Study", strError));
    EXPECT_FALSE(strError.IsEmpty());
    WriteBytes(m_dir.Utf8("bad.qex"), "QEX?garbage");
    EXPECT_EQ(3, CSurveyTaskBase::CreateQesFromQex(U(m_dir.Utf8("bad.qex")), U(m_dir.Utf8("a.qes")), u"Study", strError));
    EXPECT_FALSE(strError.IsEmpty());
    // Both failed attempts named a.qes as their target. Neither may leave an empty or partly
    // filled survey file, since a later attempt would then be answered with 1.
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("a.qes")));
    // The survey file's folder does not exist: the empty database cannot be made.
    EXPECT_EQ(3, CSurveyTaskBase::CreateQesFromQex(U(MakeImage("ok.qex")), U(m_dir.Utf8("none/a.qes")), u"Study", strError));
    EXPECT_FALSE(strError.IsEmpty());

    CMemFile image;
    DWORD dwChecksum = 7;
    EXPECT_FALSE(CSurveyTaskBase::CreateQexFromQes(U(m_dir.Utf8("missing.qes")), image, dwChecksum, strError));
    EXPECT_FALSE(strError.IsEmpty());
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("missing.qes")));  // reading never makes one
    WriteBytes(m_dir.Utf8("text.qes"), "plain text");
    EXPECT_FALSE(CSurveyTaskBase::CreateQexFromQes(U(m_dir.Utf8("text.qes")), image, dwChecksum, strError));
    EXPECT_FALSE(strError.IsEmpty());

    // A survey file written by a newer program.
    const std::string strQes = MakeSurveyFile("Newer.qes");
    // The statement has no WHERE clause, so each row of QesInfo gets version 9999. The survey file
    // is otherwise intact, which leaves the version as the reason for the refusal.
    CDbConnection::Open(MakeSQLiteConnectString(U(strQes)))->Execute(u"UPDATE QesInfo SET FileVersion = 9999");
    EXPECT_FALSE(CSurveyTaskBase::CreateQexFromQes(U(strQes), image, dwChecksum, strError));
    // Find answers -1 when the text is absent, so any other position shows that the message names
    // the version found in the file.
    EXPECT_NE(-1, strError.Find(u"9999"));

    // The image cannot be written.
    EXPECT_FALSE(CSurveyTaskBase::ConvertQesToQexFile(U(MakeSurveyFile("Fine.qes")), U(m_dir.Utf8("none/a.qex")), strError));
    // Position 0 means that the message begins with this text. The system's error number after it
    // is left out of the comparison.
    EXPECT_EQ(0, strError.Find(u"The file '" + U(m_dir.Utf8("none/a.qex")) + u"' cannot be created (error ")) << strError.ToUtf8();
}

TEST_F(SurveyFilesTest, StrayRowsAreNoticesAndStillCompile)
{
    const std::string strQes = MakeSurveyFile("Study.qes");
    // The questionnaire has 11 questions, so no question stands at position 99 and the new
    // response belongs to none.
    CDbConnection::Open(MakeSQLiteConnectString(U(strQes)))
        ->Execute(u"INSERT INTO Responses (QuestionPosition, Position, ResponseCode, EntryCode) VALUES (99, 0, 5, '')");
    CQuestionnaire questionnaire;
    // Read answers false although all 11 questions arrive: the answer alone does not separate a
    // notice from a failure. Error level 9 stands for the notice here, and CreateQexFromQes must
    // still succeed on the same file.
    EXPECT_FALSE(questionnaire.Read(qesfile::MakeAceConnectString(U(strQes)), true, true, true, true, true, 3, 2057, false));
    EXPECT_EQ(9, questionnaire.GetErrorLevel());
    EXPECT_EQ(11, questionnaire.GetNbreQuestion());

    CMemFile image;
    DWORD dwChecksum = 0;
    CString strError;
    ASSERT_TRUE(CSurveyTaskBase::CreateQexFromQes(U(strQes), image, dwChecksum, strError)) << strError.ToUtf8();
    auto pRich = RichQuestionnaire();
    pRich->SetNewestFileVersion();
    // The image equals the one without the extra row, so the stray response leaves no trace in it.
    EXPECT_EQ(ImageOf(*pRich), Bytes(image));
}

// The Access slots are the process's: this suite waits on the test clock, whose own thread ends the waits.
using SurveyFileSlotsTest = SurveyFilesTest;

// The alias keeps the fixture but gives the test a suite name of its own, by which it can be
// selected or run apart from the others.
TEST_F(SurveyFileSlotsTest, NoFreeAccessSlot)
{
    // Both input files are made before the slots are taken, because creating a survey file needs a
    // free slot itself.
    const std::string strQes = MakeSurveyFile("Study.qes");
    const std::string strImage = MakeImage("Other.qex");
    int nTaken = 0;
    while (WaitForFreeAccessConnection(0)) ++nTaken;
    // A wait of 0 takes a slot or gives up at once, so the loop ends when none is left. The full
    // count also shows that MakeSurveyFile gave its slot back.
    EXPECT_EQ(kMaxAccessConnections, nTaken);
    {
        CTestClock clock;
        CTestClock::CAutoAdvance advance(clock, GetCurrentThreadId());
        CScopedAssertCount asserts;
        CMemFile image;
        DWORD dwChecksum = 0;
        CString strError = u"before";
        ULONGLONG nStart = GetTickCount64();
        EXPECT_FALSE(CSurveyTaskBase::CreateQexFromQes(U(strQes), image, dwChecksum, strError));
        // The time is read from the test clock, so the wait can be compared exactly: 5000 ms pass
        // before the compile gives up, with no tolerance needed.
        EXPECT_EQ(5000U, GetTickCount64() - nStart);
        // The old text "before" is cleared and nothing replaces it. A caller thus gets false with
        // an empty reason when no slot came free, unlike the unreadable files, which give a text.
        EXPECT_TRUE(strError.IsEmpty());
        EXPECT_EQ(0U, image.GetLength());

        nStart = GetTickCount64();
        EXPECT_EQ(3, CSurveyTaskBase::CreateQesFromQex(U(strImage), U(m_dir.Utf8("Other.qes")), u"Study 7", strError));
        EXPECT_EQ(5000U, GetTickCount64() - nStart);
        // The counter has run since before the compile, so it covers both calls: together they
        // raise one assert.
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
    }
    // Gives back exactly the slots taken above. The slots belong to the process, so any left taken
    // would make later tests wait and fail.
    for (int i = 0; i < nTaken; ++i) ReleaseAccessConnection();
    EXPECT_EQ(std::vector<std::string>{"Error while saving qes structure for survey Study 7. Error: No free access connection available."},
              m_app.Errors());
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("Other.qes")));
    // Every slot came back: the next compile takes one again.
    CMemFile image;
    DWORD dwChecksum = 0;
    CString strError;
    EXPECT_TRUE(CSurveyTaskBase::CreateQexFromQes(U(strQes), image, dwChecksum, strError)) << strError.ToUtf8();
    int nFree = 0;
    while (WaitForFreeAccessConnection(0)) ++nFree;
    // The slots are released before the count is compared, so a failed comparison does not leave
    // them taken. A lost slot would make nFree smaller than the maximum, one released twice could
    // make it larger.
    for (int i = 0; i < nFree; ++i) ReleaseAccessConnection();
    EXPECT_EQ(kMaxAccessConnections, nFree);
}

TEST_F(SurveyFilesTest, ReadTaskFileByExtension)
{
    const std::string strQes = MakeSurveyFile("Study.qes");
    // The capital extension shows that the file type is recognized without regard to case; the
    // file is compiled, not refused.
    std::filesystem::copy_file(strQes, m_dir.Utf8("UPPER.QES"));
    const std::string strImage = MakeImage("Plain.qex");
    CSurveyTask task;
    CString strError;
    CMemFile compiled;
    ASSERT_TRUE(task.ReadTaskFile(1, U(m_dir.Utf8("UPPER.QES")), compiled, strError)) << strError.ToUtf8();
    auto pRich = RichQuestionnaire();
    pRich->SetNewestFileVersion();
    EXPECT_EQ(ImageOf(*pRich), Bytes(compiled));

    CMemFile copied;
    ASSERT_TRUE(task.ReadTaskFile(1, U(strImage), copied, strError));
    // An image file is taken over byte for byte. It does not get the newest version mark that the
    // compiled survey file above carries.
    EXPECT_EQ(ReadBytes(strImage), Bytes(copied));

    CMemFile none;
    EXPECT_FALSE(task.ReadTaskFile(1, U(m_dir.Utf8("Study.txt")), none, strError));
    EXPECT_EQ("The file type is not supported (expected .qes; .qex): " + m_dir.Utf8("Study.txt"), strError.ToUtf8());
    EXPECT_FALSE(task.ReadTaskFile(1, U(m_dir.Utf8("gone.qex")), none, strError));
    EXPECT_FALSE(strError.IsEmpty());
}

TEST_F(SurveyFilesTest, ConversionErrorTexts)
{
    CSurveyTaskBase::ShowQesConversionError(0, u"Study");
    EXPECT_TRUE(m_app.m_arrBoxes.empty());
    for (int nCode = 1; nCode <= 4; ++nCode) {
        CSurveyTaskBase::ShowQesConversionError(nCode, u"Study");
        ASSERT_EQ(static_cast<size_t>(nCode), m_app.m_arrBoxes.size());
        // The string id is 63215 plus the code, so codes 1 to 4 use 63216 to 63219. A new code
        // needs its text at the next id to fit this scheme.
        EXPECT_EQ(Text(63215 + static_cast<UINT>(nCode), u"Study").ToUtf8(), m_app.m_arrBoxes.back());
        EXPECT_EQ(MB_ICONERROR, m_app.m_arrBoxTypes.back());
    }
    CScopedAssertCount asserts;
    CSurveyTaskBase::ShowQesConversionError(5, u"Study");
    CSurveyTaskBase::ShowQesConversionError(-1, u"Study");
    // Codes outside 0 to 4 raise one assert each and show no box, so the number of boxes stays at
    // the 4 from the loop.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());
    EXPECT_EQ(4U, m_app.m_arrBoxes.size());
}

// Outside the command-line tool the image comes from the helper process, here a stand-in.
class SurveyFilesOutsideToolTest : public SurveyFilesTest {
protected:
    SurveyFilesOutsideToolTest() : SurveyFilesTest(1) {}

    // Plays the helper process. It notes its arguments, and strResult has two meanings: the path
    // of the finished image on success, the error text on failure.
    static bool Helper(const CString& strAction, LONG nSurveyId, const CString& strPath, CString& strResult)
    {
        s_arrCalls.push_back(strAction.ToUtf8() + " " + std::to_string(nSurveyId) + " " + strPath.ToUtf8());
        strResult = s_strAnswer;
        if (!s_bSucceed) return false;
        WriteBytes(s_strAnswer.ToUtf8(), "image bytes");
        return true;
    }
    void SetUp() override
    {
        // The members are static because SetQesHelper takes a plain function, so they keep their
        // values between tests and are reset here. s_strAnswer is not reset; a test has to set it
        // before the first call.
        s_arrCalls.clear();
        s_bSucceed = true;
        CSurveyTaskBase::SetQesHelper(&Helper);
    }

    static inline std::vector<std::string> s_arrCalls;
    static inline CString s_strAnswer;
    static inline bool s_bSucceed = true;
};

TEST_F(SurveyFilesOutsideToolTest, ImageComesFromTheHelper)
{
    CString strError;
    // The helper's image lies elsewhere: it is moved to the requested path.
    s_strAnswer = U(m_dir.Utf8("helper-made.tmp"));
    WriteBytes(m_dir.Utf8("wanted.qex"), "old image");
    ASSERT_TRUE(CSurveyTaskBase::ConvertQesToQexFile(u"/data/Study.qes", U(m_dir.Utf8("wanted.qex")), strError));
    // The helper gets the action, the survey id and the path. A conversion by path has no survey,
    // so -1 is passed. /data/Study.qes is only handed on and need not exist.
    EXPECT_EQ(std::vector<std::string>{"convert -1 /data/Study.qes"}, s_arrCalls);
    EXPECT_EQ("image bytes", ReadBytes(m_dir.Utf8("wanted.qex")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("helper-made.tmp")));

    // It made the requested file itself.
    s_strAnswer = U(m_dir.Utf8("wanted.qex"));
    // Source and target of the move are the same file now. Removing the target first, as the case
    // above allows, would destroy the image.
    EXPECT_TRUE(CSurveyTaskBase::ConvertQesToQexFile(u"/data/Study.qes", U(m_dir.Utf8("wanted.qex")), strError));
    EXPECT_EQ("image bytes", ReadBytes(m_dir.Utf8("wanted.qex")));

    // In memory, through a temporary "QEX" file of the application.
    s_strAnswer = U(m_dir.Utf8("helper-made.tmp"));
    CMemFile image;
    DWORD dwChecksum = 0;
    ASSERT_TRUE(CSurveyTaskBase::CreateQexFromQes(u"/data/Study.qes", image, dwChecksum, strError));
    EXPECT_EQ("image bytes", Bytes(image));
    // 11 is the length of "image bytes" without the closing zero, so the checksum is taken over
    // the helper's bytes alone.
    EXPECT_EQ(CStaticTools::GetChecksumForMemory("image bytes", 11), dwChecksum);
    int nQexFiles = 0;
    // rfind with start 0 matches only at the beginning of the name. Only files the application has
    // also registered as temporary count, and exactly one is expected: the two conversions to a
    // named file need none.
    for (const auto& entry : std::filesystem::directory_iterator(m_app.GetTempFolder().ToUtf8()))
        if (entry.path().filename().string().rfind("QEX", 0) == 0 && m_app.IsTempFileRegistered(U(entry.path().string()))) ++nQexFiles;
    EXPECT_EQ(1, nQexFiles);

    s_bSucceed = false;
    s_strAnswer = u"Error 4: the survey file cannot be read";
    EXPECT_FALSE(CSurveyTaskBase::CreateQexFromQes(u"/data/Study.qes", image, dwChecksum, strError));
    // The helper's text reaches the caller unchanged, with nothing put before or after it.
    EXPECT_EQ(u"Error 4: the survey file cannot be read", strError);

    CSurveyTaskBase::SetQesHelper(nullptr);
    EXPECT_FALSE(CSurveyTaskBase::ConvertQesToQexFile(u"/data/Study.qes", U(m_dir.Utf8("wanted.qex")), strError));
    EXPECT_FALSE(strError.IsEmpty());
}

// The export's question: a recording GUI.
class CRecordingExportUi : public CSurveyTaskBase::ISupervisorExportUi {
public:
    // Answers with the preset link number. The default 0 is what closing the dialog without a link
    // gives.
    int ShowTaskDialog(const CSurveyTaskBase::CSupervisorExportDialog& dialog) override
    {
        m_arrDialogs.push_back(dialog);
        return m_nPick;
    }
    bool ShowSaveFileDialog(const CSurveyTaskBase::CSupervisorExportDialog& dialog, CString& strPath) override
    {
        m_arrSaveNames.push_back(dialog.m_strDefaultFileName.ToUtf8());
        strPath = m_strSavePath;
        // An empty m_strSavePath stands for a cancelled save dialog. strPath is overwritten even
        // then, so the caller has to go by the answer before it uses the path.
        return !m_strSavePath.IsEmpty();
    }
    void ShowInFileManager(const CString& strPath) override { m_arrShown.push_back(strPath.ToUtf8()); }

    int m_nPick = 0;
    CString m_strSavePath;
    std::vector<CSurveyTaskBase::CSupervisorExportDialog> m_arrDialogs;
    std::vector<std::string> m_arrSaveNames;
    std::vector<std::string> m_arrShown;
};

class SupervisorExportTest : public SurveyFilesTest {
protected:
    void SetUp() override
    {
        m_task.SetName(u"Brand Study");
        CSurveyTaskBase::SetSupervisorExportUi(&m_ui);
    }
    void TearDown() override
    {
        // The task class keeps a pointer to m_ui, which is destroyed with the fixture. It has to
        // be cleared first, or later exports would call into a dead object.
        CSurveyTaskBase::SetSupervisorExportUi(nullptr);
        SurveyFilesTest::TearDown();
    }

    CSurveyTask m_task;
    CRecordingExportUi m_ui;
};

TEST_F(SupervisorExportTest, CommandLinksAndTheirChoices)
{
    const struct {
        int nPick;
        int nChoice;
    } picks[] = {{101, 2}, {102, 1}, {103, 3}, {104, 0}, {0, 0}};
    // Link numbers and choices run in different orders: 101 gives 2 for the analysis program, 102
    // gives 1 for saving, 103 gives 3 for saving and showing the file, while 104 and 0 both give 0
    // for doing nothing.
    for (const auto& pick : picks) EXPECT_EQ(pick.nChoice, CSurveyTaskBase::GetSupervisorExportChoice(pick.nPick)) << pick.nPick;

    const CString strExport = u"/exports/Brand Study [2026-07-01 10-20-30].qes";
    const auto withTool = m_task.MakeSupervisorExportDialog(strExport, 5, true);
    const auto withoutTool = m_task.MakeSupervisorExportDialog(strExport, 5, false);
    std::vector<int> arrWith, arrWithout;
    for (const auto& link : withTool.m_arrLinks) arrWith.push_back(link.first);
    for (const auto& link : withoutTool.m_arrLinks) arrWithout.push_back(link.first);
    EXPECT_EQ((std::vector<int>{101, 102, 103, 104}), arrWith);
    // Without the analysis program link 101 is left out and the others keep their numbers, so a
    // pick means the same in both forms of the dialog.
    EXPECT_EQ((std::vector<int>{102, 103, 104}), arrWithout);
    EXPECT_EQ(LoadStringText(63989), withoutTool.m_arrLinks[0].second);
    EXPECT_EQ(u"Supervisor Export", withTool.m_strTitle);
    EXPECT_EQ(u"qes", withTool.m_strDefaultExtension);
    EXPECT_EQ(LoadStringText(63014), withTool.m_strFilter);

    // No analysis program is installed here: the question offers three links.
    m_ui.m_nPick = 104;
    CString strPath = strExport;
    // Choice 0 ends the question before any save dialog opens, and strPath keeps the export's own
    // path.
    EXPECT_EQ(0, m_task.ChooseSupervisorExportDestination(strPath, 5));
    ASSERT_EQ(1U, m_ui.m_arrDialogs.size());
    EXPECT_EQ(3U, m_ui.m_arrDialogs[0].m_arrLinks.size());
    EXPECT_TRUE(m_ui.m_arrSaveNames.empty());
    EXPECT_EQ(strExport, strPath);
}

TEST_F(SupervisorExportTest, TextsAndDefaultNameInDisplayTime)
{
    // The time in an export's name is UTC, while the texts show display time. With Berlin's summer
    // time of UTC+2, 10-20-30 in the name becomes 12:20:30.
    CScopedTimeZone zone("Europe/Berlin");
    const struct {
        LONG nCount;
        UINT nInstruction;
        const char* pszContent;
    } cases[] = {
        {5, 63984, "Survey: Brand Study\nCreated: 2026-07-01 12:20:30\nInterviews: 5"},
        {1, 63984, "Survey: Brand Study\nCreated: 2026-07-01 12:20:30\nInterviews: 1"},
        {0, 63985, "Survey: Brand Study\nCreated: 2026-07-01 12:20:30"},
        {-1, 63985, "Survey: Brand Study\nCreated: 2026-07-01 12:20:30"},
    };
    for (const auto& c : cases) {
        const auto dialog = m_task.MakeSupervisorExportDialog(u"/exports/Brand Study [2026-07-01 10-20-30].zip", c.nCount, false);
        EXPECT_EQ(LoadStringText(c.nInstruction), dialog.m_strInstruction) << c.nCount;
        // The line with the number of interviews appears from 1 upwards. Counts of 0 and -1 drop
        // it and use the other instruction text.
        EXPECT_EQ(c.pszContent, dialog.m_strContent.ToUtf8()) << c.nCount;
        EXPECT_EQ("Brand Study [2026-07-01 12-20-30].qes", dialog.m_strDefaultFileName.ToUtf8());
    }
    // Winter time, and an anonymized export.
    const auto winter = m_task.MakeSupervisorExportDialog(u"/exports/Brand Study [2026-12-31 23-30-00] - Anonymized.qes", 2, false);
    // Winter time adds one hour, so 23:30 on 31 December becomes 00:30 on 1 January and the year
    // changes too. The ending after the time is not carried into the suggested name.
    EXPECT_EQ("Brand Study [2027-01-01 00-30-00].qes", winter.m_strDefaultFileName.ToUtf8());

    // A name without time: the current time, at two phases of the clock.
    for (WORD wHour : {5, 23}) {
        CTestClock clock(2026, 3, 29, wHour, 15, 0);
        CScopedAssertCount asserts;
        const auto dialog = m_task.MakeSupervisorExportDialog(u"/exports/whatever.qes", 2, false);
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
        // Both hours lie after the change to summer time at 01:00 UTC that day: 05:15 becomes
        // 07:15, and 23:15 becomes 01:15 on 30 March, so the date has to move along with the time.
        const COleDateTime odtLocal = CTimeTools::DateTimeUTCToLocal(COleDateTime(2026, 3, 29, wHour, 15, 0));
        EXPECT_EQ(u"Brand Study" + odtLocal.Format(u" [%Y-%m-%d %H-%M-%S].qes"), dialog.m_strDefaultFileName);
    }
}

TEST_F(SupervisorExportTest, ChosenDestinationReplacesThePath)
{
    const CString strExport = u"/exports/Brand Study [2026-07-01 10-20-30].qes";
    m_ui.m_nPick = 103;
    m_ui.m_strSavePath = u"/home/me/Brand.qes";
    CString strPath = strExport;
    EXPECT_EQ(3, m_task.ChooseSupervisorExportDestination(strPath, 5));
    EXPECT_EQ(u"/home/me/Brand.qes", strPath);
    EXPECT_EQ(std::vector<std::string>{"Brand Study [2026-07-01 10-20-30].qes"}, m_ui.m_arrSaveNames);

    // The save dialog is cancelled.
    m_ui.m_strSavePath.Empty();
    strPath = strExport;
    EXPECT_EQ(0, m_task.ChooseSupervisorExportDestination(strPath, 5));
    // Cancelling gives the same answer as closing the question, and the path must not have been
    // emptied by the dialog's empty result.
    EXPECT_EQ(strExport, strPath);

    // A pick the dialog never offered (101 without the analysis program) is a fault.
    m_ui.m_strSavePath = u"/home/me/Brand.qes";
    for (int nPick : {101, 777, -1}) {
        // A new counter for each pick keeps the expected number at 1 instead of adding up over the
        // loop. The save path is set again beforehand, so a save dialog opened by mistake would
        // change strPath and fail the check after the loop.
        CScopedAssertCount asserts;
        m_ui.m_nPick = nPick;
        EXPECT_EQ(0, m_task.ChooseSupervisorExportDestination(strPath, 5)) << nPick;
        EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load()) << nPick;
    }
    EXPECT_EQ(strExport, strPath);

    // Without the GUI nobody is asked.
    CSurveyTaskBase::SetSupervisorExportUi(nullptr);
    m_ui.m_arrDialogs.clear();
    EXPECT_EQ(0, m_task.ChooseSupervisorExportDestination(strPath, 5));
    EXPECT_TRUE(m_ui.m_arrDialogs.empty());
}

std::string ZipOf(const std::vector<std::pair<const char16_t*, std::string>>& entries)
{
    // The archive is built in memory with room for 1 << 20, that is 1048576 bytes. An empty entry
    // list is allowed and gives an archive without entries.
    HZIP hZip = CreateZipZ(1 << 20, ZIP_MEMORY);
    for (const auto& [pszName, strContent] : entries)
        EXPECT_EQ(ZR_OK, ZipAdd(hZip, pszName, strContent.data(), static_cast<unsigned>(strContent.size()), ZIP_MEMORY));
    void* pBuffer = nullptr;
    unsigned long nLength = 0;
    EXPECT_EQ(ZR_OK, ZipGetMemory(hZip, &pBuffer, &nLength));
    // The buffer belongs to the zip handle and is freed by CloseZipZ, so the bytes have to be
    // copied before the handle is closed.
    std::string strZip(static_cast<const char*>(pBuffer), nLength);
    CloseZipZ(hZip);
    return strZip;
}

TEST_F(SupervisorExportTest, StoringTheExport)
{
    const std::string strDest = m_dir.Utf8("out/Brand.qes");
    std::filesystem::create_directories(m_dir.Utf8("out"));

    // The first entry goes to the destination under the destination's name, whatever its own path says.
    WriteBytes(m_dir.Utf8("e1.zip"), ZipOf({{u"../../escaped/Data.qes", "survey data"}, {u"notes.txt", "x"}}));
    WriteBytes(strDest, "older file");
    m_task.SaveSupervisorExport(3, U(m_dir.Utf8("e1.zip")), U(strDest));
    EXPECT_EQ("survey data", ReadBytes(strDest));
    // Seen from the folder out, the entry's two steps up lead to the parent of the temporary
    // folder, so that is where a file stored by the entry's own path would have landed.
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("../escaped")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("out/Data.qes")));
    EXPECT_EQ(std::vector<std::string>{strDest}, m_ui.m_arrShown);
    EXPECT_TRUE(m_app.m_arrBoxes.empty());

    // Archives that do not hold a survey file first, or are none.
    const std::string strBadText = Text(63992, U(m_dir.Utf8("e2.zip"))).ToUtf8();
    // The first archive does hold a survey file, but only as its second entry, and the search does
    // not go that far. All three cases give the same text, which names the archive and not the
    // destination.
    for (const std::string& strZip : {ZipOf({{u"notes.txt", "x"}, {u"Data.qes", "y"}}), ZipOf({}), std::string("PK not a zip")}) {
        m_app.m_arrBoxes.clear();
        WriteBytes(m_dir.Utf8("e2.zip"), strZip);
        m_task.SaveSupervisorExport(1, U(m_dir.Utf8("e2.zip")), U(strDest));
        EXPECT_EQ(std::vector<std::string>{strBadText}, m_app.m_arrBoxes);
        EXPECT_FALSE(std::filesystem::exists(strDest));  // the old destination went first
    }

    // A ".qes" export is copied; in place it stays as it is.
    m_app.m_arrBoxes.clear();
    WriteBytes(m_dir.Utf8("e3.QES"), "plain export");
    m_task.SaveSupervisorExport(1, U(m_dir.Utf8("e3.QES")), U(strDest));
    EXPECT_EQ("plain export", ReadBytes(strDest));
    // Source and destination are one file here. The step that removes the old destination must be
    // skipped, or it would delete the export before it is copied.
    m_task.SaveSupervisorExport(1, U(m_dir.Utf8("e3.QES")), U(m_dir.Utf8("e3.QES")));
    EXPECT_EQ("plain export", ReadBytes(m_dir.Utf8("e3.QES")));
    EXPECT_TRUE(m_app.m_arrBoxes.empty());
    m_task.SaveSupervisorExport(1, U(m_dir.Utf8("e3.QES")), U(m_dir.Utf8("missing/Brand.qes")));
    // A copy that fails has its own text, 63993, apart from the 63992 for unusable archives; it
    // too names the source file.
    EXPECT_EQ(std::vector<std::string>{Text(63993, U(m_dir.Utf8("e3.QES"))).ToUtf8()}, m_app.m_arrBoxes);

    // Any other file is a fault; no analysis program: choice 2 starts nothing.
    CScopedAssertCount asserts;
    m_task.SaveSupervisorExport(1, U(m_dir.Utf8("e4.txt")), U(strDest));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
    m_task.SaveSupervisorExport(2, U(m_dir.Utf8("e3.QES")), U(strDest));
    // The counter still stands at the one assert from the .txt file, so choice 2 without an
    // analysis program adds none.
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts.load());
}

TEST_F(SupervisorExportTest, FinishedExportIsOfferedAndStored)
{
    WriteBytes(m_dir.Utf8("Brand Study [2026-07-01 10-20-30].zip"), ZipOf({{u"Brand Study.qes", "exported"}}));
    m_ui.m_nPick = 102;
    m_ui.m_strSavePath = U(m_dir.Utf8("Saved.qes"));
    // Runs the whole path: the dialog's pick 102 becomes choice 1, the save dialog gives the
    // destination, and the archive's first entry is stored there. Only choice 3 opens the file
    // manager, so nothing is shown.
    m_task.HandleSupervisorExportFile(U(m_dir.Utf8("Brand Study [2026-07-01 10-20-30].zip")), 12);
    EXPECT_EQ("exported", ReadBytes(m_dir.Utf8("Saved.qes")));
    EXPECT_TRUE(m_ui.m_arrShown.empty());

    // Closed: nothing is stored.
    m_ui.m_nPick = 104;
    m_ui.m_strSavePath = U(m_dir.Utf8("Other.qes"));
    m_task.HandleSupervisorExportFile(U(m_dir.Utf8("Brand Study [2026-07-01 10-20-30].zip")), 12);
    EXPECT_FALSE(std::filesystem::exists(m_dir.Utf8("Other.qes")));
}

TEST(SurveyAnalysisTool, CommandLineKeepsTheConnectionOff)
{
    // The program's path stands in quotes, so the space in "Analysis Suite" does not split it; a
    // path without spaces is quoted as well. The %s remains in the result as a placeholder, and
    // the numbers are written as they are, even a negative survey id.
    EXPECT_EQ(u"\"/opt/Analysis Suite/analyse\" %s /type:5 /surveyId:12 /surveyConnection:-",
              CSurveyTaskBase::BuildAnalysisToolCommand(u"/opt/Analysis Suite/analyse", 5, 12));
    EXPECT_EQ(u"\"a\" %s /type:4 /surveyId:-3 /surveyConnection:-", CSurveyTaskBase::BuildAnalysisToolCommand(u"a", 4, -3));
}

}  // namespace
