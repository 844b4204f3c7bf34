// The questionnaire model: questions in questionnaire order, their responses, and the loops around them.
//
// A questionnaire is a flat list of elements (questions, loops, grids and screens); the tree is given by
// each element's indent: an element's parent is the nearest element before it with a smaller indent, and
// its sub-elements are the run of elements after it with a greater one. Loops are elements of element
// type 2; a loop's responses are its loop items, and their codes are the loop codes of the data.
//
// The operations are virtual over plain data members, so that the test doubles of other libraries can
// stand behind the same interface. The members are the whole state: a file form of the questionnaire
// writes and reads exactly them.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/carray.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// Element types.
constexpr int ELEMENT_SCREEN = 0;
constexpr int ELEMENT_QUESTION = 1;
constexpr int ELEMENT_LOOP = 2;

// Question types of an element of type ELEMENT_QUESTION.
constexpr int QUESTION_CLOSED = 1;
constexpr int QUESTION_DATE = 3;
constexpr int QUESTION_OPEN = 4;
constexpr int QUESTION_NUMERIC = 5;
constexpr int QUESTION_NUMERIC_TIME = 6;
constexpr int QUESTION_NUMERIC_DURATION = 7;

// The questionnaire version from which the interview table holds the last result, GUID and quota category.
constexpr LONG QUESTIONNAIRE_VERSION_EXTENDED = 502;

// One response of a closed question, or one item of a loop.
class CModalite {
public:
    CModalite() = default;
    CModalite(LONG nCode, const CString& strEntryCode, const CString& strCaption)
        : m_nCode(nCode), m_strEntryCode(strEntryCode), m_arrCaptions{strCaption}
    {
    }
    virtual ~CModalite() = default;
    CModalite(const CModalite&) = default;
    CModalite& operator=(const CModalite&) = default;

    // Empty when the response has none: its 1-based position stands for it.
    virtual CString GetEntryCode() const { return m_strEntryCode; }
    void SetEntryCode(const CString& strEntryCode) { m_strEntryCode = strEntryCode; }
    // The long caption in the language (a questionnaire's language index); empty for a language it lacks.
    virtual CString GetCaption(int nLanguage) const;
    void SetCaption(int nLanguage, const CString& strCaption);
    // The response code, what the data store keeps.
    virtual LONG GetCode() const { return m_nCode; }
    void SetCode(LONG nCode) { m_nCode = nCode; }

    LONG m_nCode = 0;
    CString m_strEntryCode;
    // Indexed by language.
    std::vector<CString> m_arrCaptions;
};

// One revision of a questionnaire.
class CRevision {
public:
    CRevision() = default;
    explicit CRevision(const COleDateTime& odtDate) : m_odtDate(odtDate) {}
    virtual ~CRevision() = default;
    CRevision(const CRevision&) = default;
    CRevision& operator=(const CRevision&) = default;

    virtual COleDateTime GetDate() const { return m_odtDate; }

    COleDateTime m_odtDate;
};

// The loops around a question: indexes of the loop elements in the questionnaire, outermost first.
class CListe : public CArray<int, int> {};

class CQuestion {
public:
    CQuestion() = default;
    CQuestion(LONG lCode, const CString& strShortcut, int nTypeElement, int nTypeQuestion)
        : m_lCode(lCode), m_strShortcut(strShortcut), m_nTypeElement(nTypeElement), m_nTypeQuestion(nTypeQuestion)
    {
    }
    virtual ~CQuestion() = default;
    CQuestion(const CQuestion&) = default;
    CQuestion& operator=(const CQuestion&) = default;

    virtual LONG GetCodeQuestion() const { return m_lCode; }
    virtual const CString& GetShortcut() const { return m_strShortcut; }
    virtual int GetTypeElement() const { return m_nTypeElement; }
    // The question type code; QUESTION_NUMERIC ... QUESTION_NUMERIC_DURATION are the numeric kinds.
    virtual int GetTypeQuestion() const { return m_nTypeQuestion; }
    virtual bool EstMultiple() const { return m_bMultiple; }
    virtual short GetIndent() const { return m_nIndent; }

    // Kind tests: questions only (element type 1), never loops or screens.
    bool EstAModalite() const { return IsQuestionOfType(QUESTION_CLOSED); }
    bool EstOuverte() const { return IsQuestionOfType(QUESTION_OPEN); }
    bool EstDate() const { return IsQuestionOfType(QUESTION_DATE); }
    bool EstNumeriqueLibre() const
    {
        return IsQuestionOfType(QUESTION_NUMERIC) || IsQuestionOfType(QUESTION_NUMERIC_TIME) ||
               IsQuestionOfType(QUESTION_NUMERIC_DURATION);
    }

    // How many answers one interview gives at most (per loop iteration): the response columns of the
    // multiple-table layout and the answer slots of the reads.
    virtual int GetNbMaxReponse() const { return m_nNbMaxReponse; }
    // The response table of the multiple-table layout that holds the question's columns.
    virtual LONG GetNroTableReponse() const { return m_nNroTableReponse; }
    // The response tables that hold the question's columns, and for each response r (from 1) the index in
    // that list of its table; entry 0 of the second list is unused. One table holds them all here.
    void GetTablePerResponse(std::vector<LONG>& arrTables, std::vector<LONG>& arrTableOfResponse) const;
    // 1 when the question's answers are kept under the anonymised-questions key.
    virtual int GetAnonymity() const { return m_nAnonymity; }

    // How the answer is taken from a list field: import type 1 or 3 with the field's name as import text;
    // a closed question by caption (0), by response number (1) or by entry code (2). Not imported by default.
    virtual int GetTypeImportation() const { return m_nTypeImportation; }
    virtual CString GetChaineImportation() const { return m_strChaineImportation; }
    virtual int GetClosedImportationType() const { return m_nClosedImportationType; }
    // Whether every entry code is a number.
    virtual bool GetStandardEntryCodes() const { return m_bStandardEntryCodes; }

    // The responses in their order, owned by the question.
    virtual void DonnerModalites(std::vector<const CModalite*>& arrResponses) const;
    // The responses in their order; with bIncludingLinkedQuestions those of linked questions after them
    // (this model has no linked questions).
    virtual void GetAdrModalities(std::vector<const CModalite*>& arrResponses, bool bIncludingLinkedQuestions) const
    {
        (void)bIncludingLinkedQuestions;
        DonnerModalites(arrResponses);
    }
    virtual int GetNbreModaliteIncludingLinkedQuestions() const { return static_cast<int>(m_arrModalites.size()); }
    // The response codes in response order (position 1 first); the flag as with GetAdrModalities.
    virtual void GetAllModalityCodes(std::vector<LONG>& arrCodes, bool bIncludingLinkedQuestions) const;
    void DonnerCodeModalites(std::vector<LONG>& arrCodes, bool bIncludingLinkedQuestions) const
    {
        GetAllModalityCodes(arrCodes, bIncludingLinkedQuestions);
    }
    // The 0-based position of the first response with that code; false when it has none of that code.
    virtual bool FindModaliteById(LONG nResponseId, LONG& nPosition) const;
    // Each code as its 1-based response position, 0 for a code the question does not have. Where two
    // responses share a code, the later one's position is given.
    void TransformCodeIntoOrder(const std::vector<LONG>& arrCodes, std::vector<LONG>& arrPositions) const;

    void AddModalite(const CModalite& response) { m_arrModalites.push_back(response); }

    LONG m_lCode = 0;
    CString m_strShortcut;
    int m_nTypeElement = ELEMENT_QUESTION;
    int m_nTypeQuestion = QUESTION_CLOSED;
    bool m_bMultiple = false;
    // Depth in the questionnaire tree (see the top of this file).
    short m_nIndent = 0;
    int m_nNbMaxReponse = 1;
    LONG m_nNroTableReponse = 1;
    int m_nAnonymity = 0;
    int m_nTypeImportation = 0;
    CString m_strChaineImportation;
    int m_nClosedImportationType = 0;
    bool m_bStandardEntryCodes = false;
    std::vector<CModalite> m_arrModalites;

private:
    bool IsQuestionOfType(int nType) const
    {
        return GetTypeElement() == ELEMENT_QUESTION && GetTypeQuestion() == nType;
    }
};

class CQuestionnaire {
public:
    CQuestionnaire() = default;
    virtual ~CQuestionnaire() = default;
    CQuestionnaire(const CQuestionnaire&) = delete;
    CQuestionnaire& operator=(const CQuestionnaire&) = delete;

    virtual int GetNbreQuestion() const { return static_cast<int>(m_arrQuestions.size()); }
    // Null for an index outside the questionnaire.
    virtual const CQuestion* GetQuestion(int nIndex) const;
    // The language index captions are read in.
    virtual int GetDefaultLanguage() const { return m_nDefaultLanguage; }
    virtual LONG GetVersion() const { return m_nVersion; }

    // By question code: the question, or its index in the questionnaire. False when there is none.
    virtual bool FindQuestionById(LONG lCode, const CQuestion*& pQuestion) const;
    virtual bool FindQuestionById(LONG lCode, int& nIndex) const;
    // By shortcut; with bCaseSensitive false letter case is ignored. False when no question has it.
    bool FindQuestionByShortcut(const CString& strShortcut, int& nIndex, bool bCaseSensitive) const;

    // The index of the element's parent; -1 at the top level or for an index outside the questionnaire.
    int GetParentQuestion(int nIndex) const;
    // The number of sub-elements, which follow the element directly.
    int DonnerNbreSousQuestion(int nIndex) const;
    // The loops around the element, outermost first (the loop-level order of the data); true when there
    // is at least one.
    bool IsQuestionInLoop(int nIndex, CListe& loops) const;

    // The revisions, oldest first.
    virtual int GetRevisionCount() const { return static_cast<int>(m_arrRevisions.size()); }
    virtual const CRevision* GetRevision(int nIndex) const;

    // Appends a question; a code already taken stays with the earlier question. Returns the stored question,
    // which keeps its address for the questionnaire's life.
    CQuestion& AddQuestion(const CQuestion& question);

    LONG m_nVersion = QUESTIONNAIRE_VERSION_EXTENDED;
    int m_nDefaultLanguage = 0;
    std::vector<CRevision> m_arrRevisions;

private:
    // In questionnaire order; each question keeps its address.
    std::vector<std::unique_ptr<CQuestion>> m_arrQuestions;
    std::map<LONG, int> m_mapIndexByCode;
};
