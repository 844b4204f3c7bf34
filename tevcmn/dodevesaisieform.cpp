// The interview record's bytes and file (docs/formats.md, "Interview records"): what interviewer clients,
// supervisors, web servers and the interview files left in a survey's working folder carry.
#include <cstring>
#include <utility>

#include "platform/archive.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "tevcmn/archivefields.h"
#include "tevcmn/dodevesaisie.h"
#include "tevcmn/questionnaire.h"

namespace {

// Written raw and compared before anything else on loading, so foreign data is refused before a
// field is interpreted.
constexpr BYTE kRecordMagic[4] = {'Q', 'I', 'R', 0x1A};
// Loading accepts 1 up to this number and refuses 0 or more. Raising it means the loader must
// branch on the format it read, or records of format 1 are read with the new layout.
constexpr uint32_t kRecordFormat = 1;

using archivefields::LoadFlag;
using archivefields::StoreFlag;

LONG LoadRecordLong(CArchive& ar)
{
    return archivefields::LoadInt(ar);
}

// The count goes first, then each entry as 32 bits: {3, 7} is stored as the count 2, then 3, then
// 7. LoadRecordLongs relies on that order.
void StoreRecordLongs(CArchive& ar, const std::vector<LONG>& arr)
{
    archivefields::StoreCount(ar, arr.size());
    for (LONG n : arr) ar << static_cast<int32_t>(n);
}

std::vector<LONG> LoadRecordLongs(CArchive& ar)
{
    uint32_t nCount = archivefields::LoadCount(ar);
    // Never set memory aside for a count: each entry is read before it is kept.
    std::vector<LONG> arr;
    for (; nCount > 0; --nCount) arr.push_back(LoadRecordLong(ar));
    return arr;
}

// The first test that holds decides, so the order counts for a question that would pass several.
// CheckSlotFits compares the result with the kind in stored records, so changing the mapping makes
// existing records unreadable.
EReponseKind RecordKindOf(const CQuestion& question)
{
    if (question.EstAModalite()) return EReponseKind::Closed;
    if (question.EstNumeriqueLibre()) return EReponseKind::Numeric;
    if (question.EstDate()) return EReponseKind::Date;
    if (question.EstOuverte()) return EReponseKind::Open;
    return EReponseKind::Other;
}

// A slot read from bytes must be one the record could have made for its questionnaire.
void CheckSlotFits(const CQuestionnaire& questionnaire, const CReponse& response)
{
    const CQuestion* pQuestion = questionnaire.GetQuestion(response.m_nNroQuestion);
    if (pQuestion == nullptr || pQuestion->GetTypeElement() != ELEMENT_QUESTION || RecordKindOf(*pQuestion) != response.m_eKind)
        throw CArchiveException(CArchiveException::badSchema);
    // A slot carries one code per loop around its question: two loops need exactly two codes, a
    // question outside any loop none. Only the number of codes is checked here, not their values.
    CListe loops;
    questionnaire.IsQuestionInLoop(response.m_nNroQuestion, loops);
    if (static_cast<size_t>(loops.GetSize()) != response.m_arrLoopCodes.size())
        throw CArchiveException(CArchiveException::badSchema);
}

// Both directions live here and must keep the same field order. The value and the text are stored
// for each kind of answer, so the layout does not depend on the kind.
void SerializeSlot(CArchive& ar, CReponse& response)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(response.m_nNroQuestion);
        StoreRecordLongs(ar, response.m_arrLoopCodes);
        ar << static_cast<BYTE>(response.m_eKind) << static_cast<BYTE>(response.m_nType);
        StoreRecordLongs(ar, response.m_arrCodes);
        ar << response.m_dValeur << response.m_strTexte;
        return;
    }
    response.m_nNroQuestion = LoadRecordLong(ar);
    response.m_arrLoopCodes = LoadRecordLongs(ar);
    BYTE byKind = 0, byState = 0;
    ar >> byKind >> byState;
    // The raw bytes are checked before the cast to the enum. A kind or state added above these two
    // limits would be written but refused on reading until the limits move too.
    if (byKind > static_cast<BYTE>(EReponseKind::Open) || byState > REPONSE_SAUTEE)
        throw CArchiveException(CArchiveException::badSchema);
    response.m_eKind = static_cast<EReponseKind>(byKind);
    response.m_nType = byState;
    response.m_arrCodes = LoadRecordLongs(ar);
    ar >> response.m_dValeur >> response.m_strTexte;
}

}  // namespace

// Storing and loading mirror each other field by field; the stream carries no field names, so a
// change in one half needs the same change in the other. Loading reports unusable bytes by
// exception, which ReadFromFile turns into a message.
void CDodeveSaisie::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.Write(kRecordMagic, sizeof(kRecordMagic));
        // The casts to int32_t fix the stored width at 32 bits, whatever the width of the members.
        ar << kRecordFormat << static_cast<int32_t>(m_nSeed);
        StoreFlag(ar, m_bCompleted);
        ar << m_odtStartUTC << static_cast<int32_t>(m_nStartUTCOffset) << m_odtEndUTC << static_cast<int32_t>(m_nEndUTCOffset)
           << static_cast<int32_t>(m_nCallId) << static_cast<int32_t>(m_nAgentId) << m_guid
           << static_cast<int32_t>(m_nMainInterviewCode) << static_cast<int32_t>(m_nSecondaryInterviewCode);
        StoreFlag(ar, m_bHasQuotaCategory);
        ar << static_cast<uint32_t>(m_arrQuotaCategory.size());
        // An empty vector may give a null data pointer, so nothing is written after a zero length.
        if (!m_arrQuotaCategory.empty()) ar.Write(m_arrQuotaCategory.data(), static_cast<UINT>(m_arrQuotaCategory.size()));
        ar << static_cast<int32_t>(m_nListId) << static_cast<int32_t>(m_nPanelId) << m_panelData.GetString();
        ar << static_cast<uint32_t>(m_arrReponses.size());
        for (CReponse& response : m_arrReponses) SerializeSlot(ar, response);
        return;
    }
    BYTE magic[sizeof(kRecordMagic)] = {};
    // A short read counts as a mismatch: a file of three bytes is reported as no interview record,
    // not as one that ends early.
    if (ar.Read(magic, sizeof(magic)) != sizeof(magic) || std::memcmp(magic, kRecordMagic, sizeof(magic)) != 0)
        throw CArchiveException(CArchiveException::badSchema);
    uint32_t nFormat = 0;
    ar >> nFormat;
    if (nFormat == 0 || nFormat > kRecordFormat) throw CArchiveException(CArchiveException::badSchema);
    // Into a fresh record first, so that damaged bytes leave this one as it was.
    CDodeveSaisie loaded(m_pQuestionnaire);
    loaded.m_nSeed = LoadRecordLong(ar);
    loaded.m_bCompleted = LoadFlag(ar);
    ar >> loaded.m_odtStartUTC;
    loaded.m_nStartUTCOffset = LoadRecordLong(ar);
    ar >> loaded.m_odtEndUTC;
    loaded.m_nEndUTCOffset = LoadRecordLong(ar);
    loaded.m_nCallId = LoadRecordLong(ar);
    loaded.m_nAgentId = LoadRecordLong(ar);
    ar >> loaded.m_guid;
    loaded.m_nMainInterviewCode = LoadRecordLong(ar);
    loaded.m_nSecondaryInterviewCode = LoadRecordLong(ar);
    loaded.m_bHasQuotaCategory = LoadFlag(ar);
    uint32_t nCategoryBytes = 0;
    ar >> nCategoryBytes;
    // Read byte by byte, so a damaged length runs into the end of the data instead of reserving
    // memory for it.
    for (; nCategoryBytes > 0; --nCategoryBytes) {
        BYTE by = 0;
        ar >> by;
        loaded.m_arrQuotaCategory.push_back(by);
    }
    loaded.m_nListId = LoadRecordLong(ar);
    loaded.m_nPanelId = LoadRecordLong(ar);
    CString strPanelData;
    ar >> strPanelData;
    if (!loaded.m_panelData.SetString(strPanelData)) throw CArchiveException(CArchiveException::badSchema);
    uint32_t nSlots = 0;
    ar >> nSlots;
    for (; nSlots > 0; --nSlots) {
        CReponse response;
        SerializeSlot(ar, response);
        // Without a questionnaire there is nothing to compare with, so slots are taken as they
        // come; the duplicate test below still applies.
        if (m_pQuestionnaire != nullptr) CheckSlotFits(*m_pQuestionnaire, response);
        // Question number and loop codes together identify a slot. Question 12 may appear with
        // codes {1} and again with {2}, but a second {1} refuses the whole record.
        if (loaded.FindReponse(response.m_nNroQuestion, response.m_arrLoopCodes) >= 0)
            throw CArchiveException(CArchiveException::badSchema);
        loaded.m_arrReponses.push_back(std::move(response));
    }
    *this = std::move(loaded);
}

namespace {

CString RecordArchiveError(const CArchiveException& e)
{
    return e.m_cause == CArchiveException::endOfFile ? CString(u"The interview record ends early")
                                                     : CString(u"The data is no interview record of this questionnaire");
}

}  // namespace

// The whole record is built in memory before the file is written, so an exception while
// serializing leaves nothing on disk.
bool CDodeveSaisie::SaveToFile(const CString& strPath)
{
    m_strLastError.Empty();
    CMemFile bytes;
    {
        // The enclosing block ends the archive before the bytes are fetched: an archive buffers
        // its output and hands over the rest when it is destroyed.
        CArchive ar(&bytes, CArchive::store);
        Serialize(ar);
    }
    // The result is an errno value, 0 for success; CFileException serves here only to turn it into
    // a message text.
    const int nError = WriteNewFile(strPath.ToUtf8(), bytes.GetData().data(), static_cast<size_t>(bytes.GetLength()));
    if (nError == 0) return true;
    m_strLastError = CFileException(CFileException::CauseFromErrno(nError), CFileException::OsErrorFromErrno(nError), strPath)
                         .GetErrorMessage();
    return false;
}

// When reading fails the record keeps its answers and other data, since Serialize replaces them
// only at its end; just the error text changes.
bool CDodeveSaisie::ReadFromFile(const CString& strPath)
{
    m_strLastError.Empty();
    CFile file;
    CFileException error;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite, &error)) {
        m_strLastError = error.GetErrorMessage();
        return false;
    }
    try {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
    } catch (const CArchiveException& e) {
        m_strLastError = RecordArchiveError(e);
        return false;
    } catch (const CFileException& e) {
        m_strLastError = e.GetErrorMessage();
        return false;
    }
    return true;
}
