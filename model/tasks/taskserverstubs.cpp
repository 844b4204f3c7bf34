// The task package operations, which wait for the package threads: they start nothing.
#include "model/tasks/task.h"

// ---- CTask ----

void CTask::CreatePackage(int /*nRequester*/, const CString& /*strOptions*/) const {}

void CTask::OnPackageCreated(bool /*bSuccess*/, const COleDateTime* /*pWhen*/, const CString& /*strPathOrError*/) const {}

void CTask::ImportPackage(int /*nRequester*/, const CString& /*strPath*/, const CString& /*strOptions*/) {}
