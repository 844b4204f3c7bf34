/*
 * Compares a survey's skill requirements and converts them to and from XML and a compact text.
 * Both formats carry the two codes and the entries of the skill map, but they treat the map's keys
 * differently: XML drops them and files entries by skill on reading, while the full text keeps
 * them. Because equality includes the keys, a requirement may differ from its own copy after a
 * round trip through XML. The array functions at the end join and split the texts of single
 * requirements.
 */
#include "model/tasks/surveyskillminimum.h"

#include "infra/xml/xmlnode.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"

bool CSurveySkillMinimum::IsEqual(const CSurveySkillMinimum& other) const
{
    return this == &other || (m_nCodeQuestion == other.m_nCodeQuestion && m_nCodeResponse == other.m_nCodeResponse &&
                              m_mapSkillMinimums == other.m_mapSkillMinimums);
}

bool CSurveySkillMinimum::SkillMinimum::IsEqual(const CXmlSerializable* pOther) const
{
    // The cast gives null for a null pointer or an object of another class, and both then count as
    // unequal.
    const auto* p = dynamic_cast<const SkillMinimum*>(pOther);
    return p && *this == *p;
}

void CSurveySkillMinimum::SkillMinimum::DefineXmlEntries(const XmlEntryMapPtr& pAttributes,
                                                         const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"SkillId", m_nSkillId);
    DeclareXmlLong(pAttributes, u"MinimumValue", m_nMinimumValue);
}

bool CSurveySkillMinimum::IsEqual(const CXmlSerializable* pOther) const
{
    const auto* p = dynamic_cast<const CSurveySkillMinimum*>(pOther);
    return p && IsEqual(*p);
}

void CSurveySkillMinimum::DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const
{
    CXmlSerializable::DefineXmlEntries(pAttributes, pChildren);
    DeclareXmlLong(pAttributes, u"CodeQuestion", m_nCodeQuestion);
    DeclareXmlLong(pAttributes, u"CodeResponse", m_nCodeResponse);
    // The map is no plain value, so a writer and a reader method are registered to convert it
    // entry by entry.
    DeclareXmlChild(pChildren, u"SkillMinimums", static_cast<XmlChildWriter>(&CSurveySkillMinimum::WriteSkillMinimumsXml),
                    static_cast<XmlChildReader>(&CSurveySkillMinimum::ReadSkillMinimumsXml), nullptr, XML_CHILD_WRAP);
}

void CSurveySkillMinimum::WriteSkillMinimumsXml(const XmlChildArgs& args) const
{
    if (!args.pList)
        return;
    for (const auto& entry : m_mapSkillMinimums)
        args.pList->push_back(&entry.second);
}

void CSurveySkillMinimum::ReadSkillMinimumsXml(const _tagXMLNode* pNode, UINT_PTR /*nContext*/)
{
    m_mapSkillMinimums.clear();
    if (!pNode)
        return;
    for (const _tagXMLNode* pChild : pNode->m_arrChildren) {
        // Text and other nodes between the elements carry no skill and are passed over.
        if (pChild->m_nType != XML_NODE_ELEMENT)
            continue;
        SkillMinimum skill;
        skill.LoadFromXml(pChild);
        m_mapSkillMinimums[skill.m_nSkillId] = skill;
    }
}

// An entry with key 12, skill 7 and minimum 3 becomes ;12:7:3 in full and ;7 in short. The short
// form loses key and minimum: read back, the skill gets minimum 1 and a negative key.
CString CSurveySkillMinimum::ToText(const CSurveySkillMinimum& requirement, bool bShort)
{
    CString strText;
    strText.Format(u"%ld;%ld", requirement.m_nCodeQuestion, requirement.m_nCodeResponse);
    for (const auto& [nKey, skill] : requirement.m_mapSkillMinimums) {
        if (bShort)
            strText.AppendFormat(u";%ld", skill.m_nSkillId);
        else
            strText.AppendFormat(u";%ld:%ld:%d", nKey, skill.m_nSkillId, skill.m_nMinimumValue);
    }
    return strText;
}

void CSurveySkillMinimum::FromText(CSurveySkillMinimum& requirement, const CString& strText)
{
    CStringArray arrPieces;
    CStaticTools::ReadStringSeparatorString(strText, u';', arrPieces);
    // The codes are assigned only after this test, so a text such as 3;5 leaves them as they were
    // too.
    if (arrPieces.GetSize() <= 2) {
        ASSERT(arrPieces.GetSize() == 2 || !"skill minimum text without its two codes");
        return;
    }
    requirement.m_nCodeQuestion = CStaticTools::ToLong(arrPieces[0]);
    requirement.m_nCodeResponse = CStaticTools::ToLong(arrPieces[1]);
    requirement.m_mapSkillMinimums.clear();
    LONG nRunningKey = -1;
    // The running key moves on with every piece, even one that brings its own key. 3;5;12:7:3;8
    // files skill 7 under 12 and skill 8 under -2, not -1.
    for (INT_PTR i = 2; i < arrPieces.GetSize(); ++i, --nRunningKey) {
        CLongArray arrNumbers;
        CStaticTools::ReadStringSeparatorArrayLong(arrPieces[i], u':', arrNumbers);
        SkillMinimum skill;
        LONG nKey = nRunningKey;
        if (arrNumbers.GetSize() == 1) {
            skill.m_nSkillId = arrNumbers[0];
            skill.m_nMinimumValue = 1;
        } else if (arrNumbers.GetSize() == 3) {
            nKey = arrNumbers[0];
            skill.m_nSkillId = arrNumbers[1];
            skill.m_nMinimumValue = arrNumbers[2];
        }
        else
            ASSERT(!"skill minimum piece of neither one nor three numbers");
        // A malformed piece still leaves an entry, with skill 0 and minimum 0.
        requirement.m_mapSkillMinimums[nKey] = skill;
    }
}

CString SkillMinimumsToText(const CSurveySkillMinimumArray& arrRequirements, bool bShort)
{
    CString strText;
    for (const CSurveySkillMinimum& requirement : arrRequirements) {
        if (!strText.IsEmpty()) strText += u"|";
        strText += CSurveySkillMinimum::ToText(requirement, bShort);
    }
    return strText;
}

bool SkillMinimumsFromText(CSurveySkillMinimumArray& arrRequirements, const CString& strText)
{
    arrRequirements.clear();
    CStringArray arrPieces;
    CStaticTools::ReadStringSeparatorString(strText, u'|', arrPieces);
    for (INT_PTR i = 0; i < arrPieces.GetSize(); ++i) {
        CSurveySkillMinimum requirement;
        CSurveySkillMinimum::FromText(requirement, arrPieces[i]);
        // FromText leaves the fresh requirement empty for a text with codes alone, so this test
        // drops it.
        if (!requirement.GetSkillMinimums().empty()) arrRequirements.push_back(requirement);
    }
    return true;
}
