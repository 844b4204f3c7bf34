// Feedback a web-survey respondent gave on a survey (a comment, optionally the interview's data and a
// screenshot), as the web-interviewing server delivers it in archive form and as it is stored and
// searched; and the conditions of a feedback search an API client sends.
#pragma once

#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/clist.h"
#include "platform/cstring.h"
#include "platform/oledatetime.h"
#include "platform/types.h"
#include "tevcmn/guid.h"

class CArchive;

class CSurveyFeedback : public CXmlSerializable {
public:
    // The kind of feedback: values of the web-interviewing side, only filtered on here.
    using Type = LONG;

    CSurveyFeedback();
    CSurveyFeedback(const CSurveyFeedback& other) = default;
    CSurveyFeedback& operator=(const CSurveyFeedback& other) = default;
    ~CSurveyFeedback() override = default;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"SurveyFeedback"; }
    // The archive form, without the FeedbackId. Loading releases both attachments first; an attachment
    // the archive holds fewer bytes of than its length stays empty. An archive error is a fault: the
    // record keeps what was read.
    void Serialize(CArchive& ar) override;

    LONG GetFeedbackId() const { return m_nFeedbackId; }
    void SetFeedbackId(LONG n) { m_nFeedbackId = n; }
    const CString& GetEmailAddress() const { return m_strEmailAddress; }
    void SetEmailAddress(const CString& str) { m_strEmailAddress = str; }
    LONG GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(LONG n) { m_nSurveyId = n; }
    LONG GetSeed() const { return m_nSeed; }
    void SetSeed(LONG n) { m_nSeed = n; }
    const CGuid& GetGuidInterview() const { return m_guidInterview; }
    void SetGuidInterview(const CGuid& guid) { m_guidInterview = guid; }
    const COleDateTime& GetTimeStampUTC() const { return m_odtTimeStampUTC; }
    void SetTimeStampUTC(const COleDateTime& odt) { m_odtTimeStampUTC = odt; }
    Type GetType() const { return m_nType; }
    void SetType(Type nType) { m_nType = nType; }
    const CString& GetComment() const { return m_strComment; }
    void SetComment(const CString& str) { m_strComment = str; }
    const CString& GetWebIdentity() const { return m_strWebIdentity; }
    void SetWebIdentity(const CString& str) { m_strWebIdentity = str; }
    LONG GetInterviewPosition() const { return m_nInterviewPosition; }
    void SetInterviewPosition(LONG n) { m_nInterviewPosition = n; }
    LONG GetSurveyRevisionID() const { return m_nSurveyRevisionID; }
    void SetSurveyRevisionID(LONG n) { m_nSurveyRevisionID = n; }
    const std::vector<BYTE>& GetInterviewData() const { return m_vecInterviewData; }
    void SetInterviewData(std::vector<BYTE> vecData) { m_vecInterviewData = std::move(vecData); }
    const std::vector<BYTE>& GetScreenshotData() const { return m_vecScreenshotData; }
    void SetScreenshotData(std::vector<BYTE> vecData) { m_vecScreenshotData = std::move(vecData); }

private:
    LONG m_nFeedbackId = -1;
    CString m_strEmailAddress;
    LONG m_nSurveyId = -1;
    LONG m_nSeed = -1;
    CGuid m_guidInterview;
    COleDateTime m_odtTimeStampUTC;
    Type m_nType = 0;
    CString m_strComment;
    CString m_strWebIdentity;
    LONG m_nInterviewPosition = -1;
    LONG m_nSurveyRevisionID = -1;
    std::vector<BYTE> m_vecInterviewData;
    std::vector<BYTE> m_vecScreenshotData;
};

class CFindSurveyFeedbackConditions : public CXmlSerializable {
public:
    CFindSurveyFeedbackConditions();
    ~CFindSurveyFeedbackConditions() override = default;

    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"FindSurveyFeedbackConditions"; }
    virtual void WriteSurveyIdsXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadSurveyIdsXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);
    virtual void WriteFeedbackTypesXml(const CXmlAttributeSerializationEntry* pEntry, CString& strOut) const;
    virtual void ReadFeedbackTypesXml(const CXmlAttributeSerializationEntry* pEntry, const CString& strValue);

    // An empty list finds nothing.
    CList<LONG, LONG>& GetSurveyIds() { return m_lstSurveyIds; }
    const CList<LONG, LONG>& GetSurveyIds() const { return m_lstSurveyIds; }
    // Empty: every kind.
    CList<CSurveyFeedback::Type, CSurveyFeedback::Type>& GetFeedbackTypes() { return m_lstFeedbackTypes; }
    const CList<CSurveyFeedback::Type, CSurveyFeedback::Type>& GetFeedbackTypes() const { return m_lstFeedbackTypes; }
    // Null: no bound.
    const COleDateTime& GetMinimumTime() const { return m_odtMinimumTime; }
    void SetMinimumTime(const COleDateTime& odt) { m_odtMinimumTime = odt; }
    const COleDateTime& GetMaximumTime() const { return m_odtMaximumTime; }
    void SetMaximumTime(const COleDateTime& odt) { m_odtMaximumTime = odt; }
    // 0 or less: no bound.
    LONG GetMinimumSurveyRevisionID() const { return m_nMinimumSurveyRevisionID; }
    void SetMinimumSurveyRevisionID(LONG n) { m_nMinimumSurveyRevisionID = n; }
    LONG GetMaximumSurveyRevisionID() const { return m_nMaximumSurveyRevisionID; }
    void SetMaximumSurveyRevisionID(LONG n) { m_nMaximumSurveyRevisionID = n; }

private:
    CList<LONG, LONG> m_lstSurveyIds{10};
    CList<CSurveyFeedback::Type, CSurveyFeedback::Type> m_lstFeedbackTypes{10};
    COleDateTime m_odtMinimumTime;
    COleDateTime m_odtMaximumTime;
    LONG m_nMinimumSurveyRevisionID = -1;
    LONG m_nMaximumSurveyRevisionID = -1;
};
