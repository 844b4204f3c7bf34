/*
 * Copies, compares and serializes an annotation's fields, and derives the file names of anonymized
 * recordings. Copying, comparison, XML, the property list and the archive each list the fields
 * separately, so a new field has to be considered in each of them. One table drives the property
 * list in both directions, while the two halves of the archive code must be kept in step by hand.
 * The static naming helpers need no annotation object: they split a path and place source suffixes
 * behind the file's name, taking the suffix texts from one array.
 */
#include "model/agents/annotation.h"

#include <algorithm>

#include "model/core/objecttype.h"
#include "model/core/propertyfields.h"
#include "platform/archive.h"
#include "platform/debug.h"

namespace {

// Indexed by the AnnotationSource values 0 to 3, so the order must follow that enum. The texts
// become part of file names, so after changing one the pattern no longer matches copies named with
// the old text.
constexpr const char16_t* s_sourceNames[] = {u"Man", u"Auto", u"Script", u"Edit"};
// Must equal the length of the array above: it bounds the lookup in GetSourceName and the loop in
// BuildSourceSuffix.
constexpr int kSourceCount = 4;

// Joining the three parts in order gives back the path as it came in, since separator and dot stay
// with their part.
struct SSplitPath {
    CString strDirectory;  // with its closing separator; empty without one
    CString strName;
    CString strExtension;  // with its dot
};

// Recording paths come from this server (slashes) and from the telephony server (backslashes).
SSplitPath SplitPath(const CString& strPath)
{
    SSplitPath parts;
    // ReverseFind gives -1 when nothing is found, so the larger result is the last separator of
    // either style. With neither present, -1 + 1 makes Left take nothing and Mid take the whole
    // path.
    const int nSeparator = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    parts.strDirectory = strPath.Left(nSeparator + 1);
    CString strFile = strPath.Mid(nSeparator + 1);
    // Searching only the file part keeps a dot in a directory from counting: "a.b/rec" has no
    // extension, while "a.b/rec.x.wav" gives "a.b/", "rec.x" and ".wav".
    const int nDot = strFile.ReverseFind(u'.');
    if (nDot < 0) {
        parts.strName = strFile;
    } else {
        parts.strName = strFile.Left(nDot);
        parts.strExtension = strFile.Mid(nDot);
    }
    return parts;
}

}  // namespace

CAnnotation::CAnnotation() : CQelObject(static_cast<SHORT>(EObjectType::Annotation)) {}

CAnnotation::CAnnotation(const CAnnotation& other) : CQelObject(other)
{
    CopyOwnFields(other);
}

CAnnotation& CAnnotation::operator=(const CAnnotation& other)
{
    if (this != &other) {
        CQelObject::CopyValues(other);
        CopyOwnFields(other);
    }
    return *this;
}

// Shared by the copy constructor and the assignment, after the root's part is copied. A field left
// out here would keep its default in a new copy and its old value in an assigned one.
void CAnnotation::CopyOwnFields(const CAnnotation& other)
{
    m_nCallId = other.m_nCallId;
    m_nSource = other.m_nSource;
    m_nType = other.m_nType;
    m_nCreatedBy = other.m_nCreatedBy;
    m_nModifiedBy = other.m_nModifiedBy;
    m_nChannelId = other.m_nChannelId;
    m_odtStartTime = other.m_odtStartTime;
    m_odtEndTime = other.m_odtEndTime;
    m_nSpeechJobId = other.m_nSpeechJobId;
    m_nJobInstanceId = other.m_nJobInstanceId;
    m_nKeywordGroupId = other.m_nKeywordGroupId;
    m_bProcessed = other.m_bProcessed;
    m_nOccurenceType = other.m_nOccurenceType;
    m_bExcludedByWorkflow = other.m_bExcludedByWorkflow;
    m_nConversationId = other.m_nConversationId;
    m_dValue = other.m_dValue;
    m_nAnonymizedBy = other.m_nAnonymizedBy;
}

bool CAnnotation::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null both for a null argument and for an object of another class, so either
    // compares unequal.
    const CAnnotation* p = dynamic_cast<const CAnnotation*>(pOther);
    if (p == nullptr)
        return false;
    if (p == this)
        return true;
    return CQelObject::IsEqualTo(*p) && m_nCallId == p->m_nCallId && m_nSource == p->m_nSource &&
           m_nType == p->m_nType && m_nCreatedBy == p->m_nCreatedBy && m_nModifiedBy == p->m_nModifiedBy &&
           m_nChannelId == p->m_nChannelId && m_odtStartTime == p->m_odtStartTime && m_odtEndTime == p->m_odtEndTime &&
           m_nSpeechJobId == p->m_nSpeechJobId && m_nJobInstanceId == p->m_nJobInstanceId &&
           m_nKeywordGroupId == p->m_nKeywordGroupId && m_bProcessed == p->m_bProcessed &&
           m_nOccurenceType == p->m_nOccurenceType && m_bExcludedByWorkflow == p->m_bExcludedByWorkflow &&
           m_nConversationId == p->m_nConversationId && m_dValue == p->m_dValue &&
           m_nAnonymizedBy == p->m_nAnonymizedBy;
}

// Some names differ from the property-list keys of the same field: CreatedBy here is Creator
// there, and ChannelId is Chan.
void CAnnotation::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CQelObject::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"CallId", m_nCallId);
    DeclareXmlInt(pAttributes, u"Source", m_nSource);
    DeclareXmlLong(pAttributes, u"Type", m_nType);
    DeclareXmlLong(pAttributes, u"CreatedBy", m_nCreatedBy);
    DeclareXmlLong(pAttributes, u"ModifiedBy", m_nModifiedBy);
    DeclareXmlLong(pAttributes, u"ChannelId", m_nChannelId);
    DeclareXmlDateTime(pAttributes, u"StartTime", m_odtStartTime);
    DeclareXmlDateTime(pAttributes, u"EndTime", m_odtEndTime);
    DeclareXmlLong(pAttributes, u"SpeechJobId", m_nSpeechJobId);
    DeclareXmlLong(pAttributes, u"JobInstanceId", m_nJobInstanceId);
    DeclareXmlLong(pAttributes, u"KeywordGroupId", m_nKeywordGroupId);
    DeclareXmlBool(pAttributes, u"Processed", m_bProcessed);
    DeclareXmlLong(pAttributes, u"OccurenceType", m_nOccurenceType);
    DeclareXmlBool(pAttributes, u"ExcludedByWorkflow", m_bExcludedByWorkflow);
    DeclareXmlLong(pAttributes, u"ConversationId", m_nConversationId);
    DeclareXmlDouble(pAttributes, u"Value", m_dValue);
}

using propertyfields::Field;

// Writing and reading share this table, so both use the same keys. The root's id, name,
// description and deleted flag have to be listed too, because this form takes its fields from here
// alone.
const propertyfields::SField CAnnotation::s_arrPropertyFields[] = {
    Field<CAnnotation, &CAnnotation::m_nId>(u"Id"),
    Field<CAnnotation, &CAnnotation::m_strName>(u"Name"),
    Field<CAnnotation, &CAnnotation::m_strDescription>(u"Description"),
    Field<CAnnotation, &CAnnotation::m_bDeleted>(u"Deleted"),
    Field<CAnnotation, &CAnnotation::m_nCallId>(u"CallId"),
    Field<CAnnotation, &CAnnotation::m_nSource>(u"Source"),
    Field<CAnnotation, &CAnnotation::m_nType>(u"Type"),
    Field<CAnnotation, &CAnnotation::m_nCreatedBy>(u"Creator"),
    Field<CAnnotation, &CAnnotation::m_nModifiedBy>(u"Modifier"),
    Field<CAnnotation, &CAnnotation::m_nChannelId>(u"Chan"),
    Field<CAnnotation, &CAnnotation::m_odtStartTime>(u"StartTime"),
    Field<CAnnotation, &CAnnotation::m_odtEndTime>(u"EndTime"),
    Field<CAnnotation, &CAnnotation::m_nSpeechJobId>(u"Job"),
    Field<CAnnotation, &CAnnotation::m_nJobInstanceId>(u"JobInstance"),
    Field<CAnnotation, &CAnnotation::m_nKeywordGroupId>(u"KeywordGroup"),
    Field<CAnnotation, &CAnnotation::m_bProcessed>(u"IsProcessed"),
    Field<CAnnotation, &CAnnotation::m_nOccurenceType>(u"OccurenceType"),
    Field<CAnnotation, &CAnnotation::m_bExcludedByWorkflow>(u"ExcludedByWorkflow"),
    Field<CAnnotation, &CAnnotation::m_nConversationId>(u"ConversationId"),
    Field<CAnnotation, &CAnnotation::m_dValue>(u"Value"),
    Field<CAnnotation, &CAnnotation::m_nAnonymizedBy>(u"AnonymizedBy"),
};

CString CAnnotation::ToPropertyList() const
{
    return propertyfields::Text(*this, s_arrPropertyFields);
}

void CAnnotation::FromPropertyList(const CString& strText)
{
    propertyfields::FromText(strText, *this, s_arrPropertyFields);
}

void CAnnotation::SerializeArchive(CArchive& ar, int nVersion)
{
    if (ar.IsStoring()) {
        // The version leads the record so that the reader can tell which form follows. The casts
        // fix each integer at 32 bits, whatever the width of LONG or int.
        ar << static_cast<int32_t>(nVersion) << static_cast<int32_t>(m_nId) << static_cast<int32_t>(m_nCallId)
           << static_cast<int32_t>(m_nSource) << static_cast<int32_t>(m_nType) << m_odtStartTime << m_odtEndTime
           << static_cast<int32_t>(m_nSpeechJobId) << static_cast<int32_t>(m_nJobInstanceId)
           << static_cast<int32_t>(m_nKeywordGroupId) << static_cast<int32_t>(m_nConversationId) << m_dValue
           << static_cast<int32_t>(m_nAnonymizedBy);
        // The reader makes the same test for exactly 1, so a record stored with any other number
        // has the short form on both sides.
        if (nVersion == 1) {
            ar << m_strName << m_strDescription << static_cast<BYTE>(m_bDeleted ? 1 : 0)
               << static_cast<int32_t>(m_nCreatedBy) << static_cast<int32_t>(m_nModifiedBy)
               << static_cast<int32_t>(m_nChannelId) << static_cast<BYTE>(m_bProcessed ? 1 : 0)
               << static_cast<int32_t>(m_nOccurenceType) << static_cast<BYTE>(m_bExcludedByWorkflow ? 1 : 0);
        }
        return;
    }
    int32_t n = 0;
    BYTE by = 0;
    // The stream holds 32-bit integers and one-byte flags, so values pass through a temporary of
    // that width before they reach the field.
    auto readLong = [&](LONG& nField) {
        ar >> n;
        nField = n;
    };
    auto readInt = [&](int& nField) {
        ar >> n;
        nField = n;
    };
    auto readBool = [&](bool& bField) {
        ar >> by;
        bField = by != 0;
    };
    // When loading, the version found in the stream decides and nVersion is ignored. The reads
    // must repeat the order and widths of the writes above, since the stream carries no field
    // names to realign on.
    int nReadVersion = 0;
    readInt(nReadVersion);
    readLong(m_nId);
    readLong(m_nCallId);
    readInt(m_nSource);
    readLong(m_nType);
    ar >> m_odtStartTime >> m_odtEndTime;
    readLong(m_nSpeechJobId);
    readLong(m_nJobInstanceId);
    readLong(m_nKeywordGroupId);
    readLong(m_nConversationId);
    ar >> m_dValue;
    readInt(m_nAnonymizedBy);
    // The short form ends here; the names, creator, modifier, channel and flags keep what the
    // object held before.
    if (nReadVersion != 1)
        return;
    ar >> m_strName >> m_strDescription;
    readBool(m_bDeleted);
    readLong(m_nCreatedBy);
    readLong(m_nModifiedBy);
    readLong(m_nChannelId);
    readBool(m_bProcessed);
    readLong(m_nOccurenceType);
    readBool(m_bExcludedByWorkflow);
}

CString CAnnotation::GetSourceName(int nSource)
{
    // An unknown source gives an empty string: 3 yields "Edit", while -1 and 4 yield nothing.
    return nSource >= 0 && nSource < kSourceCount ? CString(s_sourceNames[nSource]) : CString();
}

// The set is taken by value because the loop consumes it: erase both tests for a source and
// removes it.
CString CAnnotation::BuildSourceSuffix(std::set<int> setSources)
{
    CString strSuffix;
    for (int nSource = 0; nSource < kSourceCount; ++nSource) {
        if (setSources.erase(nSource) != 0)
            strSuffix.AppendFormat(u"-%s", s_sourceNames[nSource]);
    }
    // Whatever remains lies outside 0 to 3 and has added nothing to the suffix.
    ASSERT(setSources.empty());
    return strSuffix;
}

// The suffix goes before the extension: "rec/call.wav" with "-Man" becomes "rec/call-Man.wav".
CString CAnnotation::BuildAnonymizedFileName(const CString& strPath, const CString& strSuffix)
{
    const SSplitPath parts = SplitPath(strPath);
    CString strResult = parts.strDirectory;
    strResult.AppendFormat(u"%s%s%s", parts.strName.GetString(), strSuffix.GetString(), parts.strExtension.GetString());
    return strResult;
}

CString CAnnotation::BuildAnonymizedFilePattern(const CString& strPath, bool bRegularExpression)
{
    SSplitPath parts = SplitPath(strPath);
    if (!bRegularExpression)
        return parts.strDirectory + parts.strName + u"-*";
    // The dot before a parenthesis matches it and keeps the expression's groups balanced.
    parts.strName.Replace(u"(", u".(");
    // With both replacements "call(1)" becomes "call.(1.)": the dots match the parentheses
    // themselves, and the bare pair forms a group around the 1.
    parts.strName.Replace(u")", u".)");
    // A single backslash would act as an escape in the expression. The name needs no such step, as
    // the split leaves no backslash in it.
    parts.strDirectory.Replace(u"\\", u"\\\\");
    CString strAlternatives;
    for (const char16_t* pszName : s_sourceNames)
        strAlternatives.AppendFormat(u"(-%s)|", pszName);
    // The loop ends with a bar, which would otherwise leave an empty alternative.
    strAlternatives.TrimRight(u'|');
    // The plus demands at least one suffix, and the extension is left out as in the mask.
    // "d/call.wav" gives "d/call((-Man)|(-Auto)|(-Script)|(-Edit))+".
    return parts.strDirectory + parts.strName + u"(" + strAlternatives + u")+";
}
