// Stand-ins for the table layouts' own reads and structure work, which live outside the shared store
// code tested here: a multiple-table store whose flat reads give scripted results, and whose structure
// object writes nothing but reports what a write would (new semi-open categories, or a failure).
#pragma once

#include <vector>

#include "db/surveydata/dbstructure.h"
#include "server/surveys/dbdataadomultiple.h"
#include "tevcmn/semiopen.h"

// Replaces the reading and writing of interviews by results that a test sets in advance. The test
// fills the public fields of the store; when the store needs a structure object, CreateStructure
// hands it the current write settings. The flat reads return the scripted arrays and count their
// calls in one shared counter. Settings for a write have to be in place before its structure is
// created.
class CScriptedStructure : public CDBStructureAdo {
public:
    CScriptedStructure(const std::shared_ptr<ado::Connection>& pConnection, LONG nSurveyId, int nNewSemiOpen, bool bFail)
        : CDBStructureAdo(pConnection, nSurveyId), m_nNewSemiOpen(nNewSemiOpen), m_bFail(bFail)
    {
    }
    bool WriteDodeve(const CQuestionnaire&, CDodeveSaisie&, LONG& nInterviewId, LONG, LONG, bool, bool,
                     std::vector<CSemiOpen*>& arrNewSemiOpen) override
    {
        // A refused write leaves the interview id and the list of new categories untouched.
        if (m_bFail) {
            SetLastError(u"The interview row was refused");
            return false;
        }
        // The objects are allocated here and not freed here; whoever receives the list has to
        // release them. With a count of 2 their second arguments are 90 and 91.
        for (int i = 0; i < m_nNewSemiOpen; ++i) arrNewSemiOpen.push_back(new CSemiOpen(7, 90 + i, u"other"));
        nInterviewId = 41;
        return true;
    }

    bool ReadDodeve(CDodeveSaisie&, LONG nInterviewId, bool) override
    {
        // Just the id that WriteDodeve hands out can be read back.
        if (nInterviewId == 41) return true;
        SetLastError(u"No interview of that id");
        return false;
    }

private:
    int m_nNewSemiOpen;
    bool m_bFail;
};

class CScriptedStore : public CDBDataADOMultiple {
public:
    explicit CScriptedStore(LONG nSurveyId) : CDBDataADOMultiple(nSurveyId) {}

    using CDBDataVirtual::ReadNumerics;
    using CDBDataVirtual::ReadOpens;
    using CDBDataVirtual::ReadResponses;
    // The using declarations above keep the inherited overloads visible, which this override would
    // otherwise hide. The block is filled even when the read reports failure.
    bool ReadResponses(const CQuestion&, const CDWordArray&, const CDWordArray&, std::vector<SHORT>& arrBlock) override
    {
        ++m_nFlatReads;
        arrBlock = m_arrBlock;
        return m_bReadsSucceed;
    }
    bool ReadNumerics(const CQuestion&, const CDWordArray&, const CDWordArray&, std::vector<double>& arrNumbers) override
    {
        ++m_nFlatReads;
        arrNumbers = m_arrNumbers;
        return m_bReadsSucceed;
    }
    bool ReadOpens(const CQuestion&, const CDWordArray&, const CDWordArray&, CStringArray& arrTexts) override
    {
        ++m_nFlatReads;
        arrTexts.RemoveAll();
        for (const CString& str : m_arrTexts) arrTexts.Add(str);
        return m_bReadsSucceed;
    }

    std::vector<SHORT> m_arrBlock;
    std::vector<double> m_arrNumbers;
    std::vector<CString> m_arrTexts;
    bool m_bReadsSucceed = true;
    int m_nFlatReads = 0;
    int m_nNewSemiOpen = 0;
    bool m_bWriteFails = false;

protected:
    // The settings are copied, so later changes do not reach a structure that already exists.
    std::unique_ptr<CDBStructureVirtual> CreateStructure(const std::shared_ptr<ado::Connection>& pConnection) override
    {
        return std::make_unique<CScriptedStructure>(pConnection, m_nSurveyId, m_nNewSemiOpen, m_bWriteFails);
    }
};
