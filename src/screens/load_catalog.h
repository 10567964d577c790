// The LoadCatalog screen: the catalogue file made sure of, read and saved.
#ifndef SURVEY_SCREENS_LOAD_CATALOG_H_
#define SURVEY_SCREENS_LOAD_CATALOG_H_

#include "console/console.h"
#include "screens/run_context.h"

namespace survey {

// Handler of LoadCatalog: clears the screen, makes sure SURVEY.DAT exists,
// reads it and saves the catalogue. A failure is shown, ENTER awaited, and
// the file left as it was; `context.catalogRead` tells whether the file was
// read. Returns SurveyList, or Exit when input ends.
ScreenState runLoadCatalog(Console& console, RunContext& context);

// The line shown when a screen that would write files follows a load that
// could not read SURVEY.DAT.
inline constexpr std::string_view kCatalogNotRead =
    "Nothing is saved or deleted: SURVEY.DAT could not be read.";

// Refuses a screen that would write files because the last load could not
// read SURVEY.DAT: shows kCatalogNotRead and waits for ENTER, touching no
// file. Returns MainMenu, from which the next load tries again, or Exit
// when the input ends.
ScreenState refuseUnreadCatalog(Console& console);

// How saveSlotChange ended.
enum class SlotSave {
  kSaved,    // SURVEY.DAT held what this run knew, and was replaced.
  kReread,   // It had been changed elsewhere; the change went on top.
  kFailed,   // It could not be written and stays as it was.
  kRefused,  // It had been changed and cannot be read: nothing saved.
};

// Saves the catalogue after the operator changed slot `slot` (an edit, or
// a deletion), without losing what another program wrote meanwhile.
//
// SURVEY.DAT is replaced only if it still holds what this run last read or
// wrote (`context.catalogFile`), looked at once more right before the new
// file takes its place. If it holds anything else, it is read into the
// catalogue as a load reads it (slots beyond its last record keep what they
// held; nothing is completed), the description and both paths of slot
// `slot` are put back on top, and the save is tried again. The other slots
// keep what the other program wrote; in slot `slot` the operator wins.
//
// `message` is set to what the operator must be told, or emptied when the
// save went as usual: the line saying that the file was changed elsewhere
// and the survey saved into the new version, or why it failed or was
// refused. On kFailed and kRefused the change stays in memory only; after
// kRefused `context.catalogRead` is false, as after a failed load.
SlotSave saveSlotChange(RunContext& context, int slot, std::string& message);

}  // namespace survey

#endif  // SURVEY_SCREENS_LOAD_CATALOG_H_
