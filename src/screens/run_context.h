// The screens of the run and the data that lives for the whole run.
#ifndef SURVEY_SCREENS_RUN_CONTEXT_H_
#define SURVEY_SCREENS_RUN_CONTEXT_H_

#include <array>
#include <cstddef>

#include "catalog/survey_catalog.h"
#include "files/clock.h"
#include "files/file_system.h"

namespace survey {

// One value for each screen of the flow. Each handler returns the next; the
// states each may return are the table of the screen flow in
// src/app/driver.cc.
enum class ScreenState {
  MainMenu,
  LoadCatalog,
  SurveyList,
  EditSurvey,
  Warning,
  QuestionEntry,
  DeleteSurvey,
  Exit,
};

// Created when the run starts and handed to every handler: what passes
// from one screen to another besides the next state. Each field says which
// screens set it and which read it.
struct RunContext {
  // A run reads and writes its files only through `files`, which outlives
  // it: the system's file system in the program, an in-memory one in tests.
  // Snapshots take the time from `time`, the system's clock unless a test
  // sets one.
  explicit RunContext(FileSystem& files, Clock& time = systemClock())
      : fileSystem(&files), clock(&time) {}

  // All its fields empty at the start. Read and saved by LoadCatalog;
  // shown by SurveyList and DeleteSurvey; one slot changed in memory by
  // EditSurvey and saved by Warning; a slot cleared and saved by
  // DeleteSurvey. A save that finds SURVEY.DAT changed elsewhere reads it
  // again (saveSlotChange).
  SurveyCatalog catalog;
  // The slot EditSurvey edited: Warning saves that slot, and QuestionEntry
  // writes the question and user files of its base name. Nothing else sets
  // it; it is 1 until EditSurvey runs, and Warning is reached only through
  // EditSurvey.
  int selectedSlot = 1;
  // Set by LoadCatalog: whether the last load read SURVEY.DAT. While it is
  // false nothing may be written on the strength of the slots: Warning and
  // DeleteSurvey write nothing (refuseUnreadCatalog, which leads to
  // MainMenu). A save that finds the file changed and unreadable clears it.
  bool catalogRead = false;
  // What SURVEY.DAT held when this run last read or wrote it: set by
  // LoadCatalog and by every save, and compared by the next save with the
  // file (saveSlotChange).
  KnownContent catalogFile;
  // The records as the last load read them, before the survey list
  // completed them, each slot's three stored fields (no base name). Set by
  // LoadCatalog alone, whenever it read the file, whether or not its
  // write-back succeeded (keepLoadedRecords); DeleteSurvey and
  // QuestionEntry take the slot's record for their snapshots from it, so
  // that the record an edit typed over is still known.
  std::array<SurveySlot, kSlotCount> loadedRecords;
  // Copies the stored fields of every slot of `catalog` into
  // loadedRecords.
  void keepLoadedRecords() {
    for (int n = 1; n <= kSlotCount; ++n) {
      const SurveySlot& slot = catalog.slot(n);
      loadedRecords[static_cast<std::size_t>(n - 1)] = {
          slot.description, slot.monoPath, slot.colorPath, {}};
    }
  }
  // The record of slot `slot` (1 to 10) as the last load read it.
  const SurveySlot& loadedRecord(int slot) const {
    return loadedRecords[static_cast<std::size_t>(slot - 1)];
  }

  // Where every file of the run is read and written.
  FileSystem* fileSystem;
  // The time a snapshot records.
  Clock* clock;
};

}  // namespace survey

#endif  // SURVEY_SCREENS_RUN_CONTEXT_H_
