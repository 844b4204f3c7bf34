// The common part of every persistent object's text form (its property list): Id, name, description and
// the deleted flag. A kind adds its own fields after them.
#pragma once

#include "model/core/qelobject.h"
#include "tevcmn/propertylist.h"

void AddObjectProperties(CPropertyList& list, const CQelObject& object);
// "Id", "Name" and "Desc" only, for kinds whose own keys come before their deleted flag.
void AddObjectHeadProperties(CPropertyList& list, const CQelObject& object);
// Reads them back; a key that is absent leaves its field as it was.
void ReadObjectHeadProperties(const CPropertyList& list, CQelObject& object);
// Reads the common keys back; a key that is absent leaves its field as it was.
void ReadObjectProperties(const CPropertyList& list, CQelObject& object);
// The text form of a kind that has no fields of its own.
CString ObjectPropertyListText(const CQelObject& object);
