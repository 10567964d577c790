// The screens of the run and the data that lives for the whole run.
#ifndef SURVEY_SCREENS_RUN_CONTEXT_H_
#define SURVEY_SCREENS_RUN_CONTEXT_H_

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

// Created when the run starts and handed to every handler. What it carries
// from one screen to another, and which screens set and read each field, is
// told beside the screen flow table in src/app/driver.cc.
struct RunContext {
  // A run reads and writes its files only through `files`, which outlives
  // it: the system's file system in the program, an in-memory one in tests.
  // Snapshots take the time from `time`, the system's clock unless a test
  // sets one.
  explicit RunContext(FileSystem& files, Clock& time = systemClock())
      : fileSystem(&files), clock(&time) {}

  SurveyCatalog catalog;  // Every field empty at the start.
  int selectedSlot = 1;   // Set by EditSurvey before Warning reads it.
  // True when the last load read SURVEY.DAT. While it is false nothing may
  // be written on the strength of the slots: see refuseUnreadCatalog.
  bool catalogRead = false;
  // What SURVEY.DAT held when this run last read or wrote it.
  KnownContent catalogFile;
  // What SURVEY.DAT held right after the last load wrote it back: the slots
  // as that load read them, before the survey list completed them. A
  // snapshot takes a slot's record from it (catalogRecord), so that the
  // record an edit typed over is still known.
  std::string loadedCatalogFile;
  // Where every file of the run is read and written.
  FileSystem* fileSystem;
  // The time a snapshot records.
  Clock* clock;
};

}  // namespace survey

#endif  // SURVEY_SCREENS_RUN_CONTEXT_H_
