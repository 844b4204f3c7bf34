// CContactCategoryDefinition: which survey questions make up a contact category and how their answers
// pack into its bytes. Each question owns a segment of the category, in ascending question code; a
// segment holds a big-endian number whose top bit (0x80 of its first byte) says the answers came from a
// completed interview:
//   single choice  0 unanswered, else the 1-based position of the chosen response code;
//   numeric        0 unanswered, 1 in no range, k + 2 in range k (the first that holds it, low <= x < high);
//   multiple       a bit set: bit 0 answered without responses, bit p response p chosen.
// Positions are counted from the end of the category. The archive form travels to interviewer clients
// and web-interviewing servers beside the quota tree.
//
// One definition is shared by a survey's threads: every read holds the reentrant lock as reader, every
// change as writer.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "infra/threads/readerwriterlock.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

class CArchive;
class CContactCategory;
class CDodeveSaisie;
class CQuestion;
class CQuestionnaire;

class CContactCategoryDefinition {
public:
    enum : int { TYPE_SINGLE = 0, TYPE_MULTIPLE = 1, TYPE_NUMERIC = 2 };

    using CRange = std::pair<double, double>;  // low, high
    using CRanges = std::vector<CRange>;
    using CRangeMap = std::map<LONG, CRanges>;  // by question code

    class CategoryQuestion : public CObject {
    public:
        CategoryQuestion() = default;
        CategoryQuestion(LONG lCode, int nType, int nLength) : m_lCode(lCode), m_nType(nType), m_nLength(nLength) {}
        CategoryQuestion(const CategoryQuestion&) = default;
        CategoryQuestion& operator=(const CategoryQuestion&) = default;

        LONG m_lCode = -1;
        int m_nType = TYPE_SINGLE;
        int m_nLength = 0;
    };

    CContactCategoryDefinition() = default;
    CContactCategoryDefinition(const CContactCategoryDefinition& other);
    CContactCategoryDefinition& operator=(const CContactCategoryDefinition& other);
    virtual ~CContactCategoryDefinition() = default;

    // Rebuilds the questions from the codes (sorted ascending) and, unless ranges is this definition's own
    // map, takes those ranges (bRangesChanged set). A code the questionnaire does not have is logged,
    // skipped and loses its ranges (bRangesChanged set). bQuestionsChanged tells whether the set of codes
    // differs from before. bRangesChanged is only ever set, never cleared.
    bool SetQuestions(const CQuestionnaire& questionnaire, const std::vector<LONG>& codes, const CRangeMap& ranges,
                      bool& bQuestionsChanged, bool& bRangesChanged);
    // SetQuestions for a survey's own definition: the ranges replace the definition's only when they
    // differ from them. Both flags are reported afresh: bQuestionsChanged as SetQuestions sets it,
    // bRangesChanged when the ranges were replaced or a code was skipped.
    bool Update(const CQuestionnaire& questionnaire, const std::vector<LONG>& codes, const CRangeMap& ranges,
                bool& bQuestionsChanged, bool& bRangesChanged);
    int GetCategoryLength() const;
    // Appends the codes in segment order.
    void GetQuestionCodes(std::vector<LONG>& codes) const;
    // The segment's distance from the end of the category (its own length included) and its length.
    bool GetQuestionPosition(LONG lCode, int& nDistance, int& nLength) const;
    CRanges GetNumericRanges(LONG lCode) const;

    // A single-choice or numeric segment. A category without bytes reads as 0, not completed.
    bool GetValue(const CContactCategory& category, LONG lCode, bool& bCompleted, LONG& nNumber) const;
    // A multiple-choice segment's set bits, from its first byte to its last, low bit first in each byte;
    // the completion bit is not among them.
    bool GetMultipleValues(const CContactCategory& category, LONG lCode, bool& bCompleted, std::vector<int>& bits) const;
    bool SetValue(CContactCategory& category, LONG lCode, bool bCompleted, LONG nNumber) const;
    // Empties bits. Bits that do not fit the segment are dropped.
    bool SetMultipleValues(CContactCategory& category, LONG lCode, bool bCompleted, std::vector<int>& bits) const;

    // The category of an interview's answers. False when an answer's response code is not among the
    // question's codes; the category then holds what was computed so far.
    bool CalculateCategory(const CDodeveSaisie& interview, CContactCategory& category) const;

    // One question's part of a category as an SQL expression over a value expression (the question's
    // number) and a completion expression (0 or 1); an empty value expression gives the zero segment, the
    // raw flag passes the value expression as it is. Empty for an unknown code.
    void GetQueryQuestionPart(CString& strPart, LONG lCode, const CString& strValue, bool bRaw,
                              const CString& strCompleted) const;

    // Stores, or loads into this (new) definition. False when the archive failed; a load may then have
    // taken some questions.
    bool Serialize(CArchive& ar);

    static bool CompareRangeMaps(const CRangeMap& first, const CRangeMap& second);
    static bool CompareRanges(const CRanges& first, const CRanges& second);
    static void CopyRangeMap(const CRangeMap& source, CRangeMap& destination);

protected:
    // A derived definition refreshes its own ranges under the write lock (CompareRangeMaps,
    // CopyRangeMap) and passes them back to SetQuestions.
    mutable CReaderWriterLock m_Lock;
    CRangeMap m_NumericRanges;

private:
    static int SegmentLength(const CQuestion& question, int nRanges, int& nType);
    // The segment's distance from the end and length; false when the code is unknown or the segment does
    // not fit the category.
    bool LocateSegment(const CContactCategory& category, LONG lCode, int& nDistance, int& nLength) const;
    // The segment's bytes without the completion bit; none from a category without bytes.
    bool ReadSegment(const CContactCategory& category, LONG lCode, bool& bCompleted, std::vector<BYTE>& segment) const;
    void SerializeStore(CArchive& ar) const;
    void SerializeLoad(CArchive& ar);

    std::vector<CategoryQuestion> m_Questions;
};
