// Speech keyword groups in the configuration database: the groups, the Ids of the groups a composite group
// takes in, and the keyword variants of a leaf group.
#include <memory>
#include <vector>

#include "db/dialect.h"
#include "model/jobs/speechkeywordgroup.h"
#include "server/configdb/configchildrows.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryspeechkeywordgroup.h"
#include "server/configdb/qryspeechkeywordvariant.h"

namespace {

const CObjectColumns<CQrySpeechKeywordGroup> kGroupColumns = {
    u"SpeechKeywordGroupID", &CQrySpeechKeywordGroup::m_SpeechKeywordGroupID, &CQrySpeechKeywordGroup::m_Deleted,
    &CQrySpeechKeywordGroup::m_CreationTime, &CQrySpeechKeywordGroup::m_LastModificationTime};

}  // namespace

bool CQelDbODBC::GetSpeechKeywordGroupList()
{
    const CString strOperation = QelDbOperationName(u"GetSpeechKeywordGroupList");
    if (!CheckConnection()) return false;
    try {
        CSpeechKeywordGroup::EraseAll();
        CQrySpeechKeywordGroup rs(&m_database);
        rs.m_strFilter = CString(u"[Deleted]=0 And [SpeechKeywordGroupID]>0");
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pGroup = std::make_shared<CSpeechKeywordGroup>();
            try {
                UpdateSpeechKeywordGroupFromQry(*pGroup, rs);
            } catch (const CDBException& e) {
                if (IsLoadError(e)) throw;
                ReportRowLeftOut(strOperation, u"SpeechKeywordGroup", rs.m_SpeechKeywordGroupID, e.m_strError);
                continue;
            }
            CSpeechKeywordGroup::Add(pGroup, true);
        }
        rs.Close();

        rs.m_strFilter = CString(u"[SpeechKeywordGroupID]=0");
        rs.Open();
        auto pDefault = std::make_shared<CSpeechKeywordGroup>();
        if (rs.IsEOF()) {
            rs.Close();
            InsertDefaultRecordRow(CString(u"SpeechKeywordGroup"), CString(u"SpeechKeywordGroupID"), strOperation);
            pDefault->SetId(0);
            SaveSpeechKeywordGroup(*pDefault, true);
        } else {
            try {
                UpdateSpeechKeywordGroupFromQry(*pDefault, rs);
            } catch (const CDBException& e) {
                if (IsLoadError(e)) throw;
                // An unreadable default row is neither replaced nor written over: the default stays as it was.
                ReportRowLeftOut(strOperation, u"SpeechKeywordGroup", 0, e.m_strError);
                return true;
            }
            rs.Close();
        }
        pDefault->Lock();
        CSpeechKeywordGroup::SetDefaultObject(pDefault);
        return true;
    } catch (...) {
        ReportCaughtError(strOperation);
        return false;
    }
}

void CQelDbODBC::UpdateSpeechKeywordGroupFromQry(CSpeechKeywordGroup& group, CQrySpeechKeywordGroup& rs)
{
    ReadObjectRecord(rs, group, kGroupColumns);
    std::vector<LONG> vecChildIds;
    GetSpeechKeywordGroupChildren(group.GetId(), vecChildIds);
    for (LONG nChildId : vecChildIds) group.AddKeywordGroupId(nChildId);
    std::vector<CSpeechKeywordVariant> vecVariants;
    GetSpeechKeywordVariants(group.GetId(), vecVariants);
    for (const CSpeechKeywordVariant& variant : vecVariants) group.AddKeywordVariant(variant);
}

bool CQelDbODBC::SaveSpeechKeywordGroup(CSpeechKeywordGroup& group, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        // The group's row, its child Ids and its variants are kept together or not at all.
        RunInTransaction(m_database, [&] {
            CQrySpeechKeywordGroup rs(&m_database);
            SaveObjectRecord(rs, group, kGroupColumns, RecordSaveRule(bAllowIdZero), [&](CQrySpeechKeywordGroup& row) {
                row.m_Name = group.GetName();
                row.m_Description = group.GetDescription();
            });
            if (!SaveSpeechKeywordGroupChildren(group.GetId(), group.GetKeywordGroupIds()) ||
                !SaveSpeechKeywordVariants(group.GetId(), group.GetKeywordVariants()))
                throw CReportedFailure{};
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSpeechKeywordGroup"));
        return false;
    }
}

void CQelDbODBC::GetSpeechKeywordGroupChildren(LONG nGroupId, std::vector<LONG>& groupIds)
{
    CString strSql;
    strSql.Format(u"SELECT [ChildSpeechKeywordGroupID] FROM [SpeechKeywordGroupChildren] WHERE [SpeechKeywordGroupID]=%ld", nGroupId);
    CRecordset rs(&m_database);
    rs.Open(CRecordset::forwardOnly, strSql.GetString(), CRecordset::readOnly);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        CDbValue value;
        rs.GetFieldValue(0, value);
        groupIds.push_back(static_cast<LONG>(value.AsInt64()));
    }
    rs.Close();
}

bool CQelDbODBC::SaveSpeechKeywordGroupChildren(LONG nGroupId, const std::vector<LONG>& groupIds)
{
    if (!CheckConnection()) return false;
    try {
        const CDbDialect& dialect = m_database.GetConnection().GetDialect();
        CString strSql;
        strSql.Format(u"DELETE FROM [SpeechKeywordGroupChildren] WHERE [SpeechKeywordGroupID]=%ld", nGroupId);
        m_database.ExecuteSQL(dialect.TranslateFragment(strSql));
        // The key holds a child once per group.
        for (LONG nChildId : FirstOccurrences(groupIds)) {
            strSql.Format(u"INSERT INTO [SpeechKeywordGroupChildren]([SpeechKeywordGroupID],[ChildSpeechKeywordGroupID]) VALUES (%ld,%ld)",
                          nGroupId, nChildId);
            m_database.ExecuteSQL(dialect.TranslateFragment(strSql));
        }
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveSpeechKeywordGroupChildren"));
        return false;
    }
}

void CQelDbODBC::GetSpeechKeywordVariants(LONG nGroupId, std::vector<CSpeechKeywordVariant>& variants)
{
    variants.clear();
    CQrySpeechKeywordVariant rs(&m_database);
    rs.m_strFilter.Format(u"[SpeechKeywordGroupID] = %ld", nGroupId);
    rs.Open();
    for (; !rs.IsEOF(); rs.MoveNext()) variants.emplace_back(rs.m_LanguageID, rs.m_Phoneme, rs.m_ThresholdShift);
    rs.Close();
}

bool CQelDbODBC::SaveSpeechKeywordVariants(LONG nGroupId, const std::vector<CSpeechKeywordVariant>& variants)
{
    CString strDelete;
    strDelete.Format(u"DELETE FROM [SpeechKeywordVariant] WHERE [SpeechKeywordGroupID]=%ld", nGroupId);
    CString strFilter;
    strFilter.Format(u"[SpeechKeywordGroupID] = %ld", nGroupId);
    return SaveChildRows<CQrySpeechKeywordVariant>(*this, u"SaveSpeechKeywordVariants", strDelete, strFilter, variants,
                                                   [&](CQrySpeechKeywordVariant& rs, const CSpeechKeywordVariant& variant) {
                                                       rs.m_SpeechKeywordGroupID = nGroupId;
                                                       rs.m_LanguageID = variant.GetLanguageId();
                                                       rs.m_Phoneme = variant.GetPhoneme();
                                                       rs.m_ThresholdShift = static_cast<float>(variant.GetConfidenceThreshold());
                                                   });
}
