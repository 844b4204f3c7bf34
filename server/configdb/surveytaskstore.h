// The configuration database's side of what the survey states keep there.
#pragma once

#include "server/surveys/surveytaskstore.h"

namespace configdb {

// Lives as long as the process; opens a connection through the application's configuration-database
// source for each call.
ISurveyTaskStore& GetSurveyTaskStore();

}  // namespace configdb
