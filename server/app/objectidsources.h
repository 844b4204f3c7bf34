// The id query of every kind that code may reach by its object-type code alone.
#pragma once

// Makes each listed kind's registry (or filtered view) its code's id query; once, before the
// configuration loads. RemoveObjectIdSources takes them back (for tests that start the application).
void InstallObjectIdSources();
void RemoveObjectIdSources();
