// A call annotation: a mark on a stretch of one call and its recording (set by the agent, the interview
// script or the speech analytics). Not a configuration object: it lives in the statistics database and
// travels in its property-list form, so it has no registry. The class also names the anonymized copies
// of recording files.
#pragma once

#include <set>

#include "model/core/qelobject.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"

class CArchive;

namespace propertyfields {
struct SField;
}

class CAnnotation : public CQelObject {
public:
    enum AnnotationSource : int32_t {
        SOURCE_MANUAL = 0,
        SOURCE_AUTO = 1,
        SOURCE_SCRIPT = 2,
        SOURCE_EDIT = 3,  // not produced here; passes through
    };
    // Type codes the server itself produces or reads back.
    enum : LONG {
        TYPE_SEGMENT = 2,
        TYPE_KEYWORD = 5,
        TYPE_SPEECH_METRIC = 8,
    };

    CAnnotation();
    CAnnotation(const CAnnotation& other);
    CAnnotation& operator=(const CAnnotation& other);
    ~CAnnotation() override = default;

    // The root's equality and every own field; the dates do not count.
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"Annotation"; }
    // A key that is absent leaves its field as it was.
    void FromPropertyList(const CString& strText) override;
    CString ToPropertyList() const override;
    // Version 1 adds the names, creator and flags to the version-0 form.
    void SerializeArchive(CArchive& ar, int nVersion);

    static CString GetSourceName(int nSource);
    // "-Man-Script" for {2, 0}: the sources in their fixed order.
    static CString BuildSourceSuffix(std::set<int> setSources);
    static CString BuildAnonymizedFileName(const CString& strPath, const CString& strSuffix);
    // As a file mask, every anonymized copy of the file ("dir/name-*"); as a regular expression, the same
    // copies named after any sequence of source suffixes.
    static CString BuildAnonymizedFilePattern(const CString& strPath, bool bRegularExpression);

    LONG GetCallId() const { return m_nCallId; }
    void SetCallId(LONG n) { m_nCallId = n; }
    int GetSource() const { return m_nSource; }
    void SetSource(int n) { m_nSource = n; }
    LONG GetType() const { return m_nType; }
    void SetType(LONG n) { m_nType = n; }
    LONG GetCreatedBy() const { return m_nCreatedBy; }
    void SetCreatedBy(LONG n) { m_nCreatedBy = n; }
    LONG GetModifiedBy() const { return m_nModifiedBy; }
    void SetModifiedBy(LONG n) { m_nModifiedBy = n; }
    LONG GetChannelId() const { return m_nChannelId; }
    void SetChannelId(LONG n) { m_nChannelId = n; }
    const COleDateTime& GetStartTime() const { return m_odtStartTime; }
    void SetStartTime(const COleDateTime& odt) { m_odtStartTime = odt; }
    const COleDateTime& GetEndTime() const { return m_odtEndTime; }
    void SetEndTime(const COleDateTime& odt) { m_odtEndTime = odt; }
    LONG GetSpeechJobId() const { return m_nSpeechJobId; }
    void SetSpeechJobId(LONG n) { m_nSpeechJobId = n; }
    LONG GetJobInstanceId() const { return m_nJobInstanceId; }
    void SetJobInstanceId(LONG n) { m_nJobInstanceId = n; }
    LONG GetKeywordGroupId() const { return m_nKeywordGroupId; }
    void SetKeywordGroupId(LONG n) { m_nKeywordGroupId = n; }
    bool IsProcessed() const { return m_bProcessed; }
    void SetProcessed(bool b) { m_bProcessed = b; }
    LONG GetOccurenceType() const { return m_nOccurenceType; }
    void SetOccurenceType(LONG n) { m_nOccurenceType = n; }
    bool IsExcludedByWorkflow() const { return m_bExcludedByWorkflow; }
    void SetExcludedByWorkflow(bool b) { m_bExcludedByWorkflow = b; }
    LONG GetConversationId() const { return m_nConversationId; }
    void SetConversationId(LONG n) { m_nConversationId = n; }
    double GetValue() const { return m_dValue; }
    void SetValue(double d) { m_dValue = d; }
    int GetAnonymizedBy() const { return m_nAnonymizedBy; }
    void SetAnonymizedBy(int n) { m_nAnonymizedBy = n; }

private:
    static const propertyfields::SField s_arrPropertyFields[];
    void CopyOwnFields(const CAnnotation& other);

    LONG m_nCallId = -1;
    int m_nSource = SOURCE_MANUAL;
    LONG m_nType = 0;
    LONG m_nCreatedBy = -1;
    LONG m_nModifiedBy = -1;
    LONG m_nChannelId = -1;
    COleDateTime m_odtStartTime;
    COleDateTime m_odtEndTime;
    LONG m_nSpeechJobId = -1;
    LONG m_nJobInstanceId = -1;
    LONG m_nKeywordGroupId = -1;
    bool m_bProcessed = false;
    LONG m_nOccurenceType = 0;
    bool m_bExcludedByWorkflow = false;
    LONG m_nConversationId = -1;
    double m_dValue = 0.0;
    int m_nAnonymizedBy = 0;
};
