// The questionnaire image: the binary archive form that interviewer clients, web servers and the survey
// state load (docs/formats.md, "Questionnaire images").
#include <cstring>

#include "platform/archive.h"
#include "platform/oledatetime.h"
#include "tevcmn/archivefields.h"
#include "tevcmn/questionnaire.h"

namespace {

constexpr BYTE kImageMagic[4] = {'Q', 'E', 'X', 0x1A};
// Loading accepts formats 1 up to this number and refuses a higher one instead of misreading it.
constexpr DWORD kImageFormat = 1;
// The survey-file version this build writes: 5.2.
constexpr int kNewestFileMajor = 5;
constexpr int kNewestFileMinor = 2;

using archivefields::LoadCount;
using archivefields::LoadInt;
using archivefields::StoreCount;
using archivefields::LoadFlag;
using archivefields::StoreFlag;

// Stores or loads one response, depending on the archive's direction. The image holds no field
// names, so both branches must go through the fields in the same order and widths.
void SerializeResponse(CArchive& ar, CModalite& response)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(response.m_nCode) << response.m_strEntryCode;
        StoreCount(ar, response.m_arrCaptions.size());
        for (const CString& str : response.m_arrCaptions) ar << str;
        return;
    }
    response.m_nCode = LoadInt(ar);
    ar >> response.m_strEntryCode;
    // Counts are never trusted for an allocation: each entry is read before it is kept.
    response.m_arrCaptions.clear();
    for (uint32_t n = LoadCount(ar); n > 0; --n) {
        CString str;
        ar >> str;
        response.m_arrCaptions.push_back(str);
    }
}

// Handles both directions like SerializeResponse: a field added to one branch needs its
// counterpart at the same place in the other, or everything after it is read shifted.
void SerializeQuestion(CArchive& ar, CQuestion& q)
{
    if (ar.IsStoring()) {
        ar << static_cast<int32_t>(q.m_lCode) << q.m_strShortcut << static_cast<int32_t>(q.m_nTypeElement)
           << static_cast<int32_t>(q.m_nTypeQuestion);
        StoreFlag(ar, q.m_bMultiple);
        ar << static_cast<WORD>(q.m_nIndent) << static_cast<int32_t>(q.m_nNbMaxReponse)
           << static_cast<int32_t>(q.m_nNroTableReponse) << static_cast<int32_t>(q.m_nAnonymity)
           << static_cast<int32_t>(q.m_nTypeImportation) << q.m_strChaineImportation
           << static_cast<int32_t>(q.m_nClosedImportationType);
        StoreFlag(ar, q.m_bStandardEntryCodes);
        StoreCount(ar, q.m_arrModalites.size());
        for (CModalite& response : q.m_arrModalites) SerializeResponse(ar, response);
        return;
    }
    q.m_lCode = LoadInt(ar);
    ar >> q.m_strShortcut;
    q.m_nTypeElement = LoadInt(ar);
    q.m_nTypeQuestion = LoadInt(ar);
    q.m_bMultiple = LoadFlag(ar);
    WORD wIndent = 0;
    ar >> wIndent;
    // The indent travels as an unsigned 16-bit value; the cast back restores the sign, so -1 is
    // stored as 65535 and returns as -1.
    q.m_nIndent = static_cast<short>(wIndent);
    q.m_nNbMaxReponse = LoadInt(ar);
    q.m_nNroTableReponse = LoadInt(ar);
    q.m_nAnonymity = LoadInt(ar);
    q.m_nTypeImportation = LoadInt(ar);
    ar >> q.m_strChaineImportation;
    q.m_nClosedImportationType = LoadInt(ar);
    q.m_bStandardEntryCodes = LoadFlag(ar);
    q.m_arrModalites.clear();
    for (uint32_t n = LoadCount(ar); n > 0; --n) {
        CModalite response;
        SerializeResponse(ar, response);
        q.m_arrModalites.push_back(response);
    }
}

}  // namespace

// Storing writes signature, format, settings, revisions and questions in that order. Loading
// checks the first two, throwing badSchema on a mismatch, then reads the rest. The map from code
// to index is not part of the image; TakeContentOf has it rebuilt.
void CQuestionnaire::Serialize(CArchive& ar, const CString& strFolder)
{
    (void)strFolder;
    if (ar.IsStoring()) {
        ar.Write(kImageMagic, sizeof(kImageMagic));
        ar << static_cast<uint32_t>(kImageFormat);
        ar << static_cast<int32_t>(m_nVersion) << static_cast<int32_t>(m_nDefaultLanguage)
           << static_cast<WORD>(m_nFileVersionMajor) << static_cast<WORD>(m_nFileVersionMinor);
        StoreCount(ar, m_arrRevisions.size());
        for (const CRevision& revision : m_arrRevisions) ar << revision.m_odtDate;
        StoreCount(ar, m_arrQuestions.size());
        for (const auto& pQuestion : m_arrQuestions) SerializeQuestion(ar, *pQuestion);
        return;
    }
    BYTE magic[sizeof(kImageMagic)] = {};
    // A read that comes up short is refused in the same way as a wrong signature.
    if (ar.Read(magic, sizeof(magic)) != sizeof(magic) || std::memcmp(magic, kImageMagic, sizeof(magic)) != 0)
        throw CArchiveException(CArchiveException::badSchema);
    uint32_t nFormat = 0;
    ar >> nFormat;
    if (nFormat == 0 || nFormat > kImageFormat) throw CArchiveException(CArchiveException::badSchema);
    // Read into a fresh questionnaire first, so that a damaged image leaves this one as it was.
    CQuestionnaire loaded;
    loaded.m_nVersion = LoadInt(ar);
    loaded.m_nDefaultLanguage = LoadInt(ar);
    // Read as WORD because that is the width stored; the members are wider and take the values
    // afterwards.
    WORD wMajor = 0, wMinor = 0;
    ar >> wMajor >> wMinor;
    loaded.m_nFileVersionMajor = wMajor;
    loaded.m_nFileVersionMinor = wMinor;
    for (uint32_t n = LoadCount(ar); n > 0; --n) {
        COleDateTime odt;
        ar >> odt;
        loaded.m_arrRevisions.emplace_back(odt);
    }
    for (uint32_t n = LoadCount(ar); n > 0; --n) {
        CQuestion question;
        SerializeQuestion(ar, question);
        loaded.m_arrQuestions.push_back(std::make_unique<CQuestion>(question));
    }
    // Reached only once the whole image has been read, since an exception above leaves before it.
    TakeContentOf(loaded);
}

// Moves the lists over, leaving loaded without its content. The questions held here before are
// destroyed, so pointers from earlier GetQuestion calls must not be used afterwards.
void CQuestionnaire::TakeContentOf(CQuestionnaire& loaded)
{
    m_nVersion = loaded.m_nVersion;
    m_nDefaultLanguage = loaded.m_nDefaultLanguage;
    m_nFileVersionMajor = loaded.m_nFileVersionMajor;
    m_nFileVersionMinor = loaded.m_nFileVersionMinor;
    m_arrRevisions = std::move(loaded.m_arrRevisions);
    m_arrQuestions = std::move(loaded.m_arrQuestions);
    // Must follow the move, as the map is built from m_arrQuestions.
    PrepareLinks();
}

// emplace keeps the first entry for a code, as AddQuestion does: codes 10, 20, 10 give 10 at index
// 0 and 20 at index 1.
void CQuestionnaire::PrepareLinks()
{
    m_mapIndexByCode.clear();
    for (size_t i = 0; i < m_arrQuestions.size(); ++i)
        m_mapIndexByCode.emplace(m_arrQuestions[i]->GetCodeQuestion(), static_cast<int>(i));
}

void CQuestionnaire::GetNewestFileVersion(int& nMajor, int& nMinor)
{
    nMajor = kNewestFileMajor;
    nMinor = kNewestFileMinor;
}

// Changes only the two members, to 5 and 2; the next store writes them into the image.
void CQuestionnaire::SetNewestFileVersion()
{
    GetNewestFileVersion(m_nFileVersionMajor, m_nFileVersionMinor);
}
