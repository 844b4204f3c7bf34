// A survey as it is published on a web farm: its name there, its description, whether it is online and
// the survey task it publishes. A web connection's run-time state keeps one per published survey and
// replaces it whole on a change. It also builds the links that lead a respondent into the survey.
#pragma once

#include "model/registry/objectmap.h"
#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContactBase;

class CWebLiveSurvey : public CLockObject, public CXmlSerializable {
public:
    CWebLiveSurvey() = default;
    // A copy has a lock of its own.
    CWebLiveSurvey(const CWebLiveSurvey& other);
    CWebLiveSurvey& operator=(const CWebLiveSurvey& other);
    ~CWebLiveSurvey() override = default;

    virtual bool Equals(const CWebLiveSurvey& other) const { return IsEqual(&other); }
    bool IsEqual(const CXmlSerializable* pOther) const override;
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"WebConnectionSurvey"; }
    // Name, description (exact), online flag and survey id.
    bool CompareValues(const CWebLiveSurvey& other) const;
    bool operator==(const CWebLiveSurvey& other) const { return CompareValues(other); }
    bool operator!=(const CWebLiveSurvey& other) const { return !CompareValues(other); }

    // The name under which the farm knows the survey.
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& str) { m_strName = str; }
    const CString& GetDescription() const { return m_strDescription; }
    void SetDescription(const CString& str) { m_strDescription = str; }
    bool IsOnline() const { return m_bOnline; }
    void SetOnline(bool b) { m_bOnline = b; }
    // The survey task published; -1 none.
    LONG GetSurveyId() const { return m_nSurveyId; }
    void SetSurveyId(LONG n) { m_nSurveyId = n; }

    // The links on the connection's extension URL. The start link is empty for a connection that does
    // not exist; the panel links are built on an empty base then.
    CString GetStartSurveyLink(LONG nWebConnectionId, bool bTest, const CString& strFromQuestion) const;
    CString GetDoPanelLink(LONG nWebConnectionId, const CContactBase& contact, bool bTest, const CString& strFromQuestion) const;
    CString GetDoExternalPanelLink(LONG nWebConnectionId, const CString& strBroker, const CString& strBrokerPanelId, bool bTest,
                                   const CString& strFromQuestion) const;

    // Percent-escapes (UTF-8 bytes) every character but letters, digits and "-_.", the percent sign
    // included.
    static CString UrlEscape(const CString& strText);

private:
    CString m_strName;
    CString m_strDescription;
    bool m_bOnline = false;
    LONG m_nSurveyId = -1;
};
