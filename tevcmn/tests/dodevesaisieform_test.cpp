// The interview record's bytes and file: every field survives, damaged or foreign bytes are refused whole,
// and a file is never written over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "testsupport/samplequestionnaire.h"

namespace {

// SetUp fills the record with telling values, so that a field lost or swapped on the way through
// bytes or file shows up in ExpectSame. The tests then store, damage and reload that one record.
// Each test has a folder of its own, removed afterwards.
class InterviewRecordFormTest : public testing::Test {
protected:
    std::unique_ptr<CQuestionnaire> m_pQuestionnaire = sample::Make();
    CDodeveSaisie m_record{m_pQuestionnaire.get()};
    std::filesystem::path m_folder;

    void SetUp() override
    {
        // Process id and test name keep test runs that share the temporary folder apart.
        m_folder = std::filesystem::temp_directory_path() /
                   ("qel-record-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left; SaveToFile refuses an
        // existing file, so a leftover would fail the test.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        m_record.Creer(4711, 12, true);
        COleDateTime odtStart(2026, 3, 29, 1, 30, 5), odtEnd(2026, 3, 29, 2, 10, 0);
        // Start and end get different offsets, so a mix-up between the two would be noticed.
        m_record.SetStartTime(odtStart, 3600);
        m_record.SetEndTime(odtEnd, 7200);
        m_record.SetCompleted(true);
        m_record.SetCallId(-77);
        m_record.SetMainInterviewCode(5);
        m_record.SetSecondaryInterviewCode(0);
        // The zero comes first on purpose: a category handled as zero-terminated text would come
        // back empty.
        m_record.SetQuotaCategory({0, 0xFF, 7});
        m_record.SetListAndPanelId(3, 99);
        CPropertyList panel;
        panel.SetProperty(u"Name", u"Zoë & \"Co\"=1");
        m_record.SetPanelData(panel);
        // The plain numbers here are slots made by Creer: 1 multiple, 2 number, 4 text, 5 the
        // question after the loops. Slots 0 and 3 stay unanswered, so empty slots make the trip as
        // well.
        EXPECT_EQ(nullptr, m_record.StockerReponseModalite(1, true, {30, 10}));
        EXPECT_EQ(nullptr, m_record.StockerValeur(2, -0.125));
        EXPECT_EQ(nullptr, m_record.StockerReponseOuverte(4, u"line one\r\nline two", false));
        EXPECT_EQ(nullptr, m_record.MarquerSautee(5));
        int nInner = -1;
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // half-filled record.
        ASSERT_TRUE(m_pQuestionnaire->FindQuestionById(sample::IN_INNER, nInner));
        // Becomes slot 6, the seventh and last, and the one slot that carries loop codes.
        const int nSlot = m_record.AjouterReponse(nInner, {2, 8});
        EXPECT_EQ(nullptr, m_record.StockerValeur(nSlot, 1e300));
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Takes a record that is not const because Serialize both stores and loads, the archive's mode
    // deciding which. Just the first GetLength bytes of the buffer are returned.
    static std::vector<BYTE> BytesOf(CDodeveSaisie& record)
    {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        record.Serialize(ar);
        return std::vector<BYTE>(file.GetData().begin(), file.GetData().begin() + static_cast<std::ptrdiff_t>(file.GetLength()));
    }
    // Lets the archive exception through, which the tests of bad bytes rely on. What the record
    // already holds matters: its questionnaire decides which responses are accepted.
    static void Load(CDodeveSaisie& record, const std::vector<BYTE>& arrBytes)
    {
        CMemFile file(arrBytes.data(), static_cast<UINT>(arrBytes.size()));
        CArchive ar(&file, CArchive::load);
        record.Serialize(ar);
    }
    static void ExpectSame(const CDodeveSaisie& a, const CDodeveSaisie& b)
    {
        EXPECT_EQ(a.GetSeed(), b.GetSeed());
        EXPECT_EQ(a.IsCompleted(), b.IsCompleted());
        EXPECT_EQ(a.GetStartTimeUTC(), b.GetStartTimeUTC());
        // The status is compared beside the value, so that a null time cannot pass for a valid
        // one.
        EXPECT_EQ(a.GetStartTimeUTC().GetStatus(), b.GetStartTimeUTC().GetStatus());
        EXPECT_EQ(a.GetStartTimeUTCOffset(), b.GetStartTimeUTCOffset());
        EXPECT_EQ(a.GetEndTimeUTC(), b.GetEndTimeUTC());
        EXPECT_EQ(a.GetEndTimeUTC().GetStatus(), b.GetEndTimeUTC().GetStatus());
        EXPECT_EQ(a.GetEndTimeUTCOffset(), b.GetEndTimeUTCOffset());
        EXPECT_EQ(a.GetCallId(), b.GetCallId());
        EXPECT_EQ(a.GetAgentId(), b.GetAgentId());
        EXPECT_TRUE(a.GetGUID() == b.GetGUID());
        EXPECT_EQ(a.GetMainInterviewCode(), b.GetMainInterviewCode());
        EXPECT_EQ(a.GetSecondaryInterviewCode(), b.GetSecondaryInterviewCode());
        EXPECT_EQ(a.HasQuotaCategory(), b.HasQuotaCategory());
        EXPECT_EQ(a.GetQuotaCategory(), b.GetQuotaCategory());
        EXPECT_EQ(a.GetListId(), b.GetListId());
        EXPECT_EQ(a.GetPanelId(), b.GetPanelId());
        EXPECT_EQ(a.GetPanelData().GetString(), b.GetPanelData().GetString());
        // Stops here when the counts differ, because GetReponse gives null past the last slot and
        // the loop dereferences it.
        ASSERT_EQ(a.GetNbreReponse(), b.GetNbreReponse());
        for (int i = 0; i < a.GetNbreReponse(); ++i) {
            const CReponse& ra = *a.GetReponse(i);
            const CReponse& rb = *b.GetReponse(i);
            EXPECT_EQ(ra.GetNroQuestion(), rb.GetNroQuestion()) << i;
            EXPECT_EQ(ra.GetLoopCodes(), rb.GetLoopCodes()) << i;
            EXPECT_EQ(ra.GetKind(), rb.GetKind()) << i;
            EXPECT_EQ(ra.GetType(), rb.GetType()) << i;
            // Reads the stored members directly: the record's readers give nothing for a slot of
            // another kind or a skipped one and would hide a difference there.
            EXPECT_EQ(ra.m_arrCodes, rb.m_arrCodes) << i;
            EXPECT_EQ(ra.GetValeur(), rb.GetValeur()) << i;
            EXPECT_EQ(ra.m_strTexte, rb.m_strTexte) << i;
        }
    }
};

TEST_F(InterviewRecordFormTest, BytesAndFileGiveTheSameRecordBack)
{
    const std::vector<BYTE> arrBytes = BytesOf(m_record);
    CDodeveSaisie fromBytes(m_pQuestionnaire.get());
    Load(fromBytes, arrBytes);
    ExpectSame(m_record, fromBytes);
    EXPECT_EQ(m_pQuestionnaire.get(), fromBytes.GetQuestionnaire());
    // Written again, the same bytes: a record read and stored unchanged travels unchanged.
    EXPECT_EQ(arrBytes, BytesOf(fromBytes));

    const CString strPath = CString::FromUtf8((m_folder / "Intvw5.dat").string().c_str());
    ASSERT_TRUE(m_record.SaveToFile(strPath)) << m_record.GetLastError().ToUtf8();
    CDodeveSaisie fromFile(m_pQuestionnaire.get());
    ASSERT_TRUE(fromFile.ReadFromFile(strPath)) << fromFile.GetLastError().ToUtf8();
    ExpectSame(m_record, fromFile);

    // A fresh record with null times and no category keeps them so.
    CDodeveSaisie blank(m_pQuestionnaire.get());
    // The last argument leaves the GUID null, so this is the record with the least in it, the
    // opposite of the one from SetUp.
    blank.Creer(0, 0, false);
    CDodeveSaisie blankBack(m_pQuestionnaire.get());
    Load(blankBack, BytesOf(blank));
    ExpectSame(blank, blankBack);
    EXPECT_EQ(COleDateTime::null, blankBack.GetEndTimeUTC().GetStatus());
    EXPECT_FALSE(blankBack.HasQuotaCategory());
}

TEST_F(InterviewRecordFormTest, BadBytesAreRefusedWholeAndTheRecordKeepsWhatItHeld)
{
    const std::vector<BYTE> arrGood = BytesOf(m_record);
    // Each case copies the good bytes and spoils one thing, so a refusal can be put down to that
    // change. Building the bytes in a function keeps arrGood itself unchanged for the next case.
    struct SCase {
        const char* pszName;
        std::function<std::vector<BYTE>()> fnBytes;
    };
    const std::vector<SCase> cases{
        {"empty", [] { return std::vector<BYTE>(); }},
        {"another magic", [&] { auto a = arrGood; a[1] = 'X'; return a; }},
        {"a newer format", [&] { auto a = arrGood; a[4] = 2; return a; }},
        {"format 0", [&] { auto a = arrGood; a[4] = 0; return a; }},
        {"a flag of 2", [&] { auto a = arrGood; a[12] = 2; return a; }},
        {"cut inside the responses", [&] { return std::vector<BYTE>(arrGood.begin(), arrGood.end() - 3); }},
        // The quota category's byte count follows the fixed fields at offset 78.
        {"a count beyond the bytes", [&] {
             auto a = arrGood;
             // Read low byte first this is 0x7FFFFFFF, or 2147483647. The count is not negative,
             // so it can be refused just by comparing it with the bytes that are left.
             a[78] = 0xFF, a[79] = 0xFF, a[80] = 0xFF, a[81] = 0x7F;
             return a;
         }},
    };
    for (const SCase& c : cases) {
        CDodeveSaisie record(m_pQuestionnaire.get());
        record.Creer(1, 2, false);
        // The good bytes carry call id -77 and seven slots. Call id 8 and six slots afterwards
        // therefore prove that nothing read before the error reached the record.
        record.SetCallId(8);
        EXPECT_THROW(Load(record, c.fnBytes()), CArchiveException) << c.pszName;
        EXPECT_EQ(8, record.GetCallId()) << c.pszName;
        EXPECT_EQ(6, record.GetNbreReponse()) << c.pszName;
    }

    // Responses that do not fit the record's questionnaire: another questionnaire whose question 4 is
    // numeric, and one too short for the loop slot.
    auto pOther = std::make_unique<CQuestionnaire>();
    // The first four questions are the same, so slots 0 to 3 fit and the refusal must come from a
    // later one.
    for (int i = 0; i < 4; ++i) pOther->AddQuestion(*m_pQuestionnaire->GetQuestion(i));
    // Same code and position as the text question but numeric, while slot 4 of the bytes holds a
    // text.
    pOther->AddQuestion(sample::Question(sample::TEXT, "Text", ELEMENT_QUESTION, QUESTION_NUMERIC, 0, 1));
    auto pShort = std::make_unique<CQuestionnaire>();
    pShort->AddQuestion(sample::Question(sample::SINGLE, "Single", ELEMENT_QUESTION, QUESTION_CLOSED, 0, 1, {1, 2, 3}));
    for (CQuestionnaire* pForeign : {pOther.get(), pShort.get()}) {
        CDodeveSaisie record(pForeign);
        EXPECT_THROW(Load(record, arrGood), CArchiveException);
        // Creer was not called on this record, so any slot found here would come from the refused
        // bytes.
        EXPECT_EQ(0, record.GetNbreReponse());
    }
    // Without a questionnaire the slots are taken as they are.
    CDodeveSaisie free;
    // With no questions to compare with, all seven slots are taken, the loop slot included.
    Load(free, arrGood);
    EXPECT_EQ(m_record.GetNbreReponse(), free.GetNbreReponse());
}

TEST_F(InterviewRecordFormTest, FilesAreCreatedAnewAndReadErrorsAreTold)
{
    const CString strPath = CString::FromUtf8((m_folder / "Intvw1.dat").string().c_str());
    ASSERT_TRUE(m_record.SaveToFile(strPath));
    const auto nSize = std::filesystem::file_size(m_folder / "Intvw1.dat");
    m_record.SetCallId(1);
    // The path exists from the first save, so the second is refused with a message and the first
    // file stays.
    EXPECT_FALSE(m_record.SaveToFile(strPath));
    EXPECT_FALSE(m_record.GetLastError().IsEmpty());
    EXPECT_EQ(nSize, std::filesystem::file_size(m_folder / "Intvw1.dat"));

    CDodeveSaisie record(m_pQuestionnaire.get());
    EXPECT_FALSE(record.ReadFromFile(CString::FromUtf8((m_folder / "missing.dat").string().c_str())));
    EXPECT_FALSE(record.GetLastError().IsEmpty());
    // Cutting the file in half shows that ReadFromFile turns the error into false and a message,
    // where Serialize on an archive throws.
    std::filesystem::resize_file(m_folder / "Intvw1.dat", nSize / 2);
    EXPECT_FALSE(record.ReadFromFile(strPath));
    EXPECT_EQ(CString(u"The interview record ends early"), record.GetLastError());
    // Saving does not create missing folders; the caller has to make them first.
    EXPECT_FALSE(record.SaveToFile(CString::FromUtf8((m_folder / "no-folder" / "x.dat").string().c_str())));
}

}  // namespace
