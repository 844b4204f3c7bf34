// CInterviewData: the answers of one interview as the survey side hands them to supervisors, API clients
// and the survey-data store: the interview's id, seed, completion and ordinal (its position in the
// answer that produced the record), and the answers keyed by the iteration ids of the enclosing loops,
// outermost first, followed by the question id. Three written forms: the archive form, a property list
// and a one-line compact text ending in a vertical tab.
//
// CInterviewDataEx adds what interview listings show: the interview's GUID and its start and end times
// (UTC) with their UTC offsets. Its archive form is that of CInterviewData.
#pragma once

#include <compare>
#include <map>
#include <set>
#include <vector>

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

class CArchive;
class CPropertyList;

namespace propertyfields {
struct SField;
}

class CInterviewData : public CObject {
public:
    // Keys compare number by number; a key sorts before a longer one that starts with it.
    using CKey = std::vector<LONG>;
    using CValueMap = std::map<CKey, CString>;

    CInterviewData() = default;
    CInterviewData(const CInterviewData&) = default;
    CInterviewData& operator=(const CInterviewData&) = default;
    ~CInterviewData() override = default;

    LONG GetInterviewId() const { return m_nInterviewId; }
    void SetInterviewId(LONG nId) { m_nInterviewId = nId; }
    LONG GetOrdinal() const { return m_nOrdinal; }
    void SetOrdinal(LONG nOrdinal) { m_nOrdinal = nOrdinal; }
    bool IsCompleted() const { return m_bCompleted; }
    void SetCompleted(bool bCompleted) { m_bCompleted = bCompleted; }
    LONG GetSeed() const { return m_nSeed; }
    void SetSeed(LONG nSeed) { m_nSeed = nSeed; }
    const CValueMap& GetValues() const { return m_mapValues; }

    // Replaces an earlier answer under the same key. An empty key is no answer and is ignored.
    void SetValue(const CKey& key, const CString& strValue);
    void SetValue(LONG nQuestionId, const CString& strValue) { SetValue(CKey{nQuestionId}, strValue); }
    // Empty when there is none.
    CString GetValue(const CKey& key) const;
    CString GetValue(LONG nQuestionId) const { return GetValue(CKey{nQuestionId}); }

    // Loading adds to the answers present (an answer of the same key is replaced) and throws
    // CArchiveException at the end of the data.
    void Serialize(CArchive& ar) override;
    CString ToPropertyListString() const;
    // Fixed keys absent from the text leave their fields alone.
    void FromPropertyListString(const CString& strText);
    CString ToCompactString() const;
    // Reads what it can; a text that breaks off leaves what was read until then.
    void FromCompactString(const CString& strText);

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void WriteValues(CPropertyList& properties) const;
    // Every name that reads as a comma-separated list of at least one number is an answer.
    void ReadValues(const CPropertyList& properties);

    LONG m_nInterviewId = -1;
    LONG m_nOrdinal = 0;
    bool m_bCompleted = false;
    LONG m_nSeed = 0;
    CValueMap m_mapValues;
};

class CInterviewDataEx : public CInterviewData {
public:
    struct CResponse {
        LONG nQuestionId = 0;
        CInterviewData::CKey loopIds;
        CString strText;
        auto operator<=>(const CResponse&) const = default;
    };

    CInterviewDataEx()
    {
        m_odtStart.SetStatus(COleDateTime::null);
        m_odtEnd.SetStatus(COleDateTime::null);
    }

    const CGuid& GetGuid() const { return m_Guid; }
    void SetGuid(const CGuid& guid) { m_Guid = guid; }
    const COleDateTime& GetStart() const { return m_odtStart; }
    void SetStart(const COleDateTime& odt) { m_odtStart = odt; }
    LONG GetStartOffset() const { return m_nStartOffset; }
    void SetStartOffset(LONG nOffset) { m_nStartOffset = nOffset; }
    const COleDateTime& GetEnd() const { return m_odtEnd; }
    void SetEnd(const COleDateTime& odt) { m_odtEnd = odt; }
    LONG GetEndOffset() const { return m_nEndOffset; }
    void SetEndOffset(LONG nOffset) { m_nEndOffset = nOffset; }

    // By question id, then loop ids, then text: the order in which listings write the responses.
    std::set<CResponse> GetResponsesByQuestion() const;

private:
    CGuid m_Guid;
    COleDateTime m_odtStart;
    LONG m_nStartOffset = 0;
    COleDateTime m_odtEnd;
    LONG m_nEndOffset = 0;
};
