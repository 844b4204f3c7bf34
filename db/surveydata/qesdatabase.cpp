// The empty survey file: its tables, and the version it is marked with (docs/formats.md, "Survey files").
#include "db/dbconnection.h"
#include "db/surveydata/dbstructure.h"
#include "db/surveydata/qesfile.h"

namespace {

// Responses and captions point at their question by position, with no foreign key, so a row can
// name a question that does not exist; CQuestionnaire::Read has to sort such rows out itself.
constexpr const char16_t* kSurveyFileSchema =
    u"CREATE TABLE QesInfo (FileVersion INTEGER NOT NULL, QuestionnaireVersion INTEGER NOT NULL, "
    u"DefaultLanguage INTEGER NOT NULL);"
    u"CREATE TABLE Questions (Position INTEGER NOT NULL PRIMARY KEY, QuestionCode INTEGER NOT NULL, "
    u"Shortcut TEXT NOT NULL, ElementType INTEGER NOT NULL, QuestionType INTEGER NOT NULL, "
    u"Multiple INTEGER NOT NULL, Indent INTEGER NOT NULL, MaxResponses INTEGER NOT NULL, "
    u"ResponseTable INTEGER NOT NULL, Anonymity INTEGER NOT NULL, ImportType INTEGER NOT NULL, "
    u"ImportText TEXT NOT NULL, ClosedImportType INTEGER NOT NULL, StandardEntryCodes INTEGER NOT NULL);"
    u"CREATE TABLE Responses (QuestionPosition INTEGER NOT NULL, Position INTEGER NOT NULL, "
    u"ResponseCode INTEGER NOT NULL, EntryCode TEXT NOT NULL, PRIMARY KEY (QuestionPosition, Position));"
    u"CREATE TABLE Captions (QuestionPosition INTEGER NOT NULL, ResponsePosition INTEGER NOT NULL, "
    u"Language INTEGER NOT NULL, Caption TEXT NOT NULL, PRIMARY KEY (QuestionPosition, ResponsePosition, Language));"
    u"CREATE TABLE Revisions (Position INTEGER NOT NULL PRIMARY KEY, RevisionDate REAL)";

}  // namespace

bool CDBStructureAdo::CreateDatabase(const CString& strConnect, LONG nVersion)
{
    // A file held from an earlier call is let go first, so after a failure the object holds none.
    Close();
    try {
        std::shared_ptr<CDbConnection> pFile = qesfile::Open(strConnect, qesfile::EOpen::Create);
        // Tables and version row are committed together, because CQuestionnaire::Read rejects a
        // file that has no QesInfo row.
        pFile->BeginTrans();
        pFile->ExecuteScript(kSurveyFileSchema);
        auto pInsert = pFile->Prepare(u"INSERT INTO QesInfo (FileVersion, QuestionnaireVersion, DefaultLanguage) VALUES (?, 0, 0)");
        // Read takes this number apart as major * 100 + minor, so 512 stands for version 5.12.
        pInsert->BindInt(0, nVersion);
        pInsert->Execute();
        pFile->CommitTrans();
        // The member takes the connection after the commit, so it does not hold a file whose
        // tables are unfinished.
        m_pSurveyFile = std::move(pFile);
        return true;
    } catch (const std::exception& e) {
        SetLastError(qesfile::DescribeError(e));
        return false;
    }
}

void CDBStructureAdo::Close()
{
    m_pSurveyFile.reset();
}
