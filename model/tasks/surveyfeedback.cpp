/*
 * Moves survey feedback between memory, XML and a binary archive, and gives the conditions of a
 * feedback search their XML form. A feedback record has two forms: XML carries its plain fields
 * with the FeedbackId, while the archive leaves that Id out and adds the two attachments. In the
 * archive the fields have no names, so storing and loading must keep the same order. The search
 * conditions exist in XML only, their two lists as comma-separated text through custom writers and
 * readers.
 */
#include "model/tasks/surveyfeedback.h"

#include <algorithm>
#include <cstdint>

#include "platform/archive.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"

namespace {

// Attachments are read in pieces, so a length that claims more than the archive holds costs no more
// memory than the bytes that are there.
constexpr UINT kFeedbackReadPiece = 64 * 1024;

void StoreFeedbackBuffer(CArchive& ar, const std::vector<BYTE>& vecData)
{
    // The length goes first as 32 bits, which is what loading expects; an empty attachment is just
    // a zero length.
    ar << static_cast<uint32_t>(vecData.size());
    if (!vecData.empty()) ar.Write(vecData.data(), static_cast<UINT>(vecData.size()));
}

void LoadFeedbackBuffer(CArchive& ar, std::vector<BYTE>& vecData)
{
    uint32_t nLength = 0;
    ar >> nLength;
    vecData.clear();
    while (vecData.size() < nLength) {
        const size_t nHave = vecData.size();
        // A length of 150000 is read as 65536, 65536 and 18928 bytes. The buffer grows by one
        // piece just before each read, so memory follows the data that really arrives.
        const UINT nPiece = static_cast<UINT>(std::min<size_t>(kFeedbackReadPiece, nLength - nHave));
        vecData.resize(nHave + nPiece);
        // A short read means the archive has ended. The pieces read so far are dropped as well, so
        // an attachment is either whole or empty.
        if (ar.Read(vecData.data() + nHave, nPiece) < nPiece) {
            ASSERT(!"CSurveyFeedback: the archive holds less than the attachment's length");
            vecData.clear();
            vecData.shrink_to_fit();
            return;
        }
    }
}

// Both lists as "%ld," per entry without the final ",".
void WriteConditionListXml(LPCTSTR pszName, const CList<LONG, LONG>& lst, CString& strOut)
{
    // The closing space separates this attribute from the next one: the entries 4 and 7 become
    // SurveyIds="4,7" and a space.
    strOut.AppendFormat(u"%s=\"%s\" ", pszName, CStaticTools::WriteStringSeparatorListLong(lst, u',', false).GetString());
}

}  // namespace

CSurveyFeedback::CSurveyFeedback()
{
    // Null tells a record without a time from one that has a date.
    m_odtTimeStampUTC.SetStatus(COleDateTime::null);
}

void CSurveyFeedback::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The attachments never travel in XML.
    DeclareXmlString(pAttributes, u"EmailAddress", m_strEmailAddress);
    DeclareXmlLong(pAttributes, u"FeedbackId", m_nFeedbackId);
    DeclareXmlLong(pAttributes, u"SurveyId", m_nSurveyId);
    DeclareXmlLong(pAttributes, u"Seed", m_nSeed);
    DeclareXmlGuid(pAttributes, u"GuidInterview", m_guidInterview);
    DeclareXmlDateTime(pAttributes, u"TimeStampUTC", m_odtTimeStampUTC);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
    DeclareXmlString(pAttributes, u"Comment", m_strComment);
    DeclareXmlString(pAttributes, u"WebIdentity", m_strWebIdentity);
    DeclareXmlLong(pAttributes, u"InterviewPosition", m_nInterviewPosition);
    DeclareXmlLong(pAttributes, u"SurveyRevisionID", m_nSurveyRevisionID);
}

void CSurveyFeedback::Serialize(CArchive& ar)
{
    try {
        if (ar.IsStoring()) {
            // This order is the archive format. A field added, moved or given another width here
            // needs the same change in the loading branch, or every later field is read from the
            // wrong bytes.
            ar << m_strEmailAddress << m_nSurveyId << m_nSeed << m_guidInterview.ToString() << m_odtTimeStampUTC << m_nType
               << m_strComment << m_strWebIdentity << m_nInterviewPosition << m_nSurveyRevisionID;
            StoreFeedbackBuffer(ar, m_vecInterviewData);
            StoreFeedbackBuffer(ar, m_vecScreenshotData);
            return;
        }
        // Emptied before the first read, so an archive error among the plain fields cannot leave
        // the attachments of an earlier record beside new values.
        m_vecInterviewData.clear();
        m_vecScreenshotData.clear();
        CString strGuid;
        ar >> m_strEmailAddress >> m_nSurveyId >> m_nSeed >> strGuid;
        // The GUID travels as text, so it is read into a string and converted here.
        m_guidInterview = CGuid(strGuid.GetString());
        ar >> m_odtTimeStampUTC >> m_nType >> m_strComment >> m_strWebIdentity >> m_nInterviewPosition >> m_nSurveyRevisionID;
        LoadFeedbackBuffer(ar, m_vecInterviewData);
        LoadFeedbackBuffer(ar, m_vecScreenshotData);
    } catch (const CArchiveException&) {
        // The exception ends here and the function returns nothing, so a caller gets no sign of a
        // failed load beyond the assertion.
        ASSERT(!"CSurveyFeedback::Serialize: archive error");
    }
}

// ---- Search conditions ---------------------------------------------------------------------------------

CFindSurveyFeedbackConditions::CFindSurveyFeedbackConditions()
{
    // Both bounds start as null, so a new search is not limited in time.
    m_odtMinimumTime.SetStatus(COleDateTime::null);
    m_odtMaximumTime.SetStatus(COleDateTime::null);
}

void CFindSurveyFeedbackConditions::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                     const XmlEntryMapPtr& pChildren) const
{
    using Self = CFindSurveyFeedbackConditions;
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    // The lists take no part in comparisons.
    DeclareXmlCustomAttribute(pAttributes, u"SurveyIds", static_cast<XmlAttributeWriter>(&Self::WriteSurveyIdsXml),
                              static_cast<XmlAttributeReader>(&Self::ReadSurveyIdsXml),
                              static_cast<XmlAttributeComparer>(&CXmlSerializable::CompareXmlAlwaysEqual));
    DeclareXmlCustomAttribute(pAttributes, u"FeedbackTypes", static_cast<XmlAttributeWriter>(&Self::WriteFeedbackTypesXml),
                              static_cast<XmlAttributeReader>(&Self::ReadFeedbackTypesXml),
                              static_cast<XmlAttributeComparer>(&CXmlSerializable::CompareXmlAlwaysEqual));
    DeclareXmlDateTime(pAttributes, u"MinimumTime", m_odtMinimumTime);
    DeclareXmlDateTime(pAttributes, u"MaximumTime", m_odtMaximumTime);
    DeclareXmlLong(pAttributes, u"MinimumSurveyRevisionID", m_nMinimumSurveyRevisionID);
    DeclareXmlLong(pAttributes, u"MaximumSurveyRevisionID", m_nMaximumSurveyRevisionID);
}

void CFindSurveyFeedbackConditions::WriteSurveyIdsXml(const CXmlAttributeSerializationEntry* /*pEntry*/,
                                                      CString& strOut) const
{
    // The name is written out again here and must match the one declared in DefineXmlEntries,
    // under which the reader is registered.
    WriteConditionListXml(u"SurveyIds", m_lstSurveyIds, strOut);
}

void CFindSurveyFeedbackConditions::ReadSurveyIdsXml(const CXmlAttributeSerializationEntry* /*pEntry*/,
                                                     const CString& strValue)
{
    CStaticTools::ReadStringSeparatorListLong(strValue, u',', m_lstSurveyIds);
}

void CFindSurveyFeedbackConditions::WriteFeedbackTypesXml(const CXmlAttributeSerializationEntry* /*pEntry*/,
                                                          CString& strOut) const
{
    // Type is an alias of LONG, which lets this list share the helper with the survey Ids.
    WriteConditionListXml(u"FeedbackTypes", m_lstFeedbackTypes, strOut);
}

void CFindSurveyFeedbackConditions::ReadFeedbackTypesXml(const CXmlAttributeSerializationEntry* /*pEntry*/,
                                                         const CString& strValue)
{
    CStaticTools::ReadStringSeparatorListLong(strValue, u',', m_lstFeedbackTypes);
}
