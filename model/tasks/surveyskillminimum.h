// CSurveySkillMinimum: for contacts whose response to the question CodeQuestion is CodeResponse, the
// lowest value of each listed skill an agent must have. A survey holds an ordered array of them. The
// map key is the requirement row's Id when loaded from the database, the skill Id after reading XML, and
// a generated negative number after reading the text form (an entry that has no row yet).
#pragma once

#include <map>
#include <vector>

#include "model/xml/xmlserializable.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CSurveySkillMinimum : public CXmlSerializable {
public:
    // Element "SkillMinimum".
    class SkillMinimum : public CXmlSerializable {
    public:
        SkillMinimum() = default;
        SkillMinimum(LONG nSkillId, LONG nMinimumValue) : m_nSkillId(nSkillId), m_nMinimumValue(nMinimumValue) {}
        SkillMinimum(const SkillMinimum& other) = default;
        SkillMinimum& operator=(const SkillMinimum& other) = default;
        ~SkillMinimum() override = default;

        bool operator==(const SkillMinimum& other) const
        {
            return m_nSkillId == other.m_nSkillId && m_nMinimumValue == other.m_nMinimumValue;
        }
        bool IsEqual(const CXmlSerializable* pOther) const override;
        void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
        CString GetXmlClassName() const override { return u"SkillMinimum"; }

        LONG m_nSkillId = 0;
        LONG m_nMinimumValue = 0;
    };
    using CSkillMinimumMap = std::map<LONG, SkillMinimum>;

    CSurveySkillMinimum() = default;
    CSurveySkillMinimum(LONG nCodeQuestion, LONG nCodeResponse) : m_nCodeQuestion(nCodeQuestion), m_nCodeResponse(nCodeResponse) {}
    CSurveySkillMinimum(const CSurveySkillMinimum& other) = default;
    CSurveySkillMinimum& operator=(const CSurveySkillMinimum& other) = default;
    ~CSurveySkillMinimum() override = default;

    // Codes and the whole map, keys included.
    bool IsEqual(const CSurveySkillMinimum& other) const;
    bool IsEqual(const CXmlSerializable* pOther) const override;
    // Element "SurveySkillMinimum": the codes, and "SkillMinimums" with one "SkillMinimum" per entry (the
    // key is not written; reading files each entry under its skill, a later one replacing an earlier).
    void DefineXmlEntries(const XmlEntryMapPtr& pAttributes, const XmlEntryMapPtr& pChildren) const override;
    CString GetXmlClassName() const override { return u"SurveySkillMinimum"; }

    LONG GetCodeQuestion() const { return m_nCodeQuestion; }
    LONG GetCodeResponse() const { return m_nCodeResponse; }
    const CSkillMinimumMap& GetSkillMinimums() const { return m_mapSkillMinimums; }
    CSkillMinimumMap& GetSkillMinimums() { return m_mapSkillMinimums; }

    // "q;r" and per entry ";key:skill:minimum" (full) or ";skill" (short), in key order.
    static CString ToText(const CSurveySkillMinimum& requirement, bool bShort);
    // Pieces after the two codes: "key:skill:minimum", or a bare skill Id (minimum 1) under a running key
    // from -1 down; a text of two pieces changes nothing, and one of fewer is a fault that changes nothing.
    static void FromText(CSurveySkillMinimum& requirement, const CString& strText);

private:
    void WriteSkillMinimumsXml(const XmlChildArgs& args) const;
    void ReadSkillMinimumsXml(const _tagXMLNode* pNode, UINT_PTR nContext);

    LONG m_nCodeQuestion = 0;
    LONG m_nCodeResponse = 0;
    CSkillMinimumMap m_mapSkillMinimums;
};

using CSurveySkillMinimumArray = std::vector<CSurveySkillMinimum>;

// The requirements' texts joined by "|"; empty for no requirement.
CString SkillMinimumsToText(const CSurveySkillMinimumArray& arrRequirements, bool bShort);
// Replaces the array; a piece without skills is left out. Always true.
bool SkillMinimumsFromText(CSurveySkillMinimumArray& arrRequirements, const CString& strText);
