// The questionnaire's survey-file form (docs/formats.md, "Survey files"): CQuestionnaire::Read and
// SaveToQesFormat, declared with the questionnaire in tevcmn, which cannot see the database layer.
#include <map>

#include "db/dbconnection.h"
#include "db/surveydata/qesfile.h"
#include "tevcmn/questionnaire.h"

namespace {

// Error levels of Read and SaveToQesFormat: up to 8 the questionnaire is unusable, above only notices.
constexpr int kLevelNoFile = 1;
// SaveToQesFormat uses this level for all its failures, a file that cannot be opened included;
// Read reports that one as kLevelNoFile.
constexpr int kLevelDatabase = 2;
constexpr int kLevelNewerFile = 3;
// The one level at which Read returns false although the content was taken over, so a caller has
// to look at the level and not just at the result.
constexpr int kLevelStrayRows = 9;

// NULL gives 0 instead of an error. The value is narrowed to int, which is why positions, used as
// 64-bit keys, are read with GetInt directly.
int ReadInt(CDbStatement& st, int nCol)
{
    return st.IsNull(nCol) ? 0 : static_cast<int>(st.GetInt(nCol));
}

CString ReadText(CDbStatement& st, int nCol)
{
    return st.IsNull(nCol) ? CString() : st.GetText(nCol);
}

}  // namespace

// Fills a separate questionnaire from the file and hands its content to this one after the last
// query has succeeded, so a failure at levels 1 to 3 leaves the present content alone. The flags,
// the database type and the language are ignored. The result is true when there was neither an
// error nor a notice.
bool CQuestionnaire::Read(const CString& strConnect, bool bFlag1, bool bFlag2, bool bFlag3, bool bFlag4, bool bFlag5,
                          int nDatabaseType, LONG nLanguageId, bool bFlag6)
{
    (void)bFlag1, (void)bFlag2, (void)bFlag3, (void)bFlag4, (void)bFlag5, (void)nDatabaseType, (void)nLanguageId, (void)bFlag6;
    SetError(0, CString());
    std::unique_ptr<CDbConnection> pFile;
    try {
        // Opening has a try block of its own so that its failure gets a different level from an
        // error in the queries.
        pFile = qesfile::Open(strConnect, qesfile::EOpen::Read);
    } catch (const std::exception& e) {
        SetError(kLevelNoFile, qesfile::DescribeError(e));
        return false;
    }
    CQuestionnaire loaded;
    CString strNotice;
    try {
        auto pInfo = pFile->Prepare(u"SELECT FileVersion, QuestionnaireVersion, DefaultLanguage FROM QesInfo");
        pInfo->Execute();
        if (!pInfo->Fetch()) {
            SetError(kLevelDatabase, u"The survey file has no version row");
            return false;
        }
        const int nFileVersion = ReadInt(*pInfo, 0);
        int nMajor = 0, nMinor = 0;
        GetNewestFileVersion(nMajor, nMinor);
        // Older files are accepted and newer ones refused before any content is read: if the
        // newest known version were 5.12, a stored 512 would pass and 513 would fail.
        if (nFileVersion > nMajor * 100 + nMinor) {
            CString str;
            str.Format(u"The survey file has version %d, newer than this program reads (%d)", nFileVersion, nMajor * 100 + nMinor);
            SetError(kLevelNewerFile, str);
            return false;
        }
        // 512 / 100 gives major 5 and 512 % 100 gives minor 12. This undoes the packing in
        // SaveToQesFormat and holds as long as the minor number stays below 100.
        loaded.m_nFileVersionMajor = nFileVersion / 100;
        loaded.m_nFileVersionMinor = nFileVersion % 100;
        loaded.m_nVersion = ReadInt(*pInfo, 1);
        loaded.m_nDefaultLanguage = ReadInt(*pInfo, 2);

        // The position just sets the order and is not kept; saving numbers the revisions again
        // from 0.
        auto pRevisions = pFile->Prepare(u"SELECT RevisionDate FROM Revisions ORDER BY Position");
        pRevisions->Execute();
        while (pRevisions->Fetch()) loaded.m_arrRevisions.emplace_back(pRevisions->GetOleDateTime(0));

        auto pQuestions = pFile->Prepare(
            u"SELECT Position, QuestionCode, Shortcut, ElementType, QuestionType, Multiple, Indent, MaxResponses, "
            u"ResponseTable, Anonymity, ImportType, ImportText, ClosedImportType, StandardEntryCodes FROM Questions "
            u"ORDER BY Position");
        pQuestions->Execute();
        // Keyed by the stored position, which may have gaps. The map walks its keys in ascending
        // order, which gives the final order of the questions, and its entries stay at their
        // addresses, which the response pointers below depend on.
        std::map<int64_t, CQuestion> mapQuestions;
        while (pQuestions->Fetch()) {
            CQuestion q(ReadInt(*pQuestions, 1), ReadText(*pQuestions, 2), ReadInt(*pQuestions, 3), ReadInt(*pQuestions, 4));
            q.m_bMultiple = ReadInt(*pQuestions, 5) != 0;
            q.m_nIndent = static_cast<short>(ReadInt(*pQuestions, 6));
            q.m_nNbMaxReponse = ReadInt(*pQuestions, 7);
            q.m_nNroTableReponse = ReadInt(*pQuestions, 8);
            q.m_nAnonymity = ReadInt(*pQuestions, 9);
            q.m_nTypeImportation = ReadInt(*pQuestions, 10);
            q.m_strChaineImportation = ReadText(*pQuestions, 11);
            q.m_nClosedImportationType = ReadInt(*pQuestions, 12);
            q.m_bStandardEntryCodes = ReadInt(*pQuestions, 13) != 0;
            mapQuestions.emplace(pQuestions->GetInt(0), q);
        }

        auto pResponses = pFile->Prepare(
            u"SELECT QuestionPosition, Position, ResponseCode, EntryCode FROM Responses ORDER BY QuestionPosition, Position");
        pResponses->Execute();
        // Responses by question position and response position, for the captions.
        std::map<std::pair<int64_t, int64_t>, CModalite*> mapResponses;
        while (pResponses->Fetch()) {
            const auto it = mapQuestions.find(pResponses->GetInt(0));
            if (it == mapQuestions.end()) {
                // Each stray row, response or caption, overwrites the notice, so the last one
                // found is the one reported.
                strNotice.Format(u"A response names the question at position %lld, which does not exist",
                                 static_cast<long long>(pResponses->GetInt(0)));
                continue;
            }
            it->second.AddModalite(CModalite(ReadInt(*pResponses, 2), ReadText(*pResponses, 3), CString()));
            // The captions come from their own table further down, so the response has to start
            // with none.
            it->second.m_arrModalites.back().m_arrCaptions.clear();
        }
        // Pointers are taken once all responses are in place, since adding another could move the
        // elements of m_arrModalites. The key is the index in that array, not the stored Position;
        // the two agree when positions run from 0 without gaps, as SaveToQesFormat writes them.
        for (auto& [nPosition, q] : mapQuestions)
            for (size_t i = 0; i < q.m_arrModalites.size(); ++i)
                mapResponses[{nPosition, static_cast<int64_t>(i)}] = &q.m_arrModalites[i];

        auto pCaptions = pFile->Prepare(
            u"SELECT QuestionPosition, ResponsePosition, Language, Caption FROM Captions "
            u"ORDER BY QuestionPosition, ResponsePosition, Language");
        pCaptions->Execute();
        while (pCaptions->Fetch()) {
            const auto it = mapResponses.find({pCaptions->GetInt(0), pCaptions->GetInt(1)});
            const int nLanguage = ReadInt(*pCaptions, 2);
            // The language is the index into the response's captions, so a negative one is treated
            // as a stray row too.
            if (it == mapResponses.end() || nLanguage < 0) {
                strNotice.Format(u"A caption names the response %lld of the question at position %lld, which does not exist",
                                 static_cast<long long>(pCaptions->GetInt(1)), static_cast<long long>(pCaptions->GetInt(0)));
                continue;
            }
            it->second->SetCaption(nLanguage, ReadText(*pCaptions, 3));
        }
        // Questions are added last, complete with responses and captions, because the pointers
        // above lead to the entries of mapQuestions and not to those of loaded.
        for (auto& [nPosition, q] : mapQuestions) loaded.AddQuestion(q);
    } catch (const std::exception& e) {
        SetError(kLevelDatabase, qesfile::DescribeError(e));
        return false;
    }
    TakeContentOf(loaded);
    if (!strNotice.IsEmpty()) {
        // Rows that belong to nothing were left out; the questionnaire itself is whole.
        SetError(kLevelStrayRows, strNotice);
        return false;
    }
    return true;
}

// Replaces the whole content of a survey file in one transaction, numbering questions, responses
// and revisions by their array indexes. The file must exist and have its tables, as
// CDBStructureAdo::CreateDatabase makes them. The database type is ignored.
bool CQuestionnaire::SaveToQesFormat(const CString& strConnect, int nDatabaseType)
{
    (void)nDatabaseType;
    SetError(0, CString());
    try {
        // Declared before the statements, so when an exception leaves the block they are destroyed
        // first and the connection last, without a commit.
        std::unique_ptr<CDbConnection> pFile = qesfile::Open(strConnect, qesfile::EOpen::Write);
        pFile->BeginTrans();
        // Old rows have to go first: the new positions start at 0 again and would clash with the
        // old primary keys, and QesInfo, which has no key, would end up with two rows.
        for (const char16_t* pszTable : {u"QesInfo", u"Questions", u"Responses", u"Captions", u"Revisions"})
            pFile->Execute(CString(u"DELETE FROM ") + pszTable);
        auto pInfo = pFile->Prepare(u"INSERT INTO QesInfo (FileVersion, QuestionnaireVersion, DefaultLanguage) VALUES (?, ?, ?)");
        pInfo->BindInt(0, m_nFileVersionMajor * 100 + m_nFileVersionMinor);
        pInfo->BindInt(1, m_nVersion);
        pInfo->BindInt(2, m_nDefaultLanguage);
        pInfo->Execute();
        // The statements are prepared once and run for many rows; each run binds all its columns
        // again, so no value of the row before is carried over.
        auto pRevision = pFile->Prepare(u"INSERT INTO Revisions (Position, RevisionDate) VALUES (?, ?)");
        for (size_t i = 0; i < m_arrRevisions.size(); ++i) {
            pRevision->BindInt(0, static_cast<int64_t>(i));
            pRevision->BindDateTime(1, m_arrRevisions[i].m_odtDate);
            pRevision->Execute();
        }
        auto pQuestion = pFile->Prepare(
            u"INSERT INTO Questions (Position, QuestionCode, Shortcut, ElementType, QuestionType, Multiple, Indent, "
            u"MaxResponses, ResponseTable, Anonymity, ImportType, ImportText, ClosedImportType, StandardEntryCodes) "
            u"VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        auto pResponse = pFile->Prepare(
            u"INSERT INTO Responses (QuestionPosition, Position, ResponseCode, EntryCode) VALUES (?, ?, ?, ?)");
        auto pCaption = pFile->Prepare(
            u"INSERT INTO Captions (QuestionPosition, ResponsePosition, Language, Caption) VALUES (?, ?, ?, ?)");
        for (size_t i = 0; i < m_arrQuestions.size(); ++i) {
            const CQuestion& q = *m_arrQuestions[i];
            const auto nPosition = static_cast<int64_t>(i);
            pQuestion->BindInt(0, nPosition);
            pQuestion->BindInt(1, q.m_lCode);
            pQuestion->BindText(2, q.m_strShortcut.view());
            pQuestion->BindInt(3, q.m_nTypeElement);
            pQuestion->BindInt(4, q.m_nTypeQuestion);
            pQuestion->BindInt(5, q.m_bMultiple ? 1 : 0);
            pQuestion->BindInt(6, q.m_nIndent);
            pQuestion->BindInt(7, q.m_nNbMaxReponse);
            pQuestion->BindInt(8, q.m_nNroTableReponse);
            pQuestion->BindInt(9, q.m_nAnonymity);
            pQuestion->BindInt(10, q.m_nTypeImportation);
            pQuestion->BindText(11, q.m_strChaineImportation.view());
            pQuestion->BindInt(12, q.m_nClosedImportationType);
            pQuestion->BindInt(13, q.m_bStandardEntryCodes ? 1 : 0);
            pQuestion->Execute();
            for (size_t r = 0; r < q.m_arrModalites.size(); ++r) {
                const CModalite& response = q.m_arrModalites[r];
                pResponse->BindInt(0, nPosition);
                pResponse->BindInt(1, static_cast<int64_t>(r));
                pResponse->BindInt(2, response.m_nCode);
                pResponse->BindText(3, response.m_strEntryCode.view());
                pResponse->Execute();
                // The index is the language, so empty captions are written too and Read puts each
                // text back at the same index.
                for (size_t l = 0; l < response.m_arrCaptions.size(); ++l) {
                    pCaption->BindInt(0, nPosition);
                    pCaption->BindInt(1, static_cast<int64_t>(r));
                    pCaption->BindInt(2, static_cast<int64_t>(l));
                    pCaption->BindText(3, response.m_arrCaptions[l].view());
                    pCaption->Execute();
                }
            }
        }
        pFile->CommitTrans();
        return true;
    } catch (const std::exception& e) {
        SetError(kLevelDatabase, qesfile::DescribeError(e));
        return false;
    }
}
