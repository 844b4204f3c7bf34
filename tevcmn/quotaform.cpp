// The stored form of a quota tree (docs/formats.md, "Quota trees"). The reader takes the bytes of a peer
// or a file: it reads each byte once, never sets aside room for a count it reads (every element it
// counts consumes bytes of its own), refuses nesting deeper than kMaxDepth, and builds a new tree that
// replaces the old one only when the whole input was read.
#include <cstring>
#include <unordered_set>

#include "tevcmn/quota.h"

namespace {

// Written after the revision number, so it sits at byte 4 of the form and not at the start. The
// reader compares all four bytes, so a change to any of them makes it refuse forms written before.
constexpr BYTE kMagic[4] = {'Q', 'T', 'R', 1};
// Question and response levels together; far beyond any questionnaire, and it bounds the reader's stack.
constexpr int kMaxDepth = 64;

}  // namespace

// Appends the tree depth first. The form has no field names or sizes, so the order of calls here
// is the format: CQuotaTreeReader must read the same fields in the same order, and a change to one
// class needs the matching change in the other.
class CQuotaTreeWriter {
public:
    explicit CQuotaTreeWriter(std::vector<BYTE>& arrOut) : m_arrOut(arrOut) {}

    // Parent tokens are not written; the reader derives them from the nesting.
    void Tree(const CQuota& quota)
    {
        I32(quota.m_nTreeRevisionNumber);
        m_arrOut.insert(m_arrOut.end(), kMagic, kMagic + sizeof(kMagic));
        // One bit per option: a tree that includes running interviews and saves running counts
        // gives 1 | 8 = 9. The reader refuses bits outside 0x0F, so a fifth option needs a wider
        // mask there as well.
        U8(static_cast<BYTE>((quota.m_bIncludeRunning ? 1 : 0) | (quota.m_bSingleTarget ? 2 : 0) |
                             (quota.m_bShowQuotaInTevraClient ? 4 : 0) | (quota.m_bSaveRunningCounts ? 8 : 0)));
        I32(quota.m_nInterviewQuotaType);
        I32(quota.m_nDefaultAllowOverQuota);
        Line(quota);
        Questions(quota);
    }

private:
    void U8(BYTE n) { m_arrOut.push_back(n); }
    void U32(uint32_t n)
    {
        // Low byte first whatever the machine's own byte order: 0x01020304 is stored as 04 03 02
        // 01.
        for (int i = 0; i < 4; ++i) m_arrOut.push_back(static_cast<BYTE>(n >> (8 * i)));
    }
    void I32(int32_t n) { U32(static_cast<uint32_t>(n)); }
    void I16(int16_t n)
    {
        // Goes through the unsigned type so that the shift works on a non-negative value: -2
        // becomes 0xFFFE and is stored as FE FF.
        const auto u = static_cast<uint16_t>(n);
        m_arrOut.push_back(static_cast<BYTE>(u));
        m_arrOut.push_back(static_cast<BYTE>(u >> 8));
    }
    void F32(float f)
    {
        uint32_t n;
        // Copies the bit pattern, so the value comes back exactly, with no rounding through text
        // or integers.
        std::memcpy(&n, &f, sizeof(n));
        U32(n);
    }
    void F64(double d)
    {
        uint64_t n;
        std::memcpy(&n, &d, sizeof(n));
        // Low half first, which together with U32 makes all eight bytes run from lowest to
        // highest.
        U32(static_cast<uint32_t>(n));
        U32(static_cast<uint32_t>(n >> 32));
    }
    void Text(const CString& str)
    {
        // The length counts 16-bit units, not bytes: "AB" takes 4 + 2 * 2 = 8 bytes.
        U32(static_cast<uint32_t>(str.GetLength()));
        for (char16_t ch : str.view()) I16(static_cast<int16_t>(ch));
    }
    void Allocations(const CQuotaAllocationMap& map)
    {
        U32(static_cast<uint32_t>(map.size()));
        // The map's ascending order matters: the reader refuses an agent Id that is not above the
        // one before it.
        for (const auto& [nAgentId, pAllocation] : map) {
            I32(nAgentId);
            // An entry without an allocation keeps its agent Id and takes 5 bytes (Id and a 0);
            // one with an allocation takes 30 (Id, presence, flags and six 4-byte values).
            U8(pAllocation ? 1 : 0);
            if (!pAllocation) continue;
            // The flags tell which kind of each target is in force. Both values are written either
            // way, so the one not in force survives too.
            U8(static_cast<BYTE>((pAllocation->IsMinimumTargetPercentage() ? 1 : 0) |
                                 (pAllocation->IsMaximumTargetPercentage() ? 2 : 0)));
            I32(pAllocation->GetMinimumTargetCount());
            F32(pAllocation->GetMinimumTargetPercentage());
            I32(pAllocation->GetMaximumTargetCount());
            F32(pAllocation->GetMaximumTargetPercentage());
            I32(pAllocation->GetCompletedCount());
            I32(pAllocation->GetIncompletedCount());
        }
    }
    void Line(const CQuotaLine& line)
    {
        I32(line.m_nMinimumTargetType);
        I32(line.m_nMinimumTargetCount);
        F32(line.m_fMinimumTargetPercentage);
        I32(line.m_nMaximumTargetType);
        I32(line.m_nMaximumTargetCount);
        F32(line.m_fMaximumTargetPercentage);
        // The counts go out in ECount order with no number of elements in front, so adding,
        // removing or reordering an ECount value changes the stored form.
        for (LONG nCount : line.m_arrCounts) I32(nCount);
        Allocations(line.m_mapFexa);
        Allocations(line.m_mapWeb);
    }
    // Calls Responses, which calls back here for nested questions; the recursion ends at sets that
    // write a count of 0.
    void Questions(const CQuotaQuestionSet& set)
    {
        U32(static_cast<uint32_t>(set.GetQuestionCount()));
        for (int i = 0; i < set.GetQuestionCount(); ++i) {
            const CQuotaQuestion& question = *set.GetQuestion(i);
            I32(question.GetToken());
            I32(question.GetCodeQuestion());
            I32(question.GetQuestionType());
            I16(question.GetQuestionImportType());
            I16(question.GetQuestionClosedImportType());
            Text(question.GetQuestionShortcut());
            Text(question.GetQuestionImport());
            Responses(question);
        }
    }
    void Responses(const CQuotaResponseSet& set)
    {
        U32(static_cast<uint32_t>(set.GetResponseCount()));
        for (int i = 0; i < set.GetResponseCount(); ++i) {
            const CQuotaResponse& response = *set.GetResponse(i);
            // The kind comes first because the reader must know which class to create before it
            // can store any other field.
            U8(static_cast<BYTE>(response.GetKind()));
            I32(response.GetToken());
            I32(response.GetCodeResponse());
            Text(response.GetResponseShortCaption());
            // Only a group has a name and only a numeric response has bounds. They stand between
            // the caption and the priority, where the reader expects them by kind.
            if (response.GetKind() == CQuotaResponse::Group) Text(static_cast<const CQuotaResponseGroup&>(response).GetName());
            if (response.GetKind() == CQuotaResponse::Numeric) {
                F64(static_cast<const CQuotaResponseNumeric&>(response).GetRangeMin());
                F64(static_cast<const CQuotaResponseNumeric&>(response).GetRangeMax());
            }
            I16(response.GetPriority());
            I32(response.GetAllowOverQuota());
            Line(response);
            // Sub-responses come before nested questions, and both counts are written for every
            // kind: a plain response with neither ends in two zero counts, 8 bytes.
            Responses(response);
            Questions(response);
        }
    }

    std::vector<BYTE>& m_arrOut;
};

// Walks the bytes once with a single position. Each basic read checks what is left before it
// advances, so m_nPos never passes m_nSize and the subtraction m_nSize - m_nPos cannot wrap. The
// position and the set of seen tokens are not reset, so an instance serves one input.
class CQuotaTreeReader {
public:
    CQuotaTreeReader(const BYTE* pData, size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    // Fills the given tree as it goes and leaves it partly filled on failure, so it must be handed
    // a tree that can be thrown away, as ReadUpdateTree does.
    bool Tree(CQuota& quota)
    {
        int32_t nRevision;
        if (!I32(nRevision)) return false;
        // The length test must come first, or memcmp could read past the end of the input.
        if (m_nSize - m_nPos < sizeof(kMagic) || std::memcmp(m_pData + m_nPos, kMagic, sizeof(kMagic)) != 0) return false;
        m_nPos += sizeof(kMagic);
        BYTE nFlags;
        if (!U8(nFlags) || (nFlags & ~0x0F) != 0) return false;
        quota.m_nTreeRevisionNumber = nRevision;
        quota.m_bIncludeRunning = (nFlags & 1) != 0;
        quota.m_bSingleTarget = (nFlags & 2) != 0;
        quota.m_bShowQuotaInTevraClient = (nFlags & 4) != 0;
        quota.m_bSaveRunningCounts = (nFlags & 8) != 0;
        if (!I32(quota.m_nInterviewQuotaType) || !I32(quota.m_nDefaultAllowOverQuota) || !Line(quota)) return false;
        // The tree is passed twice: once as the owner of the token index, once as the set that
        // receives the top questions. Their parent token is 0, the root's.
        if (!Questions(quota, quota, 0, 0)) return false;
        // Bytes left over after the last question make the whole form invalid.
        return m_nPos == m_nSize;
    }

private:
    bool U8(BYTE& n)
    {
        if (m_nPos >= m_nSize) return false;
        n = m_pData[m_nPos++];
        return true;
    }
    bool U32(uint32_t& n)
    {
        if (m_nSize - m_nPos < 4) return false;
        n = 0;
        // The cast comes before the shift because a byte of 0x80 or more, shifted by 24 as a
        // signed int, would run into the sign bit.
        for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(m_pData[m_nPos++]) << (8 * i);
        return true;
    }
    bool I32(int32_t& n)
    {
        uint32_t u;
        if (!U32(u)) return false;
        n = static_cast<int32_t>(u);
        return true;
    }
    bool I16(int16_t& n)
    {
        if (m_nSize - m_nPos < 2) return false;
        // The inverse of the writer's I16: FE FF gives 0xFFFE, which is -2.
        n = static_cast<int16_t>(m_pData[m_nPos] | (m_pData[m_nPos + 1] << 8));
        m_nPos += 2;
        return true;
    }
    bool F32(float& f)
    {
        uint32_t n;
        if (!U32(n)) return false;
        std::memcpy(&f, &n, sizeof(f));
        return true;
    }
    bool F64(double& d)
    {
        uint32_t nLow, nHigh;
        if (!U32(nLow) || !U32(nHigh)) return false;
        // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
        const uint64_t n = (static_cast<uint64_t>(nHigh) << 32) | nLow;
        std::memcpy(&d, &n, sizeof(d));
        return true;
    }
    bool Text(CString& str)
    {
        uint32_t nLength;
        // Tested before the string is allocated, so its size is bounded by the input. Dividing
        // what is left avoids doubling nLength, which could overflow: with 12 bytes left, a length
        // of 6 passes and 7 is refused.
        if (!U32(nLength) || (m_nSize - m_nPos) / 2 < nLength) return false;
        std::u16string text(nLength, u'\0');
        for (uint32_t i = 0; i < nLength; ++i) {
            text[i] = static_cast<char16_t>(m_pData[m_nPos] | (m_pData[m_nPos + 1] << 8));
            m_nPos += 2;
        }
        str = CString(text);
        return true;
    }
    bool Allocations(CQuotaAllocationMap& map)
    {
        uint32_t nCount;
        if (!U32(nCount)) return false;
        // nCount only limits the loop. A count larger than the data fails at the first entry that
        // is not there.
        for (uint32_t i = 0; i < nCount; ++i) {
            int32_t nAgentId;
            BYTE nPresent;
            // Agents come in ascending Id, as they are written, so that a form has one reading only.
            if (!I32(nAgentId) || !U8(nPresent) || nPresent > 1 || (!map.empty() && nAgentId <= map.rbegin()->first))
                return false;
            // Stays empty when the presence byte is 0; the entry is still added below, so an agent
            // without an allocation remains distinct from an agent not listed.
            std::shared_ptr<CQuotaAllocation> pAllocation;
            if (nPresent) {
                BYTE nFlags;
                int32_t nMinimum, nMaximum, nCompleted, nIncompleted;
                float fMinimum, fMaximum;
                if (!U8(nFlags) || (nFlags & ~3) != 0 || !I32(nMinimum) || !F32(fMinimum) || !I32(nMaximum) ||
                    !F32(fMaximum) || !I32(nCompleted) || !I32(nIncompleted))
                    return false;
                pAllocation = std::make_shared<CQuotaAllocation>();
                // The kind in force is set last, so that both values of each target are kept.
                pAllocation->SetMinimumTargetPercentage(fMinimum);
                pAllocation->SetMinimumTargetCount(nMinimum);
                // With flag 1, count 50 and percentage 25, the first call puts the percentage in
                // force, the second the count, and this one the percentage again, while the count
                // of 50 stays stored.
                if (nFlags & 1) pAllocation->SetMinimumTargetPercentage(fMinimum);
                pAllocation->SetMaximumTargetPercentage(fMaximum);
                pAllocation->SetMaximumTargetCount(nMaximum);
                if (nFlags & 2) pAllocation->SetMaximumTargetPercentage(fMaximum);
                pAllocation->SetCompletedCount(nCompleted);
                pAllocation->SetIncompletedCount(nIncompleted);
            }
            map.emplace(nAgentId, std::move(pAllocation));
        }
        return true;
    }
    bool Line(CQuotaLine& line)
    {
        // Reads straight into the fields because the setters would also change the target type. A
        // line of type 0 that still holds a count of 50 comes back just so.
        if (!I32(line.m_nMinimumTargetType) || !I32(line.m_nMinimumTargetCount) || !F32(line.m_fMinimumTargetPercentage) ||
            !I32(line.m_nMaximumTargetType) || !I32(line.m_nMaximumTargetCount) || !F32(line.m_fMaximumTargetPercentage))
            return false;
        for (LONG& nCount : line.m_arrCounts)
            if (!I32(nCount)) return false;
        return Allocations(line.m_mapFexa) && Allocations(line.m_mapWeb);
    }
    // Tokens are unique above 0; the tree's index learns each one as it is read.
    bool Token(int32_t& nToken)
    {
        // 0 is refused because it denotes the root. One set serves questions and responses alike,
        // so a question and a response cannot share a token either.
        return I32(nToken) && nToken > 0 && m_setTokens.insert(nToken).second;
    }
    bool Questions(CQuota& quota, CQuotaQuestionSet& set, int nParentToken, int nDepth)
    {
        uint32_t nCount;
        // The depth matters only when there is something to read: levels 0 to 63 may hold
        // elements, and a set at depth 64 is accepted if its count is 0.
        if (!U32(nCount) || (nCount > 0 && nDepth >= kMaxDepth)) return false;
        for (uint32_t i = 0; i < nCount; ++i) {
            auto pQuestion = std::make_unique<CQuotaQuestion>();
            int32_t nToken;
            if (!Token(nToken) || !I32(pQuestion->m_nCodeQuestion) || !I32(pQuestion->m_nQuestionType) ||
                !I16(pQuestion->m_nImportType) || !I16(pQuestion->m_nClosedImportType) || !Text(pQuestion->m_strShortcut) ||
                !Text(pQuestion->m_strImport))
                return false;
            pQuestion->m_nToken = nToken;
            pQuestion->m_nParentToken = nParentToken;
            // The index node holds the object's raw address. It stays valid when the unique_ptr
            // moves into the vector, and when the vector grows, because the object itself does not
            // move.
            quota.Index(nToken, CQuota::CNode{pQuestion.get(), nullptr});
            // Taken before the move, after which pQuestion is null.
            CQuotaQuestion& question = *pQuestion;
            set.m_arrQuestions.push_back(std::move(pQuestion));
            if (!Responses(quota, question, nToken, nDepth + 1)) return false;
        }
        return true;
    }
    bool Responses(CQuota& quota, CQuotaResponseSet& set, int nParentToken, int nDepth)
    {
        uint32_t nCount;
        if (!U32(nCount) || (nCount > 0 && nDepth >= kMaxDepth)) return false;
        for (uint32_t i = 0; i < nCount; ++i) {
            BYTE nKind;
            if (!U8(nKind)) return false;
            std::unique_ptr<CQuotaResponse> pResponse;
            // An unknown kind ends the reading, since the layout of the fields that follow depends
            // on it.
            if (nKind == CQuotaResponse::Plain)
                pResponse = std::make_unique<CQuotaResponse>();
            else if (nKind == CQuotaResponse::Group)
                pResponse = std::make_unique<CQuotaResponseGroup>();
            else if (nKind == CQuotaResponse::Numeric)
                pResponse = std::make_unique<CQuotaResponseNumeric>();
            else
                return false;
            int32_t nToken;
            if (!Token(nToken) || !I32(pResponse->m_nCodeResponse) || !Text(pResponse->m_strShortCaption)) return false;
            if (nKind == CQuotaResponse::Group) {
                CString strName;
                if (!Text(strName)) return false;
                static_cast<CQuotaResponseGroup&>(*pResponse).SetName(strName);
            } else if (nKind == CQuotaResponse::Numeric) {
                double dMin, dMax;
                if (!F64(dMin) || !F64(dMax)) return false;
                static_cast<CQuotaResponseNumeric&>(*pResponse).SetRangeMin(dMin);
                static_cast<CQuotaResponseNumeric&>(*pResponse).SetRangeMax(dMax);
            }
            if (!I16(pResponse->m_nPriority) || !I32(pResponse->m_nAllowOverQuota) || !Line(*pResponse)) return false;
            pResponse->m_nToken = nToken;
            pResponse->m_nParentToken = nParentToken;
            quota.Index(nToken, CQuota::CNode{nullptr, pResponse.get()});
            CQuotaResponse& response = *pResponse;
            set.m_arrResponses.push_back(std::move(pResponse));
            // Sub-responses and nested questions both get this response's token as parent and lie
            // one level deeper, so members of a group use up depth just as questions do.
            if (!Responses(quota, response, nToken, nDepth + 1) || !Questions(quota, response, nToken, nDepth + 1)) return false;
        }
        return true;
    }

    // The caller's bytes, not a copy; they must stay valid while the reader works.
    const BYTE* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    std::unordered_set<int32_t> m_setTokens;
};

void CQuota::GetUpdateTree(std::vector<BYTE>& arrOut) const
{
    // The writer only appends, so anything already in the vector would otherwise stand in front of
    // the form.
    arrOut.clear();
    CQuotaTreeWriter(arrOut).Tree(*this);
}

// Parses into a local tree first and touches this one only after success, which is what keeps the
// old tree intact on every false return.
bool CQuota::ReadUpdateTree(const BYTE* pData, size_t nSize)
{
    // A null pointer with size 0 passes here but still yields false, as the reader finds no
    // revision number.
    if (!pData && nSize != 0) return false;
    CQuota read;
    CQuotaTreeReader reader(pData, nSize);
    if (!reader.Tree(read)) return false;
    // The switches are the holder's, not part of the stored tree.
    read.m_bUpdateCountsLocked = m_bUpdateCountsLocked;
    read.m_bUpdateStateLocked = m_bUpdateStateLocked;
    Clear();
    // The casts restrict the assignment to the targets, counts and allocations. Assigning the
    // CQuota objects themselves would call its own operator=, which copies the whole tree.
    static_cast<CQuotaLine&>(*this) = static_cast<CQuotaLine&>(read);
    m_nTreeRevisionNumber = read.m_nTreeRevisionNumber;
    m_bIncludeRunning = read.m_bIncludeRunning;
    m_bSingleTarget = read.m_bSingleTarget;
    m_bShowQuotaInTevraClient = read.m_bShowQuotaInTevraClient;
    m_nInterviewQuotaType = read.m_nInterviewQuotaType;
    m_bSaveRunningCounts = read.m_bSaveRunningCounts;
    m_nDefaultAllowOverQuota = read.m_nDefaultAllowOverQuota;
    // The swap hands over the question objects without moving them in memory, so the raw pointers
    // in the token index stay right. Both members must therefore be swapped together.
    m_arrQuestions.swap(read.m_arrQuestions);
    m_mapTokens.swap(read.m_mapTokens);
    m_nLastToken = read.m_nLastToken;
    return true;
}
