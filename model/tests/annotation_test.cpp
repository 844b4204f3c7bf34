// Call annotations: their three forms and the names of anonymized recording files.
#include "model/agents/annotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/archive.h"
#include "platform/memfile.h"
#include "tevcmn/propertylist.h"

namespace {

// The numbers all differ from each other and from the defaults, so a field that is dropped or
// swapped with another shows up in a comparison. The times are quarter and half days, which a
// double holds exactly. Tests below repeat some of these values as literals, so change both
// together.
CAnnotation FullAnnotation()
{
    CAnnotation a;
    a.SetId(41);
    a.SetName(u"speechspeed");
    a.SetDescription(u"from the workflow");
    a.SetCallId(7001);
    a.SetSource(CAnnotation::SOURCE_AUTO);
    a.SetType(CAnnotation::TYPE_SPEECH_METRIC);
    a.SetCreatedBy(3);
    a.SetModifiedBy(4);
    a.SetChannelId(2);
    a.SetStartTime(COleDateTime(46000.25));
    a.SetEndTime(COleDateTime(46000.5));
    a.SetSpeechJobId(11);
    a.SetJobInstanceId(12);
    a.SetKeywordGroupId(13);
    a.SetProcessed(true);
    a.SetOccurenceType(6);
    a.SetExcludedByWorkflow(true);
    a.SetConversationId(14);
    a.SetValue(2.75);
    a.SetAnonymizedBy(5);
    return a;
}

// Takes a non-const annotation because SerializeArchive serves both directions; the mode of the
// archive decides whether it writes or reads.
std::vector<BYTE> Store(CAnnotation& a, int nVersion)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    a.SerializeArchive(ar, nVersion);
    return file.GetData();
}

void Load(const std::vector<BYTE>& arrBytes, CAnnotation& a)
{
    CMemFile file(arrBytes.data(), static_cast<UINT>(arrBytes.size()));
    CArchive ar(&file, CArchive::load);
    // The version passed here does not select the layout: bytes stored as version 1 are also
    // loaded with 0 and come back complete, so the version is taken from the bytes.
    a.SerializeArchive(ar, 0);
}

}  // namespace

TEST(Annotation, DefaultsAndEquality)
{
    const CAnnotation a;
    EXPECT_EQ(1000, a.GetObjectType());
    EXPECT_EQ(-1, a.GetId());
    EXPECT_EQ(-1, a.GetCallId());
    EXPECT_EQ(0, a.GetSource());
    EXPECT_EQ(0, a.GetType());
    // For these ids -1 means none, whereas the anonymizer below starts at 0.
    for (LONG n : {a.GetCreatedBy(), a.GetModifiedBy(), a.GetChannelId(), a.GetSpeechJobId(), a.GetJobInstanceId(),
                   a.GetKeywordGroupId(), a.GetConversationId()})
        EXPECT_EQ(-1, n);
    EXPECT_FALSE(a.IsProcessed());
    EXPECT_FALSE(a.IsExcludedByWorkflow());
    EXPECT_EQ(0.0, a.GetValue());
    EXPECT_EQ(0, a.GetAnonymizedBy());
    EXPECT_EQ(COleDateTime(0.0), a.GetStartTime());
    EXPECT_EQ(COleDateTime::valid, a.GetEndTime().GetStatus());

    const CAnnotation full = FullAnnotation();
    CAnnotation copy(full);
    EXPECT_TRUE(copy.IsEqual(&full));
    // The modification date does not take part in the comparison.
    copy.SetDateModified(COleDateTime(1.0));
    EXPECT_TRUE(copy.IsEqual(&full));
    copy.SetAnonymizedBy(1);
    EXPECT_FALSE(copy.IsEqual(&full));
    // Restores the changed field first, so that the NaN is the only thing left that can make the
    // two differ.
    copy = full;
    copy.SetValue(std::nan(""));
    CAnnotation nan(copy);
    // NaN compares unequal even to itself, so an annotation holding it is not equal to its own
    // copy.
    EXPECT_FALSE(nan.IsEqual(&copy));
}

TEST(Annotation, XmlAndPropertyListUseTheirOwnNames)
{
    const CAnnotation full = FullAnnotation();
    const CString strXml = CXmlSerializable::ObjectToXml(&full);
    // The leading blank ties each match to the start of an attribute name; without it Type could
    // also be found at the end of OccurenceType.
    for (const char16_t* psz : {u"<Annotation ", u" CreatedBy=\"3\"", u" ModifiedBy=\"4\"", u" ChannelId=\"2\"",
                                u" SpeechJobId=\"11\"", u" JobInstanceId=\"12\"", u" KeywordGroupId=\"13\"",
                                u" Processed=\"true\"", u" ExcludedByWorkflow=\"true\"", u" OccurenceType=\"6\"",
                                u" Source=\"1\"", u" Type=\"8\"", u" CallId=\"7001\"", u" ConversationId=\"14\""})
        EXPECT_GE(strXml.Find(psz), 0) << CString(psz).ToUtf8();
    // The XML form leaves this field out, while the property list below has it. An annotation that
    // went through XML alone would lose it.
    EXPECT_LT(strXml.Find(u"AnonymizedBy"), 0);

    CPropertyList list;
    list.SetString(full.ToPropertyList());
    CStringArray arrNames, arrValues;
    list.GetNamesAndValues(arrNames, arrValues);
    // Both lists are sorted, so the order of the keys is free, but a key added, renamed or lost
    // fails the comparison. The names differ from the XML ones in places, such as Creator for
    // CreatedBy and Chan for ChannelId.
    std::vector<CString> vecNames(arrNames.begin(), arrNames.end());
    std::sort(vecNames.begin(), vecNames.end());
    std::vector<CString> vecExpected{u"AnonymizedBy", u"CallId", u"Chan", u"ConversationId", u"Creator",
                                     u"Deleted", u"Description", u"EndTime", u"ExcludedByWorkflow", u"Id",
                                     u"IsProcessed", u"Job", u"JobInstance", u"KeywordGroup", u"Modifier",
                                     u"Name", u"OccurenceType", u"Source", u"StartTime", u"Type", u"Value"};
    std::sort(vecExpected.begin(), vecExpected.end());
    EXPECT_EQ(vecExpected, vecNames);

    CAnnotation read;
    read.FromPropertyList(full.ToPropertyList());
    EXPECT_TRUE(read.IsEqual(&full));

    // Absent keys keep what the annotation had.
    CAnnotation kept = full;
    kept.FromPropertyList(CPropertyList().GetString());
    EXPECT_TRUE(kept.IsEqual(&full));
    CPropertyList partial;
    // With Type as the only key, the type goes from 8 to 5 and the source keeps its value.
    partial.SetProperty(u"Type", static_cast<int32_t>(5));
    kept.FromPropertyList(partial.GetString());
    EXPECT_EQ(CAnnotation::SOURCE_AUTO, kept.GetSource());
    EXPECT_EQ(5, kept.GetType());
}

TEST(Annotation, ArchiveVersions)
{
    CAnnotation full = FullAnnotation();
    CAnnotation read;
    Load(Store(full, 1), read);
    EXPECT_TRUE(read.IsEqual(&full));

    // Version 0 carries neither the names nor the creator and flags.
    CAnnotation partial;
    // Name and creator get values that differ from those of the stored annotation, so finding them
    // unchanged after loading proves that version 0 did not touch them.
    partial.SetName(u"kept");
    partial.SetCreatedBy(99);
    const std::vector<BYTE> arrV0 = Store(full, 0);
    // The sum is 72 bytes: 4-byte integers, two times of 12 bytes each (an 8-byte date and a
    // 4-byte status) and the 8-byte value. Another size means the layout has moved and data
    // already stored as version 0 would be misread.
    EXPECT_EQ(4u + 4 + 4 + 4 + 4 + 12 + 12 + 4 * 4 + 8 + 4, arrV0.size());
    Load(arrV0, partial);
    EXPECT_EQ(CString(u"kept"), partial.GetName());
    EXPECT_EQ(99, partial.GetCreatedBy());
    EXPECT_EQ(41, partial.GetId());
    EXPECT_EQ(2.75, partial.GetValue());
    EXPECT_EQ(5, partial.GetAnonymizedBy());
    EXPECT_EQ(full.GetEndTime(), partial.GetEndTime());
}

TEST(Annotation, AnonymizedRecordingNames)
{
    EXPECT_EQ(CString(), CAnnotation::BuildSourceSuffix({}));
    // The parts follow the numeric order of the sources and not the order given: 2 and 0 become
    // Man (0), then Script (2).
    EXPECT_EQ(CString(u"-Man-Script"), CAnnotation::BuildSourceSuffix({2, 0}));
    EXPECT_EQ(CString(u"-Auto-Edit"), CAnnotation::BuildSourceSuffix({3, 1}));
    EXPECT_EQ(CString(u"Script"), CAnnotation::GetSourceName(2));
    // 3 is the last source with a name; a number beyond it gives an empty text.
    EXPECT_EQ(CString(), CAnnotation::GetSourceName(4));

    struct SCase {
        const char16_t* pszPath;
        const char16_t* pszName;
        const char16_t* pszMask;
        const char16_t* pszExpression;
    };
    // The suffix goes in front of the extension, and both patterns drop the extension. In the
    // third path the only dot belongs to a directory, so the file has no extension and the suffix
    // is added at the end. The closing plus sign of the expression admits several suffixes in a
    // row, as BuildSourceSuffix produces them.
    const SCase cases[] = {
        {u"C:\\rec\\call1.wav", u"C:\\rec\\call1-Auto.wav", u"C:\\rec\\call1-*",
         u"C:\\\\rec\\\\call1((-Man)|(-Auto)|(-Script)|(-Edit))+"},
        {u"C:\\rec\\a(1).wav", u"C:\\rec\\a(1)-Auto.wav", u"C:\\rec\\a(1)-*",
         u"C:\\\\rec\\\\a.(1.)((-Man)|(-Auto)|(-Script)|(-Edit))+"},
        {u"/var/rec.d/all_7", u"/var/rec.d/all_7-Auto", u"/var/rec.d/all_7-*",
         u"/var/rec.d/all_7((-Man)|(-Auto)|(-Script)|(-Edit))+"},
        {u"call.wav", u"call-Auto.wav", u"call-*", u"call((-Man)|(-Auto)|(-Script)|(-Edit))+"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CString(c.pszName), CAnnotation::BuildAnonymizedFileName(c.pszPath, u"-Auto"));
        // The flag selects the form: false gives a wildcard mask, true a regular expression that
        // accepts only the four source names after the base name.
        EXPECT_EQ(CString(c.pszMask), CAnnotation::BuildAnonymizedFilePattern(c.pszPath, false));
        EXPECT_EQ(CString(c.pszExpression), CAnnotation::BuildAnonymizedFilePattern(c.pszPath, true));
    }
}
