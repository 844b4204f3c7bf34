// One interview record: its questionnaire, the interview's own data (seed, times, call, agent, GUID,
// quota category, contact) and its responses.
//
// A response is one answer slot: a question (by its index in the questionnaire) and, for a question inside
// loops, the loop codes of its iteration (one per loop level, outermost first). A record made with Creer
// has one empty slot per question outside loops; slots of loop iterations are added as they are answered.
// The members are the whole state: a file form of the record writes and reads exactly them.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"
#include "tevcmn/propertylist.h"

class CArchive;
class CModalite;
class CQuestion;
class CQuestionnaire;

// The value of a numeric or date response that has none.
constexpr double NO_NUMERIC_RESPONSE = -999999.99;

// What kind of value a response holds, fixed by its question when the slot is made.
enum class EReponseKind { Other, Closed, Numeric, Date, Open };

// Response states: never answered, answered, jumped over by the questionnaire's routing.
constexpr int REPONSE_VIDE = 0;
constexpr int REPONSE_SAISIE = 1;
constexpr int REPONSE_SAUTEE = 2;

// Why a value was refused by one of the Stocker calls.
struct CErreurSaisie {
    CString m_strMessage;
};

// One answer of an interview.
class CReponse {
public:
    CReponse() = default;
    virtual ~CReponse() = default;
    CReponse(const CReponse&) = default;
    CReponse& operator=(const CReponse&) = default;

    // The index of the answered question in the questionnaire.
    virtual int GetNroQuestion() const { return m_nNroQuestion; }
    // The answer as text: the response codes joined by ';', the number in its shortest exact form (a
    // date as its OLE number), or the open text; empty without a value.
    virtual CString GetReponse() const;
    // The response codes chosen for a closed question.
    virtual void GetReponseAModalite(std::vector<LONG>& arrCodes) const { arrCodes = m_arrCodes; }

    bool EstTypeReponseLisible() const { return m_nType == REPONSE_SAISIE; }
    bool EstTypeReponseSautee() const { return m_nType == REPONSE_SAUTEE; }
    int GetType() const { return m_nType; }
    EReponseKind GetKind() const { return m_eKind; }
    const std::vector<LONG>& GetLoopCodes() const { return m_arrLoopCodes; }
    // The number of a numeric or date response; NO_NUMERIC_RESPONSE without one.
    double GetValeur() const { return m_dValeur; }

    int m_nNroQuestion = -1;
    std::vector<LONG> m_arrLoopCodes;
    EReponseKind m_eKind = EReponseKind::Other;
    int m_nType = REPONSE_VIDE;
    // Closed responses.
    std::vector<LONG> m_arrCodes;
    // Numeric responses, and dates as OLE numbers (days since 30 December 1899).
    double m_dValeur = NO_NUMERIC_RESPONSE;
    // Open responses.
    CString m_strTexte;
};

class CDodeveSaisie {
public:
    CDodeveSaisie() = default;
    explicit CDodeveSaisie(const CQuestionnaire* pQuestionnaire) : m_pQuestionnaire(pQuestionnaire) {}
    virtual ~CDodeveSaisie() = default;
    CDodeveSaisie(const CDodeveSaisie&) = default;
    CDodeveSaisie& operator=(const CDodeveSaisie&) = default;

    // Null when the record has none.
    virtual const CQuestionnaire* GetQuestionnaire() const { return m_pQuestionnaire; }
    // Drops the responses: they belong to the previous questionnaire's questions.
    void SetQuestionnaire(const CQuestionnaire* pQuestionnaire);

    // Starts a new interview: every field back to its initial value, the seed and agent set, a new GUID
    // when bNewGuid, and one empty slot per question outside loops.
    void Creer(LONG nSeed, LONG nAgentId, bool bNewGuid);
    // Every field back to its initial value, no responses; the questionnaire stays.
    void Clear();

    LONG GetSeed() const { return m_nSeed; }
    void SetSeed(LONG nSeed) { m_nSeed = nSeed; }
    virtual bool IsCompleted() const { return m_bCompleted; }
    void SetCompleted(bool bCompleted) { m_bCompleted = bCompleted; }
    // Times are UTC; the offsets are the respondent's local time minus UTC then, in seconds.
    const COleDateTime& GetStartTimeUTC() const { return m_odtStartUTC; }
    LONG GetStartTimeUTCOffset() const { return m_nStartUTCOffset; }
    void SetStartTime(const COleDateTime& odtUTC, LONG nUTCOffset)
    {
        m_odtStartUTC = odtUTC;
        m_nStartUTCOffset = nUTCOffset;
    }
    const COleDateTime& GetEndTimeUTC() const { return m_odtEndUTC; }
    LONG GetEndTimeUTCOffset() const { return m_nEndUTCOffset; }
    void SetEndTime(const COleDateTime& odtUTC, LONG nUTCOffset = 0)
    {
        m_odtEndUTC = odtUTC;
        m_nEndUTCOffset = nUTCOffset;
    }
    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG nCallId) { m_nCallId = nCallId; }
    LONG GetAgentId() const { return m_nAgentId; }
    void SetAgentId(LONG nAgentId) { m_nAgentId = nAgentId; }
    const CGuid& GetGUID() const { return m_guid; }
    void SetGUID(const CGuid& guid) { m_guid = guid; }
    // The last call result of the interview and its sub-result; -1 when none.
    LONG GetMainInterviewCode() const { return m_nMainInterviewCode; }
    void SetMainInterviewCode(LONG nCode) { m_nMainInterviewCode = nCode; }
    LONG GetSecondaryInterviewCode() const { return m_nSecondaryInterviewCode; }
    void SetSecondaryInterviewCode(LONG nCode) { m_nSecondaryInterviewCode = nCode; }
    // The quota category's bytes; a record without one differs from one whose category has no bytes.
    bool HasQuotaCategory() const { return m_bHasQuotaCategory; }
    const std::vector<BYTE>& GetQuotaCategory() const { return m_arrQuotaCategory; }
    void SetQuotaCategory(const std::vector<BYTE>& arrBytes)
    {
        m_arrQuotaCategory = arrBytes;
        m_bHasQuotaCategory = true;
    }
    void ClearQuotaCategory()
    {
        m_arrQuotaCategory.clear();
        m_bHasQuotaCategory = false;
    }
    // The contact list and the contact (panel id) the interview belongs to; -1 when none.
    LONG GetListId() const { return m_nListId; }
    LONG GetPanelId() const { return m_nPanelId; }
    void SetListAndPanelId(LONG nListId, LONG nPanelId)
    {
        m_nListId = nListId;
        m_nPanelId = nPanelId;
    }
    // The contact's fields as the interview saw them.
    const CPropertyList& GetPanelData() const { return m_panelData; }
    void SetPanelData(const CPropertyList& panelData) { m_panelData = panelData; }

    virtual int GetNbreReponse() const { return static_cast<int>(m_arrReponses.size()); }
    // Null for an index outside the record.
    virtual const CReponse* GetReponse(int nIndex) const;
    // The slot of the question and iteration; -1 when there is none.
    int FindReponse(int nQuestion, const std::vector<LONG>& arrLoopCodes) const;
    // The slot of the question and iteration, made empty when there is none yet; -1 when the record has no
    // questionnaire, the index is no question of it, or the loop codes are not one per loop level.
    int AjouterReponse(int nQuestion, const std::vector<LONG>& arrLoopCodes);

    // The codes of a closed response; empty for any other.
    void GetClosedResponse(int nIndex, std::vector<LONG>& arrCodes) const;
    // The number of a numeric or date response; NO_NUMERIC_RESPONSE without one or for any other.
    double GetNumericResponse(int nIndex) const;

    // Store a value in slot nIndex. An empty value (no codes, an empty or blank text) makes the slot
    // empty. With bCheck the value must fit the question: closed codes it has, each once, no more than
    // it allows; a number; a date as an OLE number or a date text. A slot of another kind, an index
    // outside the record, or a value that does not fit gives an entry error and leaves the slot as it was.
    std::unique_ptr<CErreurSaisie> StockerReponseModalite(int nIndex, bool bCheck, const std::vector<LONG>& arrCodes);
    std::unique_ptr<CErreurSaisie> StockerReponseNumerique(int nIndex, const CString& strValue, bool bCheck);
    std::unique_ptr<CErreurSaisie> StockerReponseOuverte(int nIndex, const CString& strValue, bool bCheck);
    std::unique_ptr<CErreurSaisie> StockerReponseDate(int nIndex, const CString& strValue, bool bCheck);
    // A numeric or date slot's number as it is; NO_NUMERIC_RESPONSE makes it empty.
    std::unique_ptr<CErreurSaisie> StockerValeur(int nIndex, double dValue);
    // Marks the slot as jumped over; its value goes.
    std::unique_ptr<CErreurSaisie> MarquerSautee(int nIndex);

    // The record's bytes (docs/formats.md, "Interview records"). Loading throws CArchiveException for
    // bytes that are no record, or whose responses do not fit the record's questionnaire, and leaves the
    // record as it was; the questionnaire stays.
    void Serialize(CArchive& ar);
    // The bytes as a file of their own, created anew (an existing file is never overwritten), and read
    // back; false with GetLastError saying why.
    bool SaveToFile(const CString& strPath);
    bool ReadFromFile(const CString& strPath);
    const CString& GetLastError() const { return m_strLastError; }

    // Gives every response without an entry code its 1-based position as entry code.
    static void GenerateDefaultEntryCodes(std::vector<CModalite>& arrResponses);

    const CQuestionnaire* m_pQuestionnaire = nullptr;
    LONG m_nSeed = 0;
    bool m_bCompleted = false;
    COleDateTime m_odtStartUTC = NullTime();
    LONG m_nStartUTCOffset = 0;
    COleDateTime m_odtEndUTC = NullTime();
    LONG m_nEndUTCOffset = 0;
    LONG m_nCallId = 0;
    LONG m_nAgentId = 0;
    CGuid m_guid;
    LONG m_nMainInterviewCode = -1;
    LONG m_nSecondaryInterviewCode = -1;
    bool m_bHasQuotaCategory = false;
    std::vector<BYTE> m_arrQuotaCategory;
    LONG m_nListId = -1;
    LONG m_nPanelId = -1;
    CPropertyList m_panelData;
    std::vector<CReponse> m_arrReponses;

private:
    CString m_strLastError;

    static COleDateTime NullTime()
    {
        COleDateTime odt;
        odt.SetStatus(COleDateTime::null);
        return odt;
    }
    // The slot for a store call, or the entry error: an index outside the record or a slot of another kind.
    CReponse* SlotOfKind(int nIndex, EReponseKind eKind, std::unique_ptr<CErreurSaisie>& pError);
    const CQuestion* QuestionOf(const CReponse& response) const;
    // A number, or for a date slot also a date text, as the two Stocker calls take it.
    std::unique_ptr<CErreurSaisie> StockerNumberText(int nIndex, EReponseKind eKind, const CString& strValue, bool bCheck);
};
