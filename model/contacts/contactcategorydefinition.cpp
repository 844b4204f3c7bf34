/*
 * Encodes a contact's answers to chosen survey questions as a fixed-length byte string with one
 * segment per question, and reads, writes or queries single segments. SetQuestions and Update fix
 * the layout; CalculateCategory then sizes a category to it and fills the segments through
 * SetValue and SetMultipleValues. The top bit of a segment's first byte is the completion flag,
 * and the other bits hold a number or a set of bits. Questions and ranges share one lock, and
 * methods holding it call others that take it, so the lock must let its holder enter again.
 */
#include "model/contacts/contactcategorydefinition.h"

#include <algorithm>

#include "infra/log/applog.h"
#include "model/contacts/contactcategory.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "platform/file.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/statictools.h"

namespace {

// Answers that mean "no answer given" in a numeric question.
constexpr double kNumericNoAnswer1 = -888888.88;
constexpr double kNumericNoAnswer2 = -999999.99;

// Binary digits of n; 0 for n below 1.
int BitCount(LONGLONG n)
{
    // For 5 the loop sees 5, 2 and 1, which gives 3.
    int nBits = 0;
    for (; n >= 1; n >>= 1)
        ++nBits;
    return nBits;
}

// Rounds up to whole bytes: 8 bits take one byte, 9 take two.
int BytesForBits(int nBits)
{
    return nBits / 8 + (nBits % 8 != 0 ? 1 : 0);
}

// The 0-based position of the code among the question's response codes, -1 when it is not there or lies
// beyond the responses the question counts.
int ResponsePosition(const CQuestion* pQuestion, LONG nCode)
{
    // CalculateCategory passes on whatever its lookup left, so a null question is possible; the -1
    // makes it give up on the category.
    if (!pQuestion) return -1;
    std::vector<LONG> codes;
    pQuestion->GetAllModalityCodes(codes, true);
    const auto it = std::find(codes.begin(), codes.end(), nCode);
    if (it == codes.end()) return -1;
    const int nPosition = static_cast<int>(it - codes.begin());
    return nPosition < pQuestion->GetNbreModaliteIncludingLinkedQuestions() ? nPosition : -1;
}

}  // namespace

// Only the source is locked, since no other thread can know the new object yet. The lock itself is
// not copied.
CContactCategoryDefinition::CContactCategoryDefinition(const CContactCategoryDefinition& other)
{
    CReadLockGuard lock(other.m_Lock);
    m_NumericRanges = other.m_NumericRanges;
    m_Questions = other.m_Questions;
}

// Copies the source under its own lock and releases that before locking this object. As the two
// locks are never held together, two threads assigning a to b and b to a cannot block each other.
CContactCategoryDefinition& CContactCategoryDefinition::operator=(const CContactCategoryDefinition& other)
{
    if (this == &other) return *this;
    CRangeMap ranges;
    std::vector<CategoryQuestion> questions;
    {
        CReadLockGuard lock(other.m_Lock);
        ranges = other.m_NumericRanges;
        questions = other.m_Questions;
    }
    CWriteLockGuard lock(m_Lock);
    m_NumericRanges = std::move(ranges);
    m_Questions = std::move(questions);
    return *this;
}

// Sizes a segment for the largest number or bit that CalculateCategory can store, plus the
// completion bit. If the numbering there changes, these widths must change with it.
int CContactCategoryDefinition::SegmentLength(const CQuestion& question, int nRanges, int& nType)
{
    const int nQuestionType = question.GetTypeQuestion();
    int nBits = 0;
    if (nQuestionType == 5 || nQuestionType == 6 || nQuestionType == 7) {
        nType = TYPE_NUMERIC;
        // The largest number is the count of ranges plus 1, which can need one bit more than the
        // count itself. With 127 ranges that is 128, so 8 bits and the flag take two bytes.
        nBits = BitCount(nRanges) + 2;
    } else if (question.EstMultiple()) {
        nType = TYPE_MULTIPLE;
        // Bit 0 and one bit for each response, plus the flag: 6 responses fit in one byte, 7 need
        // two.
        nBits = question.GetNbreModaliteIncludingLinkedQuestions() + 2;
    } else {
        nType = TYPE_SINGLE;
        // Numbers run from 0 to the count of responses. 126 responses give 7 bits and the flag,
        // one byte; 127 give 8 and the flag, two bytes.
        nBits = BitCount(static_cast<LONGLONG>(question.GetNbreModaliteIncludingLinkedQuestions()) + 1) + 1;
    }
    return BytesForBits(nBits);
}

// Rebuilds the whole layout from the questionnaire. bRangesChanged is only raised here, never
// lowered, so the caller must clear it first, as Update does; bQuestionsChanged is assigned anew.
bool CContactCategoryDefinition::SetQuestions(const CQuestionnaire& questionnaire, const std::vector<LONG>& codes,
                                              const CRangeMap& ranges, bool& bQuestionsChanged, bool& bRangesChanged)
{
    CWriteLockGuard lock(m_Lock);
    std::vector<LONG> oldCodes;
    // The old codes must be taken before the list is cleared, or there would be nothing to compare
    // with at the end.
    GetQuestionCodes(oldCodes);
    std::vector<LONG> sorted(codes);
    // Sorting makes the segment order, and with it the stored bytes, independent of the order in
    // which the caller lists the codes.
    std::sort(sorted.begin(), sorted.end());

    m_Questions.clear();
    // Update passes this object's own map when the ranges are equal; the address test then skips
    // the copy and leaves the change flag alone. The map must be in place before the loop, which
    // takes segment lengths from it.
    if (&ranges != &m_NumericRanges) {
        CopyRangeMap(ranges, m_NumericRanges);
        bRangesChanged = true;
    }
    std::vector<LONG> newCodes;
    for (LONG lCode : sorted) {
        const CQuestion* pQuestion = nullptr;
        if (!questionnaire.FindQuestionById(lCode, pQuestion) || !pQuestion) {
            if (CAppLog* pLog = GetAppLog())
                pLog->LogWarning(u"Contact category contains an invalid question (code %ld) - question skipped", lCode);
            // The question gets no segment, so its ranges go too. The flag is raised even when it
            // had none.
            m_NumericRanges.erase(lCode);
            bRangesChanged = true;
            continue;
        }
        const auto itRanges = m_NumericRanges.find(lCode);
        const int nRanges = itRanges == m_NumericRanges.end() ? 0 : static_cast<int>(itRanges->second.size());
        int nType = TYPE_SINGLE;
        const int nLength = SegmentLength(*pQuestion, nRanges, nType);
        m_Questions.emplace_back(pQuestion->GetCodeQuestion(), nType, nLength);
        newCodes.push_back(pQuestion->GetCodeQuestion());
    }

    // Compares the codes as sets. Old 3, 7 and new 3, 9 have the same count, but 7 is missing from
    // the new ones, so the questions have changed.
    bQuestionsChanged = newCodes.size() != oldCodes.size();
    for (LONG lCode : oldCodes)
        if (std::find(newCodes.begin(), newCodes.end(), lCode) == newCodes.end()) bQuestionsChanged = true;
    return true;
}

// The layout is rebuilt even when codes and ranges are the same, so segment lengths follow the
// questionnaire's current response counts.
bool CContactCategoryDefinition::Update(const CQuestionnaire& questionnaire, const std::vector<LONG>& codes,
                                        const CRangeMap& ranges, bool& bQuestionsChanged, bool& bRangesChanged)
{
    CWriteLockGuard lock(m_Lock);
    bQuestionsChanged = false;
    bRangesChanged = false;
    const bool bSameRanges = &ranges == &m_NumericRanges || CompareRangeMaps(ranges, m_NumericRanges);
    return SetQuestions(questionnaire, codes, bSameRanges ? m_NumericRanges : ranges, bQuestionsChanged, bRangesChanged);
}

int CContactCategoryDefinition::GetCategoryLength() const
{
    CReadLockGuard lock(m_Lock);
    int nLength = 0;
    for (const CategoryQuestion& question : m_Questions)
        nLength += question.m_nLength;
    return nLength;
}

// Appends without clearing, so a caller that wants only these codes passes an empty vector.
void CContactCategoryDefinition::GetQuestionCodes(std::vector<LONG>& codes) const
{
    CReadLockGuard lock(m_Lock);
    for (const CategoryQuestion& question : m_Questions)
        codes.push_back(question.m_lCode);
}

// Adds up lengths from the last question backwards, which gives the distance from the end that
// GetBytesCopy and SetBytesAt expect. With segment lengths 1, 2 and 1 the middle question has
// distance 3 and length 2. An unknown code leaves both outputs untouched.
bool CContactCategoryDefinition::GetQuestionPosition(LONG lCode, int& nDistance, int& nLength) const
{
    CReadLockGuard lock(m_Lock);
    int nSum = 0;
    for (auto it = m_Questions.rbegin(); it != m_Questions.rend(); ++it) {
        nSum += it->m_nLength;
        if (it->m_lCode == lCode) {
            nDistance = nSum;
            nLength = it->m_nLength;
            ASSERT(nDistance >= nLength);
            return true;
        }
    }
    return false;
}

// Returns a copy, which stays valid after the lock is released and the ranges change.
CContactCategoryDefinition::CRanges CContactCategoryDefinition::GetNumericRanges(LONG lCode) const
{
    CReadLockGuard lock(m_Lock);
    const auto it = m_NumericRanges.find(lCode);
    return it == m_NumericRanges.end() ? CRanges() : it->second;
}

// Guards the writers. SetBytesAt moves a distance past the start to byte 0, so writing a segment
// at distance 3 into a 2-byte category would overwrite another question's bytes; this check
// refuses it.
bool CContactCategoryDefinition::LocateSegment(const CContactCategory& category, LONG lCode, int& nDistance,
                                               int& nLength) const
{
    if (!GetQuestionPosition(lCode, nDistance, nLength) || nLength <= 0) {
        ASSERT(!"unknown category question");
        return false;
    }
    // GetSize is -1 without a value.
    if (nDistance <= 0 || category.GetSize() < nDistance) {
        ASSERT(!"category too short for its definition");
        return false;
    }
    return true;
}

bool CContactCategoryDefinition::ReadSegment(const CContactCategory& category, LONG lCode, bool& bCompleted,
                                             std::vector<BYTE>& segment) const
{
    segment.clear();
    bCompleted = false;
    // A category without bytes counts as not answered rather than as an error: the segment stays
    // empty, so GetValue gives 0 and GetMultipleValues gives no bits.
    if (category.IsEmpty()) return true;
    int nDistance = 0, nLength = 0;
    if (!GetQuestionPosition(lCode, nDistance, nLength)) {
        ASSERT(!"unknown category question");
        return false;
    }
    if (!category.GetBytesCopy(nDistance, nLength, segment)) {
        ASSERT(!"category without the question's segment");
        return false;
    }
    // GetBytesCopy returns true only with at least one byte, so the first byte exists. The flag is
    // removed here so that the callers decode only the answer.
    bCompleted = (segment[0] & 0x80) != 0;
    segment[0] &= 0x7F;
    return true;
}

bool CContactCategoryDefinition::GetValue(const CContactCategory& category, LONG lCode, bool& bCompleted,
                                          LONG& nNumber) const
{
    CReadLockGuard lock(m_Lock);
    std::vector<BYTE> segment;
    if (!ReadSegment(category, lCode, bCompleted, segment)) return false;
    uint32_t nValue = 0;
    // The first byte is the highest: 01 2C gives 300. In a segment longer than four bytes only the
    // last four count.
    for (BYTE b : segment)
        nValue = (nValue << 8) | b;
    nNumber = static_cast<LONG>(nValue);
    return true;
}

bool CContactCategoryDefinition::GetMultipleValues(const CContactCategory& category, LONG lCode, bool& bCompleted,
                                                   std::vector<int>& bits) const
{
    CReadLockGuard lock(m_Lock);
    bits.clear();
    std::vector<BYTE> segment;
    if (!ReadSegment(category, lCode, bCompleted, segment)) return false;
    const int nBytes = static_cast<int>(segment.size());
    // Bit 0 is the lowest bit of the last byte. For the segment 01 04 the result is 8, then 2:
    // bytes are taken from the front, so the numbers do not come out in ascending order.
    for (int i = 0; i < nBytes; ++i)
        for (int nBit = 0; nBit < 8; ++nBit)
            if (segment[static_cast<size_t>(i)] & (1 << nBit)) bits.push_back((nBytes - 1 - i) * 8 + nBit);
    return true;
}

// The number has to fit below the completion bit. In a one-byte segment 200 is C8, which would
// read back as completed with the number 72.
bool CContactCategoryDefinition::SetValue(CContactCategory& category, LONG lCode, bool bCompleted, LONG nNumber) const
{
    CReadLockGuard lock(m_Lock);
    int nDistance = 0, nLength = 0;
    if (!LocateSegment(category, lCode, nDistance, nLength)) return false;
    std::vector<BYTE> segment(static_cast<size_t>(nLength), 0);
    const uint32_t nValue = static_cast<uint32_t>(nNumber);
    // Fills from the last byte forward, so 300 in two bytes becomes 01 2C, or 81 2C when
    // completed. The limit of 4 keeps the shift within the 32-bit value.
    for (int i = 0; i < nLength && i < 4; ++i)
        segment[static_cast<size_t>(nLength - 1 - i)] = static_cast<BYTE>(nValue >> (8 * i));
    if (bCompleted) segment[0] |= 0x80;
    category.SetBytesAt(segment.data(), nDistance, nLength);
    return true;
}

bool CContactCategoryDefinition::SetMultipleValues(CContactCategory& category, LONG lCode, bool bCompleted,
                                                   std::vector<int>& bits) const
{
    CReadLockGuard lock(m_Lock);
    std::vector<int> taken;
    // Takes over the caller's vector, which is empty afterwards even when the call fails.
    taken.swap(bits);
    int nDistance = 0, nLength = 0;
    if (!LocateSegment(category, lCode, nDistance, nLength)) return false;
    std::vector<BYTE> segment(static_cast<size_t>(nLength), 0);
    for (int nBit : taken) {
        // Bits outside the segment are dropped silently. In a two-byte segment bits 2 and 8 give
        // 01 04.
        if (nBit < 0 || nBit / 8 >= nLength) continue;
        segment[static_cast<size_t>(nLength - 1 - nBit / 8)] |= static_cast<BYTE>(1 << (nBit % 8));
    }
    // The top bit belongs to the flag alone: bit 7 in a one-byte segment would land on it, so it
    // is cleared when the interview is not completed.
    if (bCompleted)
        segment[0] |= 0x80;
    else
        segment[0] &= 0x7F;
    category.SetBytesAt(segment.data(), nDistance, nLength);
    return true;
}

// Returns false without a questionnaire or when an answer cannot be encoded. In the second case
// the category already has its full size and keeps the segments filled so far.
bool CContactCategoryDefinition::CalculateCategory(const CDodeveSaisie& interview, CContactCategory& category) const
{
    CReadLockGuard lock(m_Lock);
    const CQuestionnaire* pQuestionnaire = interview.GetQuestionnaire();
    if (!pQuestionnaire) return false;
    // Gives the category its full length in zero bytes first, because SetValue and
    // SetMultipleValues write only into existing bytes.
    category.SetBytes(nullptr, static_cast<size_t>(GetCategoryLength()));

    for (const CategoryQuestion& question : m_Questions) {
        int nIndex = -1;
        if (!pQuestionnaire->FindQuestionById(question.m_lCode, nIndex) || nIndex < 0 ||
            nIndex > pQuestionnaire->GetNbreQuestion()) {
            ASSERT(!"category question not in the questionnaire");
            // This question's segment stays zero and the remaining questions are still worked out.
            continue;
        }
        const CReponse* pResponse = nullptr;
        // Takes the first response with this question number; later ones for the same question are
        // not looked at.
        for (int i = 0; i < interview.GetNbreReponse() && !pResponse; ++i) {
            const CReponse* p = interview.GetReponse(i);
            if (p && p->GetNroQuestion() == nIndex) pResponse = p;
        }
        const CQuestion* pQuestion = nullptr;
        pQuestionnaire->FindQuestionById(question.m_lCode, pQuestion);

        if (question.m_nType == TYPE_SINGLE) {
            // Without a response the segment keeps its zeros, so it has no completion bit even in
            // a completed interview. A negative answer below has the same effect.
            if (!pResponse) continue;
            const CString strAnswer = pResponse->GetReponse();
            const LONG nAnswer = strAnswer.IsEmpty() ? 0 : CStaticTools::ToLong(strAnswer);
            if (nAnswer < 0) continue;
            LONG nNumber = 0;
            if (nAnswer != 0) {
                const int nPosition = ResponsePosition(pQuestion, nAnswer);
                if (nPosition < 0) return false;
                // Positions move up by one because 0 stands for an empty or zero answer. With
                // codes 10, 20 and 30, the answer 20 becomes 2, stored as 82 in a one-byte segment
                // of a completed interview.
                nNumber = nPosition + 1;
            }
            if (!SetValue(category, question.m_lCode, interview.IsCompleted(), nNumber)) return false;
        } else if (question.m_nType == TYPE_NUMERIC) {
            if (!pResponse) continue;
            // The number is 0 for no answer, 1 for an answer outside the ranges, and the range's
            // index plus 2 otherwise.
            LONG nNumber = 0;
            const CString strAnswer = pResponse->GetReponse();
            if (!strAnswer.IsEmpty()) {
                const double x = CStaticTools::ToDouble(strAnswer, true);
                if (x != kNumericNoAnswer1 && x != kNumericNoAnswer2) {
                    nNumber = 1;
                    const auto itRanges = m_NumericRanges.find(question.m_lCode);
                    if (itRanges != m_NumericRanges.end()) {
                        const CRanges& ranges = itRanges->second;
                        for (size_t k = 0; k < ranges.size(); ++k) {
                            // The lower bound belongs to the range and the upper does not. With 0
                            // to 10 and 10 to 20, the answer 10 gives 3 and 20 gives 1. Where
                            // ranges overlap, the first match wins.
                            if (ranges[k].first <= x && x < ranges[k].second) {
                                nNumber = static_cast<LONG>(k) + 2;
                                break;
                            }
                        }
                    }
                }
            }
            if (!SetValue(category, question.m_lCode, interview.IsCompleted(), nNumber)) return false;
        } else {
            std::vector<int> bits;
            if (pResponse) {
                std::vector<LONG> chosen;
                pResponse->GetReponseAModalite(chosen);
                if (!chosen.empty() && chosen[0] >= 0) {
                    for (LONG nCode : chosen) {
                        const int nPosition = ResponsePosition(pQuestion, nCode);
                        if (nPosition < 0) return false;
                        bits.push_back(nPosition + 1);
                    }
                } else {
                    // Bit 0 marks a response without a usable choice; with no response at all, not
                    // even this bit is set.
                    bits.push_back(0);
                }
            }
            // Multiple-choice segments always carry the completion bit, whatever the interview's state.
            if (!SetMultipleValues(category, question.m_lCode, true, bits)) return false;
        }
    }
    return true;
}

// Builds an SQL expression for one question's segment, laid out as SetValue would write it.
// strValue and strCompleted are SQL expressions themselves, not answers. For an unknown question
// the text stays empty.
void CContactCategoryDefinition::GetQueryQuestionPart(CString& strPart, LONG lCode, const CString& strValue, bool bRaw,
                                                      const CString& strCompleted) const
{
    CReadLockGuard lock(m_Lock);
    strPart.Empty();
    const auto it = std::find_if(m_Questions.begin(), m_Questions.end(),
                                 [lCode](const CategoryQuestion& q) { return q.m_lCode == lCode; });
    if (it == m_Questions.end() || it->m_lCode <= 0 || it->m_nLength <= 0) {
        ASSERT(!"unknown category question");
        return;
    }
    // The literal has only the completion bit set and is as long as the segment: three bytes give
    // 0x800000.
    CString strMask(u"0x80");
    for (int i = 1; i < it->m_nLength; ++i)
        strMask += u"00";
    if (strValue.IsEmpty()) {
        // Turning the 8 into a 0 leaves a segment of zero bytes, such as 0x0000 for two bytes,
        // which is the state of an unanswered question.
        strMask.SetAt(2, u'0');
        strPart = strMask;
    } else if (bRaw) {
        strPart = strValue;
    } else if (strCompleted.IsEmpty()) {
        strPart.Format(u"CAST(CAST(%s AS bigint) AS varbinary(%d))", strValue.GetString(), it->m_nLength);
    } else {
        // Multiplying by the mask sets the completion bit when strCompleted is 1 and leaves it
        // clear when it is 0. For two bytes, 1 and 300 give 0x8000 | 0x012C, which is 0x812C.
        strPart.Format(u"CAST((((%s+0) * %s) | CAST(%s AS bigint)) AS varbinary(%d))", strCompleted.GetString(),
                       strMask.GetString(), strValue.GetString(), it->m_nLength);
    }
}

// Turns archive and file exceptions into false; others pass through. After a failed load the
// questions read before the failure remain.
bool CContactCategoryDefinition::Serialize(CArchive& ar)
{
    try {
        if (ar.IsStoring())
            SerializeStore(ar);
        else
            SerializeLoad(ar);
    } catch (const CArchiveException&) {
        return false;
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

void CContactCategoryDefinition::SerializeStore(CArchive& ar) const
{
    CReadLockGuard lock(m_Lock);
    ar << static_cast<int32_t>(m_Questions.size());
    for (const CategoryQuestion& question : m_Questions) {
        ar << static_cast<int32_t>(question.m_lCode) << static_cast<int32_t>(question.m_nType)
           << static_cast<int32_t>(question.m_nLength);
        if (question.m_nType != TYPE_NUMERIC) continue;
        const auto it = m_NumericRanges.find(question.m_lCode);
        if (it == m_NumericRanges.end()) {
            // The load expects a range count after every numeric question, so a zero is written
            // even when the map has no entry.
            ar << static_cast<int32_t>(0);
            continue;
        }
        ar << static_cast<int32_t>(it->second.size());
        for (const CRange& range : it->second)
            ar << range.first << range.second;
    }
}

void CContactCategoryDefinition::SerializeLoad(CArchive& ar)
{
    CWriteLockGuard lock(m_Lock);
    int32_t nQuestions = 0;
    ar >> nQuestions;
    // Each question is read before it is kept, so a count the data does not back ends at the data's end.
    for (int32_t i = 0; i < nQuestions; ++i) {
        int32_t nCode = 0, nType = 0, nLength = 0;
        ar >> nCode >> nType >> nLength;
        m_Questions.emplace_back(nCode, nType, nLength);
        // Must test the same type as the store does, since only numeric questions are followed by
        // a range count.
        if (nType != TYPE_NUMERIC) continue;
        int32_t nRanges = 0;
        ar >> nRanges;
        CRanges ranges;
        for (int32_t k = 0; k < nRanges; ++k) {
            CRange range;
            ar >> range.first >> range.second;
            ranges.push_back(range);
        }
        // A numeric question stored without ranges gets an empty entry here. CalculateCategory
        // treats that like a missing one: any real answer gives 1.
        m_NumericRanges[nCode] = std::move(ranges);
    }
}

// Equal sizes and a match for each key of the first map are enough, as keys are unique. An entry
// with no ranges still differs from a missing entry.
bool CContactCategoryDefinition::CompareRangeMaps(const CRangeMap& first, const CRangeMap& second)
{
    if (first.size() != second.size()) return false;
    for (const auto& [lCode, ranges] : first) {
        const auto it = second.find(lCode);
        if (it == second.end() || !CompareRanges(ranges, it->second)) return false;
    }
    return true;
}

// Order matters, because a range's index becomes part of the stored number: the same ranges in
// another order encode answers differently.
bool CContactCategoryDefinition::CompareRanges(const CRanges& first, const CRanges& second)
{
    if (first.size() != second.size()) return false;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i].first != second[i].first || first[i].second != second[i].second) return false;
    return true;
}

void CContactCategoryDefinition::CopyRangeMap(const CRangeMap& source, CRangeMap& destination)
{
    // Without this check, clearing the destination would also empty the source.
    if (&source == &destination) return;
    destination.clear();
    for (const auto& entry : source)
        destination.insert(entry);
}
