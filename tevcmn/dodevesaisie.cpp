#include "tevcmn/dodevesaisie.h"

#include <algorithm>
#include <cmath>

#include "tevcmn/questionnaire.h"
#include "tevcmn/statictools.h"

namespace {

EReponseKind KindOfQuestion(const CQuestion& question)
{
    if (question.EstAModalite())
        return EReponseKind::Closed;
    if (question.EstNumeriqueLibre())
        return EReponseKind::Numeric;
    if (question.EstDate())
        return EReponseKind::Date;
    if (question.EstOuverte())
        return EReponseKind::Open;
    return EReponseKind::Other;
}

std::unique_ptr<CErreurSaisie> EntryError(const char16_t* pszFormat, int nIndex)
{
    auto pError = std::make_unique<CErreurSaisie>();
    pError->m_strMessage.Format(pszFormat, nIndex);
    return pError;
}

bool IsBlank(const CString& strValue)
{
    CString str(strValue);
    str.Trim();
    return str.IsEmpty();
}

void MakeEmpty(CReponse& response)
{
    response.m_nType = REPONSE_VIDE;
    response.m_arrCodes.clear();
    response.m_dValeur = NO_NUMERIC_RESPONSE;
    response.m_strTexte.Empty();
}

} // namespace

CString CReponse::GetReponse() const
{
    switch (m_eKind) {
    case EReponseKind::Closed: return CStaticTools::WriteStringSeparatorVectorLong(m_arrCodes, u';');
    case EReponseKind::Numeric:
    case EReponseKind::Date: return m_dValeur == NO_NUMERIC_RESPONSE ? CString() : CStaticTools::ToString(m_dValeur, true);
    case EReponseKind::Open: return m_strTexte;
    case EReponseKind::Other: break;
    }
    return CString();
}

void CDodeveSaisie::SetQuestionnaire(const CQuestionnaire* pQuestionnaire)
{
    m_pQuestionnaire = pQuestionnaire;
    m_arrReponses.clear();
}

void CDodeveSaisie::Clear()
{
    const CQuestionnaire* pQuestionnaire = m_pQuestionnaire;
    *this = CDodeveSaisie(pQuestionnaire);
}

void CDodeveSaisie::Creer(LONG nSeed, LONG nAgentId, bool bNewGuid)
{
    Clear();
    m_nSeed = nSeed;
    m_nAgentId = nAgentId;
    if (bNewGuid)
        m_guid = CGuid::Create();
    if (m_pQuestionnaire == nullptr)
        return;
    const int nCount = m_pQuestionnaire->GetNbreQuestion();
    CListe loops;
    for (int i = 0; i < nCount; ++i) {
        const CQuestion* pQuestion = m_pQuestionnaire->GetQuestion(i);
        if (pQuestion == nullptr || pQuestion->GetTypeElement() != ELEMENT_QUESTION || m_pQuestionnaire->IsQuestionInLoop(i, loops))
            continue;
        AjouterReponse(i, {});
    }
}

const CReponse* CDodeveSaisie::GetReponse(int nIndex) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrReponses.size())
        return nullptr;
    return &m_arrReponses[static_cast<size_t>(nIndex)];
}

int CDodeveSaisie::FindReponse(int nQuestion, const std::vector<LONG>& arrLoopCodes) const
{
    for (size_t i = 0; i < m_arrReponses.size(); ++i) {
        const CReponse& response = m_arrReponses[i];
        if (response.m_nNroQuestion == nQuestion && response.m_arrLoopCodes == arrLoopCodes)
            return static_cast<int>(i);
    }
    return -1;
}

int CDodeveSaisie::AjouterReponse(int nQuestion, const std::vector<LONG>& arrLoopCodes)
{
    const int nFound = FindReponse(nQuestion, arrLoopCodes);
    if (nFound >= 0)
        return nFound;
    if (m_pQuestionnaire == nullptr)
        return -1;
    const CQuestion* pQuestion = m_pQuestionnaire->GetQuestion(nQuestion);
    if (pQuestion == nullptr || pQuestion->GetTypeElement() != ELEMENT_QUESTION)
        return -1;
    CListe loops;
    m_pQuestionnaire->IsQuestionInLoop(nQuestion, loops);
    if (static_cast<size_t>(loops.GetSize()) != arrLoopCodes.size())
        return -1;
    CReponse response;
    response.m_nNroQuestion = nQuestion;
    response.m_arrLoopCodes = arrLoopCodes;
    response.m_eKind = KindOfQuestion(*pQuestion);
    m_arrReponses.push_back(std::move(response));
    return static_cast<int>(m_arrReponses.size() - 1);
}

void CDodeveSaisie::GetClosedResponse(int nIndex, std::vector<LONG>& arrCodes) const
{
    arrCodes.clear();
    const CReponse* pResponse = GetReponse(nIndex);
    if (pResponse != nullptr && pResponse->m_eKind == EReponseKind::Closed)
        arrCodes = pResponse->m_arrCodes;
}

double CDodeveSaisie::GetNumericResponse(int nIndex) const
{
    const CReponse* pResponse = GetReponse(nIndex);
    if (pResponse == nullptr || (pResponse->m_eKind != EReponseKind::Numeric && pResponse->m_eKind != EReponseKind::Date))
        return NO_NUMERIC_RESPONSE;
    return pResponse->m_dValeur;
}

const CQuestion* CDodeveSaisie::QuestionOf(const CReponse& response) const
{
    return m_pQuestionnaire != nullptr ? m_pQuestionnaire->GetQuestion(response.m_nNroQuestion) : nullptr;
}

CReponse* CDodeveSaisie::SlotOfKind(int nIndex, EReponseKind eKind, std::unique_ptr<CErreurSaisie>& pError)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrReponses.size()) {
        pError = EntryError(u"Response %d is not in the interview", nIndex);
        return nullptr;
    }
    CReponse& response = m_arrReponses[static_cast<size_t>(nIndex)];
    const bool bNumericSlot = response.m_eKind == EReponseKind::Numeric || response.m_eKind == EReponseKind::Date;
    // Numbers fit both numeric and date slots.
    const bool bFits = response.m_eKind == eKind || (eKind == EReponseKind::Numeric && bNumericSlot);
    if (!bFits) {
        pError = EntryError(u"Response %d does not take a value of this kind", nIndex);
        return nullptr;
    }
    return &response;
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::StockerReponseModalite(int nIndex, bool bCheck, const std::vector<LONG>& arrCodes)
{
    std::unique_ptr<CErreurSaisie> pError;
    CReponse* pResponse = SlotOfKind(nIndex, EReponseKind::Closed, pError);
    if (pResponse == nullptr)
        return pError;
    if (arrCodes.empty()) {
        MakeEmpty(*pResponse);
        return nullptr;
    }
    const CQuestion* pQuestion = QuestionOf(*pResponse);
    if (bCheck && pQuestion != nullptr) {
        std::vector<LONG> arrKnown;
        pQuestion->GetAllModalityCodes(arrKnown, true);
        const size_t nAllowed = pQuestion->EstMultiple() ? static_cast<size_t>(std::max(1, pQuestion->GetNbMaxReponse())) : 1;
        if (arrCodes.size() > nAllowed)
            return EntryError(u"Response %d has more answers than its question allows", nIndex);
        for (size_t i = 0; i < arrCodes.size(); ++i) {
            if (std::find(arrKnown.begin(), arrKnown.end(), arrCodes[i]) == arrKnown.end())
                return EntryError(u"Response %d names a code its question does not have", nIndex);
            if (std::find(arrCodes.begin(), arrCodes.begin() + static_cast<std::ptrdiff_t>(i), arrCodes[i]) !=
                arrCodes.begin() + static_cast<std::ptrdiff_t>(i))
                return EntryError(u"Response %d names a code twice", nIndex);
        }
    }
    MakeEmpty(*pResponse);
    pResponse->m_arrCodes = arrCodes;
    pResponse->m_nType = REPONSE_SAISIE;
    return nullptr;
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::StockerNumberText(int nIndex, EReponseKind eKind, const CString& strValue, bool bCheck)
{
    std::unique_ptr<CErreurSaisie> pError;
    CReponse* pResponse = SlotOfKind(nIndex, eKind, pError);
    if (pResponse == nullptr)
        return pError;
    if (IsBlank(strValue)) {
        MakeEmpty(*pResponse);
        return nullptr;
    }
    double dValue = 0;
    if (!CStaticTools::EstDouble(strValue, dValue, true)) {
        COleDateTime odt;
        if (eKind == EReponseKind::Date && CStaticTools::IsDateTime(strValue, odt) && odt.GetStatus() == COleDateTime::valid)
            dValue = odt;
        else if (bCheck)
            return EntryError(eKind == EReponseKind::Date ? u"Response %d is not a date" : u"Response %d is not a number", nIndex);
        else
            dValue = CStaticTools::ToDouble(strValue, true);
    }
    return StockerValeur(nIndex, dValue);
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::StockerReponseNumerique(int nIndex, const CString& strValue, bool bCheck)
{
    return StockerNumberText(nIndex, EReponseKind::Numeric, strValue, bCheck);
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::StockerReponseDate(int nIndex, const CString& strValue, bool bCheck)
{
    return StockerNumberText(nIndex, EReponseKind::Date, strValue, bCheck);
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::StockerReponseOuverte(int nIndex, const CString& strValue, bool bCheck)
{
    (void)bCheck;
    std::unique_ptr<CErreurSaisie> pError;
    CReponse* pResponse = SlotOfKind(nIndex, EReponseKind::Open, pError);
    if (pResponse == nullptr)
        return pError;
    MakeEmpty(*pResponse);
    if (!strValue.IsEmpty()) {
        pResponse->m_strTexte = strValue;
        pResponse->m_nType = REPONSE_SAISIE;
    }
    return nullptr;
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::StockerValeur(int nIndex, double dValue)
{
    std::unique_ptr<CErreurSaisie> pError;
    CReponse* pResponse = SlotOfKind(nIndex, EReponseKind::Numeric, pError);
    if (pResponse == nullptr)
        return pError;
    if (!std::isfinite(dValue))
        return EntryError(u"Response %d is not a finite number", nIndex);
    MakeEmpty(*pResponse);
    if (dValue != NO_NUMERIC_RESPONSE) {
        pResponse->m_dValeur = dValue;
        pResponse->m_nType = REPONSE_SAISIE;
    }
    return nullptr;
}

std::unique_ptr<CErreurSaisie> CDodeveSaisie::MarquerSautee(int nIndex)
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrReponses.size())
        return EntryError(u"Response %d is not in the interview", nIndex);
    CReponse& response = m_arrReponses[static_cast<size_t>(nIndex)];
    MakeEmpty(response);
    response.m_nType = REPONSE_SAUTEE;
    return nullptr;
}

void CDodeveSaisie::GenerateDefaultEntryCodes(std::vector<CModalite>& arrResponses)
{
    for (size_t i = 0; i < arrResponses.size(); ++i) {
        if (arrResponses[i].m_strEntryCode.IsEmpty())
            arrResponses[i].m_strEntryCode = CStaticTools::ToString(static_cast<int32_t>(i + 1));
    }
}
