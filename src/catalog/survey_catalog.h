// The ten-slot survey catalogue and its file, SURVEY.DAT.
#ifndef SURVEY_CATALOG_SURVEY_CATALOG_H_
#define SURVEY_CATALOG_SURVEY_CATALOG_H_

#include <array>
#include <string>
#include <string_view>

#include "console/text_file.h"

namespace survey {

class Console;
struct RunContext;
enum class ScreenState;

// The catalogue file, in the current directory.
inline constexpr std::string_view kCatalogFileName = "SURVEY.DAT";

// Number of slots in the catalogue, addressed 1 to kSlotCount.
inline constexpr int kSlotCount = 10;

// One survey of the catalogue. Every field is held byte for byte.
struct SurveySlot {
  std::string description;  // "None" for a slot without a description.
  std::string monoPath;     // Path and name of the MONO bulletin.
  std::string colorPath;    // Path and name of the COLOR bulletin.
  std::string baseName;     // "SURVEY" and the two-digit number; not stored.

  bool operator==(const SurveySlot&) const = default;
};

// The ten slots, addressed by slot number 1 to 10.
class SurveyCatalog {
 public:
  // Returns the slot with number `slot`, which must be from 1 to 10.
  SurveySlot& slot(int slot) { return slots_.at(slot - 1); }
  const SurveySlot& slot(int slot) const { return slots_.at(slot - 1); }

  bool operator==(const SurveyCatalog&) const = default;

 private:
  std::array<SurveySlot, kSlotCount> slots_;
};

// Rewrites SURVEY.DAT from slots 1 to 10, one line a slot: the description
// and a comma, a zone advance, the MONO path and a comma, a zone advance,
// the COLOR path, CR LF. The old file is replaced only once the new one is
// complete. On failure the old file stays as it was, `error` tells why, and
// false is returned. When `written` is given, it is set on success to the
// bytes the file now holds.
bool saveCatalog(const SurveyCatalog& catalog, std::string& error,
                 KnownContent* written = nullptr);

// Reads the records of SURVEY.DAT into `catalog`, three items a record, into
// slots 1 to 10; slots beyond the last record keep what they held. Records
// after the tenth are not read, and reading ends where only blanks and line
// ends are left. On failure `catalog` is left as it was, `error` tells why,
// and false is returned. When `read` is given, it is set on success to the
// bytes read from the file.
bool readCatalog(SurveyCatalog& catalog, std::string& error,
                 KnownContent* read = nullptr);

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

}  // namespace survey

#endif  // SURVEY_CATALOG_SURVEY_CATALOG_H_
