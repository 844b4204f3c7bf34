// The XML element of one contact field value.
#include <gtest/gtest.h>

#include "model/contacts/contactxml.h"
#include "xmltestutil.h"

// Writes a contact field value as one XML element, compared as exact text so that attribute order
// and the escaping of & < and > are fixed, then loads that text into a second object and compares
// each member.
TEST(ContactFieldSerializer, WritesAndReadsTheFieldElement)
{
    CContactBase::CFieldSerializer field;
    field.m_strName = u"Name & co";
    field.m_nType = 3;
    field.m_strRoles = u"2;4";
    field.m_strValue = u"<value>";
    const CString strXml = CXmlSerializable::ObjectToXml(&field);
    EXPECT_EQ("<Field Name=\"Name &amp; co\" Roles=\"2;4\" Type=\"3\" Value=\"&lt;value&gt;\" />", xmltest::U8(strXml));

    CContactBase::CFieldSerializer back;
    back.LoadFromXml(xmltest::Parse(strXml).get());
    EXPECT_EQ(field.m_strName, back.m_strName);
    EXPECT_EQ(3, back.m_nType);
    EXPECT_EQ(field.m_strRoles, back.m_strRoles);
    EXPECT_EQ(field.m_strValue, back.m_strValue);
}
