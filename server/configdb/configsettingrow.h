// A setting's row, shared by the per-user settings ([AgentSettings]) and the general settings
// ([GeneralSettings]): the setting's Id and name, and its value in the column of its value type (the type
// always comes from the catalogue, never from the row). A setting that is deleted or holds its default has
// no row.
#pragma once

#include "model/settings/settingbase.h"
#include "platform/debug.h"

// Sets the setting's value from the row's value columns; false for a setting whose Id the catalogue does
// not know (value type 0), which is left out. Setting a value clears the is-default mark.
template <class TQry>
bool ReadSettingRow(CSettingBase& setting, const TQry& rs)
{
    switch (setting.GetType()) {
    case SETTING_TYPE_UNKNOWN: return false;
    case SETTING_TYPE_BOOL: setting.SetBoolValue(rs.m_Value != 0); break;
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_CHOICE: setting.SetLongValue(rs.m_Value); break;
    case SETTING_TYPE_STRING: setting.SetStringValue(rs.m_StringValue); break;
    case SETTING_TYPE_LONG_STRING:
        setting.SetStringValue(rs.m_StringValue);
        setting.SetLongValue(rs.m_Value);
        break;
    case SETTING_TYPE_DATETIME:
    case SETTING_TYPE_UTC_TIME_OF_DAY:
    case SETTING_TYPE_TIME_OF_DAY: setting.SetDateTimeValue(rs.m_DateTimeValue); break;
    default: ASSERT(!"setting row of an unexpected value type"); break;  // keeps its default
    }
    return true;
}

// Opens the setting's row (the binding's filter is set) and deletes it, or adds or edits it with the Id,
// the first 50 characters of the name, the value in the columns of its type and whatever fnKeys writes.
template <class TQry, class FKeys>
void SaveSettingRow(TQry& rs, const CSettingBase& setting, FKeys fnKeys)
{
    rs.Open();
    if (setting.IsDeleted() || setting.IsDefaultValue()) {
        if (!rs.IsEOF()) rs.Delete();
        rs.Close();
        return;
    }
    if (rs.IsEOF())
        rs.AddNew();
    else
        rs.Edit();
    rs.m_ID = setting.GetId();
    rs.m_Description = setting.GetName().Left(50);
    fnKeys(rs);
    switch (setting.GetType()) {
    case SETTING_TYPE_BOOL: rs.m_Value = setting.GetBoolValue() ? 1 : 0; break;
    case SETTING_TYPE_LONG:
    case SETTING_TYPE_CHOICE: rs.m_Value = setting.GetLongValue(); break;
    case SETTING_TYPE_STRING: rs.m_StringValue = setting.GetStringValue(); break;
    case SETTING_TYPE_LONG_STRING:
        rs.m_StringValue = setting.GetStringValue();
        rs.m_Value = setting.GetLongValue();
        break;
    case SETTING_TYPE_DATETIME:
    case SETTING_TYPE_UTC_TIME_OF_DAY:
    case SETTING_TYPE_TIME_OF_DAY: rs.m_DateTimeValue = setting.GetDateTimeValue(); break;
    default: ASSERT(!"setting of an unexpected value type"); break;
    }
    rs.Update();
    rs.Close();
}
