// What code outside the survey engine reads of a questionnaire and of one interview's answers: abstract,
// so the survey engine and test doubles can stand behind it. Only the operations that category
// definitions, the list-field categories and the survey state need exist so far.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"

// One response of a closed question.
class CModalite {
public:
    virtual ~CModalite() = default;

    // Empty when the response has none: its 1-based position stands for it.
    virtual CString GetEntryCode() const = 0;
    // The long caption in the language (a questionnaire's language index).
    virtual CString GetCaption(int nLanguage) const = 0;
    // The response code.
    virtual LONG GetCode() const { return 0; }
};

// One revision of a questionnaire.
class CRevision {
public:
    virtual ~CRevision() = default;

    virtual COleDateTime GetDate() const = 0;
};

class CQuestion {
public:
    virtual ~CQuestion() = default;

    // How the answer is taken from a list field: import type 1 or 3 with the field's name as import text;
    // a closed question by caption (0), by response number (1) or by entry code (2). Not imported by default.
    virtual int GetTypeImportation() const { return 0; }
    virtual CString GetChaineImportation() const { return CString(); }
    virtual int GetClosedImportationType() const { return 0; }
    // Whether every entry code is a number.
    virtual bool GetStandardEntryCodes() const { return false; }
    // The responses in their order; none by default.
    virtual void DonnerModalites(std::vector<const CModalite*>& arrResponses) const { arrResponses.clear(); }
    // The responses in their order; with bIncludingLinkedQuestions those of linked questions after them.
    virtual void GetAdrModalities(std::vector<const CModalite*>& arrResponses, bool bIncludingLinkedQuestions) const
    {
        (void)bIncludingLinkedQuestions;
        DonnerModalites(arrResponses);
    }
    // The 0-based position of the response among the question's responses; false when it has none of
    // that id.
    virtual bool FindModaliteById(LONG nResponseId, LONG& nPosition) const
    {
        (void)nResponseId;
        (void)nPosition;
        return false;
    }

    virtual LONG GetCodeQuestion() const = 0;
    // The survey engine's question type code; 5, 6 and 7 are the numeric kinds.
    virtual int GetTypeQuestion() const = 0;
    virtual bool EstMultiple() const = 0;
    virtual int GetNbreModaliteIncludingLinkedQuestions() const = 0;
    // The response codes in their order; with bIncludingLinkedQuestions those of linked questions too.
    virtual void GetAllModalityCodes(std::vector<LONG>& arrCodes, bool bIncludingLinkedQuestions) const = 0;
};

class CQuestionnaire {
public:
    virtual ~CQuestionnaire() = default;

    virtual int GetNbreQuestion() const = 0;
    // The language index captions are read in.
    virtual int GetDefaultLanguage() const { return 0; }
    // By question code: the question, or its index in the questionnaire. False when there is none.
    virtual bool FindQuestionById(LONG lCode, const CQuestion*& pQuestion) const = 0;
    virtual bool FindQuestionById(LONG lCode, int& nIndex) const = 0;
    // The revisions, oldest first; none by default.
    virtual int GetRevisionCount() const { return 0; }
    virtual const CRevision* GetRevision(int nIndex) const
    {
        (void)nIndex;
        return nullptr;
    }
};

// One answer of an interview.
class CReponse {
public:
    virtual ~CReponse() = default;

    // The index of the answered question in the questionnaire.
    virtual int GetNroQuestion() const = 0;
    // The answer as text: a response code, a number or an open text.
    virtual CString GetReponse() const = 0;
    // The response codes chosen for a multiple-choice question.
    virtual void GetReponseAModalite(std::vector<LONG>& arrCodes) const = 0;
};

// One interview record: its questionnaire and answers.
class CDodeveSaisie {
public:
    virtual ~CDodeveSaisie() = default;

    // Null when the record has none.
    virtual const CQuestionnaire* GetQuestionnaire() const = 0;
    virtual int GetNbreReponse() const = 0;
    virtual const CReponse* GetReponse(int nIndex) const = 0;
    virtual bool IsCompleted() const = 0;
};
