/*
 * Builds one UPDATE that writes the empty category into the NULL rows of the chosen column and
 * runs it under the database object's error guard, with quoting that follows the connection
 * string's database kind.
 */
#include "server/lists/listcounts.h"

#include "db/connectstring.h"
#include "db/dialect.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/listsql.h"

bool listcounts::FillMissingCategories(CContactListDB& db, bool bSkill)
{
    const CString strCaller(u"CContactListDB::CalculateCategories_NoInterview");
    return db.RunGuarded(strCaller, [&] {
        CString strFile;
        const CDbDialect& dialect =
            CDbDialect::Get(IsSQLiteConnectString(db.GetConnectionString(), strFile) ? DbDialectKind::SQLite : DbDialectKind::PgSql);
        const CListSql sql(dialect, db.GetListTableName(), db.GetEmailTableName());
        const CString strColumn = sql(bSkill ? CString(u"{TevSkillCategory}") : CString(u"{TevQuotaCategory}"));
        CBoundStatement st;
        st.m_strText = u"UPDATE " + sql.List() + u" SET " + strColumn + u"=? WHERE " + strColumn + u" IS NULL";
        // A bound value of zero bytes differs from NULL, so rows filled once no longer match IS
        // NULL on a later run.
        CContactCategory empty;
        empty.SetBytes(nullptr, 0);
        st.AddCategory(empty);
        CADOConnection connection(db.GetConnection(strCaller));
        st.Prepare().Execute(connection);
        return true;
    });
}
