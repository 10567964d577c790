// The LoadCatalog screen: the catalogue file made sure of, read and saved.
#ifndef SURVEY_CATALOG_LOAD_CATALOG_H_
#define SURVEY_CATALOG_LOAD_CATALOG_H_

#include "app/run_context.h"
#include "console/console.h"

namespace survey {

// Handler of LoadCatalog: clears the screen, makes sure SURVEY.DAT exists,
// reads it and saves the catalogue. A failure is shown, ENTER awaited, and
// the file left as it was. Returns SurveyList, or Exit when input ends.
ScreenState runLoadCatalog(Console& console, RunContext& context);

}  // namespace survey

#endif  // SURVEY_CATALOG_LOAD_CATALOG_H_
