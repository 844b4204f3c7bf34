// The questionnaire image's bytes as docs/formats.md gives them, built by hand for a small questionnaire:
// what other programs read must not drift with the code.
#include <gtest/gtest.h>

#include <string>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/archiveversion.h"
#include "tevcmn/questionnaire.h"

namespace {

// Builds the expected image by appending to one string. Each writer returns the object itself, so
// a chain of calls reads in the order of the bytes.
class CBytes {
public:
    CBytes& Raw(const std::string& str)
    {
        m_str += str;
        return *this;
    }
    CBytes& U8(unsigned n) { return Raw(std::string(1, static_cast<char>(n))); }
    // Low byte first: 502 becomes F6 01. U32 relies on this and sends its low half first, giving
    // F6 01 00 00.
    CBytes& U16(unsigned n) { return U8(n & 0xFF).U8((n >> 8) & 0xFF); }
    CBytes& U32(uint32_t n) { return U16(n & 0xFFFF).U16(n >> 16); }
    // The archive's Unicode string: its tag, a one-byte length, UTF-16LE (ASCII here).
    CBytes& Text(const std::string& str)
    {
        // The tag comes out as FF FE FF because U16 swaps its bytes, so "Q" becomes FF FE FF 01 51
        // 00.
        U8(0xFF).U16(0xFFFE).U8(static_cast<unsigned>(str.size()));
        for (char c : str) U16(static_cast<unsigned char>(c));
        return *this;
    }
    const std::string& Get() const { return m_str; }

private:
    std::string m_str;
};

TEST(QuestionnaireImageBytes, FieldsInTheirDocumentedOrder)
{
    CQuestionnaire questionnaire;
    questionnaire.m_nVersion = 502;
    questionnaire.m_nDefaultLanguage = 1;
    questionnaire.SetNewestFileVersion();
    CQuestion question(12, u"Q", ELEMENT_QUESTION, QUESTION_CLOSED);
    question.m_bMultiple = true;
    question.m_nIndent = 3;
    question.m_nNbMaxReponse = 2;
    question.m_nNroTableReponse = 4;
    question.m_nAnonymity = 1;
    question.m_nTypeImportation = 3;
    question.m_strChaineImportation = u"F";
    question.m_nClosedImportationType = 2;
    CModalite response(7, u"e", u"C0");
    response.SetCaption(1, u"C1");
    question.AddModalite(response);
    questionnaire.AddQuestion(question);

    CMemFile file;
    CArchiveVersion ar(&file, CArchive::store);
    questionnaire.Serialize(ar, CString());
    // The archive buffers its writes, so it has to be closed before the file's data is compared.
    ar.Close();
    const std::string strImage(file.GetData().begin(), file.GetData().end());

    CBytes expected;
    // The length is passed with the literal so that exactly these four characters go in, without
    // the closing null.
    expected.Raw(std::string("QEX\x1A", 4)).U32(1).U32(502).U32(1).U16(5).U16(2);
    expected.U32(0);  // no revisions
    expected.U32(1).U32(12).Text("Q").U32(ELEMENT_QUESTION).U32(QUESTION_CLOSED).U8(1).U16(3).U32(2).U32(4).U32(1).U32(3);
    expected.Text("F").U32(2).U8(0);
    // One answer with code 7. Its caption count of 2 covers the constructor's C0 and the C1 set at
    // index 1.
    expected.U32(1).U32(7).Text("e").U32(2).Text("C0").Text("C1");
    EXPECT_EQ(expected.Get(), strImage);
}

}  // namespace
