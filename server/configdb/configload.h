// The read loop with its default record, shared by the kinds whose table keeps an Id-0 row: the kind's
// registry is emptied, every undeleted row with an Id above 0 becomes a registered object, and the Id-0 row
// (inserted deleted when missing, then filled by saving a new object into it) becomes the kind's default
// object, which never enters the registry.
#pragma once

#include <memory>

#include "server/configdb/qeldbodbc.h"

// fnCopy(object, rs) is the kind's row copier; fnChildren(object) reads the child rows of a registered
// object (not of the default); fnSaveDefault(object) saves the default object with the allow-Id-0 flag.
// Any error ends the load with false, reported under the operation's name; the registry then holds the
// objects read so far.
template <class T, class TQry, class FCopy, class FChildren, class FSaveDefault>
bool LoadObjectTable(CQelDbODBC& db, const char16_t* pszOperation, const char16_t* pszTable, const char16_t* pszIdColumn,
                     FCopy fnCopy, FChildren fnChildren, FSaveDefault fnSaveDefault)
{
    const CString strOperation = QelDbOperationName(pszOperation);
    if (!db.CheckConnection()) return false;
    try {
        T::EraseAll();
        TQry rs(&db.GetDatabase());
        rs.m_strFilter.Format(u"[Deleted]=0 And [%s]>0", pszIdColumn);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pObject = std::make_shared<T>();
            fnCopy(*pObject, rs);
            fnChildren(*pObject);
            T::Add(pObject, true);
        }
        rs.Close();

        rs.m_strFilter.Format(u"[%s]=0", pszIdColumn);
        rs.Open();
        auto pDefault = std::make_shared<T>();
        if (rs.IsEOF()) {
            rs.Close();
            db.InsertDefaultRecordRow(CString(pszTable), CString(pszIdColumn), strOperation);
            pDefault->SetId(0);
            fnSaveDefault(*pDefault);
        } else {
            fnCopy(*pDefault, rs);
            rs.Close();
        }
        pDefault->Lock();
        T::SetDefaultObject(pDefault);
        return true;
    } catch (...) {
        db.ReportCaughtError(strOperation);
        return false;
    }
}

// The read loop of a kind without child rows.
inline constexpr auto kNoChildRows = [](const auto&) {};
