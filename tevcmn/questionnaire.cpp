/*
 * Answers lookups on a questionnaire held as a flat list, and on the responses of its questions.
 * Parents, sub-elements and surrounding loops are worked out on each call by comparing indents, so
 * no tree links have to be kept in step. Lookups by question code go through a map from code to
 * list index, which AddQuestion extends. Response codes and positions are derived from one list of
 * response pointers.
 */
#include "tevcmn/questionnaire.h"

CString CModalite::GetCaption(int nLanguage) const
{
    if (nLanguage < 0 || static_cast<size_t>(nLanguage) >= m_arrCaptions.size())
        return CString();
    return m_arrCaptions[static_cast<size_t>(nLanguage)];
}

// A language past the end grows the list and fills the gap with empty captions, which read like a
// missing language: with one caption, setting language 3 gives four entries, 1 and 2 empty. A
// negative language is ignored.
void CModalite::SetCaption(int nLanguage, const CString& strCaption)
{
    if (nLanguage < 0)
        return;
    if (static_cast<size_t>(nLanguage) >= m_arrCaptions.size())
        m_arrCaptions.resize(static_cast<size_t>(nLanguage) + 1);
    m_arrCaptions[static_cast<size_t>(nLanguage)] = strCaption;
}

void CQuestion::GetTablePerResponse(std::vector<LONG>& arrTables, std::vector<LONG>& arrTableOfResponse) const
{
    arrTables.assign(1, GetNroTableReponse());
    const int nMax = GetNbMaxReponse();
    arrTableOfResponse.assign(nMax > 0 ? static_cast<size_t>(nMax) + 1 : 1, 0);
}

void CQuestion::DonnerModalites(std::vector<const CModalite*>& arrResponses) const
{
    arrResponses.clear();
    arrResponses.reserve(m_arrModalites.size());
    for (const CModalite& response : m_arrModalites)
        arrResponses.push_back(&response);
}

void CQuestion::GetAllModalityCodes(std::vector<LONG>& arrCodes, bool bIncludingLinkedQuestions) const
{
    std::vector<const CModalite*> arrResponses;
    // Asked through the virtual method, so an override that adds linked questions also reaches the
    // codes and the positions derived from them.
    GetAdrModalities(arrResponses, bIncludingLinkedQuestions);
    arrCodes.clear();
    arrCodes.reserve(arrResponses.size());
    for (const CModalite* pResponse : arrResponses)
        arrCodes.push_back(pResponse->GetCode());
}

// A code held twice gives its first position here but its last in TransformCodeIntoOrder: with
// codes 5, 7, 5, code 5 is position 0 here and 3 there. nPosition is left alone when nothing
// matches.
bool CQuestion::FindModaliteById(LONG nResponseId, LONG& nPosition) const
{
    std::vector<LONG> arrCodes;
    GetAllModalityCodes(arrCodes, false);
    for (size_t i = 0; i < arrCodes.size(); ++i) {
        if (arrCodes[i] == nResponseId) {
            nPosition = static_cast<LONG>(i);
            return true;
        }
    }
    return false;
}

void CQuestion::TransformCodeIntoOrder(const std::vector<LONG>& arrCodes, std::vector<LONG>& arrPositions) const
{
    std::vector<LONG> arrResponseCodes;
    GetAllModalityCodes(arrResponseCodes, true);
    // Later positions overwrite earlier ones: a shared code stands for its last response.
    std::map<LONG, LONG> mapPosition;
    for (size_t i = 0; i < arrResponseCodes.size(); ++i)
        mapPosition[arrResponseCodes[i]] = static_cast<LONG>(i + 1);
    // arrCodes is still read after this, so the two arguments must be different vectors.
    arrPositions.clear();
    arrPositions.reserve(arrCodes.size());
    for (LONG nCode : arrCodes) {
        const auto it = mapPosition.find(nCode);
        arrPositions.push_back(it == mapPosition.end() ? 0 : it->second);
    }
}

const CQuestion* CQuestionnaire::GetQuestion(int nIndex) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrQuestions.size())
        return nullptr;
    return m_arrQuestions[static_cast<size_t>(nIndex)].get();
}

bool CQuestionnaire::FindQuestionById(LONG lCode, const CQuestion*& pQuestion) const
{
    int nIndex = -1;
    if (!FindQuestionById(lCode, nIndex))
        return false;
    pQuestion = GetQuestion(nIndex);
    return pQuestion != nullptr;
}

bool CQuestionnaire::FindQuestionById(LONG lCode, int& nIndex) const
{
    const auto it = m_mapIndexByCode.find(lCode);
    if (it == m_mapIndexByCode.end())
        return false;
    nIndex = it->second;
    return true;
}

bool CQuestionnaire::FindQuestionByShortcut(const CString& strShortcut, int& nIndex, bool bCaseSensitive) const
{
    const int nCount = GetNbreQuestion();
    for (int i = 0; i < nCount; ++i) {
        const CQuestion* pQuestion = GetQuestion(i);
        if (pQuestion == nullptr)
            continue;
        const CString& strOwn = pQuestion->GetShortcut();
        if (bCaseSensitive ? strOwn.Compare(strShortcut) == 0 : strOwn.CompareNoCase(strShortcut) == 0) {
            nIndex = i;
            return true;
        }
    }
    return false;
}

// Elements of equal or greater indent are passed over on the way back: with indents 0, 1, 2, 1 the
// parent of index 3 is index 0.
int CQuestionnaire::GetParentQuestion(int nIndex) const
{
    const CQuestion* pQuestion = GetQuestion(nIndex);
    if (pQuestion == nullptr)
        return -1;
    const short nIndent = pQuestion->GetIndent();
    for (int i = nIndex - 1; i >= 0; --i) {
        const CQuestion* pBefore = GetQuestion(i);
        if (pBefore != nullptr && pBefore->GetIndent() < nIndent)
            return i;
    }
    return -1;
}

// Counts sub-elements at every depth, not just direct ones: with indents 0, 1, 2, 1, 0 the run
// after index 0 ends at index 4, giving 4 - 0 - 1 = 3.
int CQuestionnaire::DonnerNbreSousQuestion(int nIndex) const
{
    const CQuestion* pQuestion = GetQuestion(nIndex);
    if (pQuestion == nullptr)
        return 0;
    const short nIndent = pQuestion->GetIndent();
    const int nCount = GetNbreQuestion();
    int nEnd = nIndex + 1;
    while (nEnd < nCount && GetQuestion(nEnd)->GetIndent() > nIndent)
        ++nEnd;
    return nEnd - nIndex - 1;
}

bool CQuestionnaire::IsQuestionInLoop(int nIndex, CListe& loops) const
{
    loops.RemoveAll();
    std::vector<int> arrInnermostFirst;
    // Each parent has a smaller index than its child, so the walk ends. It starts at the parent,
    // so a loop does not count as surrounding itself.
    for (int nParent = GetParentQuestion(nIndex); nParent >= 0; nParent = GetParentQuestion(nParent)) {
        if (GetQuestion(nParent)->GetTypeElement() == ELEMENT_LOOP)
            arrInnermostFirst.push_back(nParent);
    }
    for (auto it = arrInnermostFirst.rbegin(); it != arrInnermostFirst.rend(); ++it)
        loops.Add(*it);
    return !arrInnermostFirst.empty();
}

const CRevision* CQuestionnaire::GetRevision(int nIndex) const
{
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_arrRevisions.size())
        return nullptr;
    return &m_arrRevisions[static_cast<size_t>(nIndex)];
}

CQuestion& CQuestionnaire::AddQuestion(const CQuestion& question)
{
    m_arrQuestions.push_back(std::make_unique<CQuestion>(question));
    // The code is indexed as it stands now: changing m_lCode later through the returned reference
    // does not update the map.
    m_mapIndexByCode.emplace(question.GetCodeQuestion(), static_cast<int>(m_arrQuestions.size() - 1));
    return *m_arrQuestions.back();
}
