#include "commands/edit_command.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/protected_files.h"
#include "catalog/slot_names.h"
#include "catalog/snapshot.h"
#include "catalog/survey_catalog.h"
#include "files/failure_line.h"
#include "questions/question_file.h"
#include "questions/question_file_reader.h"
#include "questions/survey_form.h"
#include "text/letter_case.h"

namespace survey {
namespace {

// How often the question file is read again when another writer (the
// door, counting a vote) changes it between the reading and the
// replacement.
constexpr int kInstallTries = 3;

// Standard error shows a stored text's control bytes as it decides
// (CommandOutput::writeError): the line holds them as stored.
void errorLine(CommandContext& context, std::string_view line) {
  context.output.writeError(std::string(line) + "\n");
}

void outLine(CommandContext& context, std::string_view line) {
  context.output.writeOut(std::string(line) + "\n");
}

// The survey as the form is written from it.
struct LoadedSurvey {
  int slot = 0;
  std::string questionFile, userFile;
  SurveyCatalog catalog;
  KnownContent catalogRead;
  FormRecord record;
  QuestionFileContent content;
};

FormRecord formRecord(const SurveySlot& slot) {
  return {slot.description, slot.monoPath, slot.colorPath};
}

// Reads the question file into `content` and `bytes`; a missing file holds
// no question. Writes the line and returns false when it cannot be read or
// departs from its format.
bool readQuestions(CommandContext& context, const LoadedSurvey& survey,
                   QuestionFileContent& content, std::string& bytes,
                   bool& missing) {
  missing = false;
  // Read through a record at a time first, so that a text longer than a
  // form takes is refused before the file is held whole.
  QuestionFileScanner scanner(context.fileSystem, survey.questionFile);
  QuestionFileScanner::Record record;
  for (std::uint64_t k = 0, r = 0; scanner.next(record);) {
    if (record.kind == QuestionFileScanner::Kind::kQuestion) {
      ++k;
      r = 0;
    } else {
      ++r;
    }
    if (record.textLength <= kLongestText) continue;
    errorLine(context, survey.questionFile + ": the text of question " +
                           std::to_string(k) +
                           (r == 0 ? "" : "'s response " + std::to_string(r)) +
                           " is " + std::to_string(record.textLength) +
                           " bytes long, more than the " +
                           std::to_string(kLongestText) +
                           " an edit takes: it is not edited (survey-maint "
                           "show " +
                           std::to_string(survey.slot) + " shows it cut)");
    return false;
  }
  Status status = readQuestionFile(context.fileSystem, survey.questionFile,
                                   content, &bytes);
  if (status.code() == StatusCode::kNotFound) {
    content = QuestionFileContent();
    bytes.clear();
    missing = true;
    return true;
  }
  if (!status.ok()) {
    errorLine(context,
              "Cannot read " + survey.questionFile + ": " + status.message());
    return false;
  }
  if (content.departed()) {
    errorLine(context, survey.questionFile +
                           " departs from its format at line " +
                           std::to_string(content.departureLine) + ": " +
                           content.departure + ": it is not edited (" +
                           "survey-maint show " + std::to_string(survey.slot) +
                           " shows what was read)");
    return false;
  }
  return true;
}

bool loadSurvey(CommandContext& context, int slot, LoadedSurvey& survey) {
  survey.slot = slot;
  const SlotFileNames names = slotFileNames(slot);
  survey.questionFile = names.questionFile;
  survey.userFile = names.userFile;
  if (Status status =
          readCatalog(context.fileSystem, survey.catalog, &survey.catalogRead);
      !status.ok()) {
    errorLine(context, status.message());
    return false;
  }
  survey.record = formRecord(survey.catalog.slot(slot));
  std::string bytes;
  bool missing = false;
  return readQuestions(context, survey, survey.content, bytes, missing);
}

// What an install came to.
enum class Installed {
  kDone,          // Installed, or nothing to install: the form may go.
  kRefused,       // The form did not pass; its faults are in `faults`.
  kNotInstalled,  // Something else kept it out; its line is written.
};

// The files an edit may write are the slot's own: the question file, and
// the user file where it is emptied.
Status mayWrite(FileSystem& fileSystem, const LoadedSurvey& survey,
                bool emptiesUserFile) {
  using Kind = ProtectedFile::Kind;
  const ProtectedFile questionFileItself[] = {
      {Kind::kQuestionFile, survey.slot}};
  if (std::optional<ProtectedFile> named = protectedFileNamed(
          fileSystem, survey.questionFile, questionFileItself)) {
    return Status::failure(
        StatusCode::kOther,
        protectedFileLine(survey.questionFile, *named, "not replaced"));
  }
  if (!emptiesUserFile) return Status();
  const ProtectedFile userFileItself[] = {{Kind::kUserFile, survey.slot}};
  if (std::optional<ProtectedFile> named =
          protectedFileNamed(fileSystem, survey.userFile, userFileItself)) {
    return Status::failure(
        StatusCode::kOther,
        protectedFileLine(survey.userFile, *named, "not emptied"));
  }
  return mayEmptyWithLine(fileSystem, survey.userFile);
}

// Looks at each file the edit is to write, as lookBeforeStep does.
Status lookBeforeSteps(FileSystem& fileSystem, const LoadedSurvey& survey,
                       const FormEdit& edit, bool emptiesUserFile) {
  if (edit.questionsChanged) {
    if (Status look =
            lookBeforeStep(fileSystem, survey.questionFile, StepUse::kReplaced);
        !look.ok()) {
      return look;
    }
  }
  if (emptiesUserFile) {
    if (Status look =
            lookBeforeStep(fileSystem, survey.userFile, StepUse::kEmptied);
        !look.ok()) {
      return look;
    }
  }
  if (edit.record != survey.record) {
    return lookBeforeStep(fileSystem, kCatalogFileName, StepUse::kReplaced);
  }
  return Status();
}

// Checks `form` against `shown` and installs it: a snapshot, the question
// file replaced over what it holds now, with its tallies, the user file
// emptied where the survey had no question, the record saved.
Installed install(CommandContext& context, LoadedSurvey& shown,
                  const FormReading& form, std::vector<FormFault>& faults) {
  FileSystem& fileSystem = context.fileSystem;
  const std::string survey = "survey " + std::to_string(shown.slot);
  std::optional<KeptCopy> kept;
  for (int attempt = 1;; ++attempt) {
    QuestionFileContent now;
    std::string bytes;
    bool missing = false;
    if (!readQuestions(context, shown, now, bytes, missing)) {
      return Installed::kNotInstalled;
    }
    if (!sameQuestionLayout(shown.content, now)) {
      errorLine(context, shown.questionFile +
                             " was changed while the form was open: its "
                             "questions or their responses are not those "
                             "the form was written from; nothing is "
                             "installed");
      return Installed::kNotInstalled;
    }
    FormEdit edit = checkSurveyForm(form, shown.record, shown.content, now);
    if (attempt == 1) {
      for (const FormFault& notice : edit.notices) {
        errorLine(context, faultLine(notice));
      }
    }
    if (!edit.faults.empty()) {
      faults = std::move(edit.faults);
      return Installed::kRefused;
    }
    if (edit.unchanged) {
      outLine(context, "No change: " + survey + " is as it was.");
      return Installed::kDone;
    }
    const bool emptiesUserFile =
        edit.questionsChanged && shown.content.questions.empty();
    if (Status refusal = mayWrite(fileSystem, shown, emptiesUserFile);
        !refusal.ok()) {
      errorLine(context, refusal.message() + ": nothing is installed");
      return Installed::kNotInstalled;
    }
    if (!kept) {
      // A missing question file is made first, as question entry makes
      // it: the snapshot then keeps it empty, and a restore puts that back.
      if (missing && edit.questionsChanged) {
        if (Status made = ensureExistsWithLine(fileSystem, shown.questionFile);
            !made.ok()) {
          errorLine(context, made.message());
          return Installed::kNotInstalled;
        }
        continue;
      }
      // Each file the edit writes is looked at before the snapshot, so
      // that a refusal stops it before anything is touched.
      if (Status look =
              lookBeforeSteps(fileSystem, shown, edit, emptiesUserFile);
          !look.ok()) {
        errorLine(context, look.message() + ": nothing is installed");
        return Installed::kNotInstalled;
      }
      const std::string files[] = {shown.questionFile, shown.userFile};
      kept = keepSnapshot(fileSystem, context.clock, SnapshotKind::kEdited,
                          shown.slot,
                          SurveySlot{shown.record.description,
                                     shown.record.monoPath,
                                     shown.record.colorPath,
                                     {}},
                          files, true, "nothing is installed");
      if (!kept->status.ok()) {
        errorLine(context, kept->status.message());
        return Installed::kNotInstalled;
      }
    }
    if (edit.questionsChanged) {
      // What the door counted since the copy is kept before it is
      // replaced, and the replacement goes ahead only over those bytes.
      Status written = bringSnapshotUpToDate(fileSystem, context.clock, *kept,
                                             shown.questionFile);
      if (!written.ok()) {
        errorLine(context, written.message() + ": nothing is installed");
        return Installed::kNotInstalled;
      }
      const KnownContent known{bytes, true};
      written = writeQuestionFile(fileSystem, edit.questions,
                                  shown.questionFile, &known);
      if (written.code() == StatusCode::kChangedElsewhere &&
          attempt < kInstallTries) {
        continue;
      }
      if (!written.ok()) {
        errorLine(context, written.message() + ": nothing is installed");
        return Installed::kNotInstalled;
      }
      if (emptiesUserFile) {
        Status emptied = bringSnapshotUpToDate(fileSystem, context.clock, *kept,
                                               shown.userFile);
        if (emptied.ok()) emptied = emptyUserFile(fileSystem, shown.userFile);
        if (!emptied.ok()) {
          errorLine(context, emptied.message());
          return Installed::kNotInstalled;
        }
      }
    }
    if (edit.record != shown.record) {
      SurveySlot& slot = shown.catalog.slot(shown.slot);
      slot.description = edit.record.description;
      slot.monoPath = edit.record.monoPath;
      slot.colorPath = edit.record.colorPath;
      bool reread = false;
      Status saved = saveSlotChange(fileSystem, shown.catalog,
                                    shown.catalogRead, shown.slot, reread);
      if (!saved.ok()) {
        errorLine(context, saved.message());
        return Installed::kNotInstalled;
      }
      if (reread) outLine(context, savedIntoNewVersionLine(shown.slot));
    }
    pruneSnapshots(fileSystem);
    // A survey that held nothing keeps no snapshot: nothing to put back.
    std::string done = "Survey " + std::to_string(shown.slot) + " is edited";
    if (kept->id != 0) {
      done += "; survey-maint restore " + std::to_string(kept->id) +
              " puts back what was there";
    }
    outLine(context, done + ".");
    return Installed::kDone;
  }
}

int editFromInput(CommandContext& context, LoadedSurvey& survey) {
  std::string bytes;
  if (Status status = context.editor.readStandardInput(bytes, kMaxFormSize);
      !status.ok()) {
    errorLine(context,
              "Cannot read the form from standard input: " + status.message());
    return kCommandFailed;
  }
  FormReading form = readSurveyForm(bytes);
  if (form.empty) {
    outLine(context, "The form holds no text: nothing is installed.");
    return kCommandDone;
  }
  std::vector<FormFault> faults;
  switch (install(context, survey, form, faults)) {
    case Installed::kDone:
      return kCommandDone;
    case Installed::kRefused:
      for (const FormFault& fault : faults)
        errorLine(context, faultLine(fault));
      errorLine(context, "The form is not installed.");
      return kCommandFailed;
    case Installed::kNotInstalled:
      break;
  }
  return kCommandFailed;
}

// Reads the form `path` back whole: editors save by writing a new file
// under the name, so it is opened anew.
Status readForm(FileSystem& fileSystem, const std::string& path,
                std::string& bytes) {
  bytes.clear();
  std::unique_ptr<ReadableFile> file;
  if (Status status = fileSystem.openForReading(path, file); !status.ok()) {
    return status;
  }
  std::string block(64 * 1024, '\0');
  for (;;) {
    std::size_t got = 0;
    if (Status status = file->read(block.data(), block.size(), got);
        !status.ok()) {
      return status;
    }
    if (got == 0) return Status();
    if (bytes.size() + got > kMaxFormSize) {
      return Status::failure(StatusCode::kOther,
                             "Larger than 80 MiB, the most a form may hold");
    }
    bytes.append(block.data(), got);
  }
}

Status writeForm(FileSystem& fileSystem, const std::string& path,
                 std::string_view bytes) {
  std::unique_ptr<Replacement> replacement;
  Status status = fileSystem.beginReplacement(path, replacement);
  if (status.ok()) status = replacement->write(bytes);
  if (status.ok()) status = replacement->commit();
  return status;
}

std::string editorText(const EditorRun& run) {
  switch (run.outcome) {
    case EditorRun::Outcome::kExited:
      return "The editor (" + run.command + ") exited with status " +
             std::to_string(run.code);
    case EditorRun::Outcome::kKilled:
      return "The editor (" + run.command + ") was ended by signal " +
             std::to_string(run.code);
    case EditorRun::Outcome::kNotFound:
      return "The editor (" + run.command +
             ") was not found: set VISUAL or EDITOR to the one you use";
    case EditorRun::Outcome::kNotRun:
      break;
  }
  return "The editor (" + run.command + ") could not be run: " + run.reason;
}

int editInEditor(CommandContext& context, LoadedSurvey& survey) {
  FileSystem& fileSystem = context.fileSystem;
  const std::string written =
      writeSurveyForm(survey.slot, survey.record, survey.content);
  std::string path;
  if (Status status = context.editor.makePrivateFile(
          "SURVEY" + twoDigitNumber(survey.slot) + "-form", written, path);
      !status.ok()) {
    errorLine(context, "Cannot make the form's file: " + status.message());
    return kCommandFailed;
  }
  const std::string kept = "; the form is kept in " + path + ".";
  for (;;) {
    EditorRun run = context.editor.edit(path);
    std::string bytes;
    Status read = readForm(fileSystem, path, bytes);
    if (run.outcome != EditorRun::Outcome::kExited || run.code != 0) {
      if (read.ok() && bytes == written) {
        (void)fileSystem.removeEntry(path);
        errorLine(context, editorText(run) + ": nothing is installed.");
      } else {
        errorLine(context, editorText(run) + ": nothing is installed" + kept);
      }
      return kCommandFailed;
    }
    if (!read.ok()) {
      errorLine(context, "Cannot read the form " + path + ": " +
                             read.message() + ": nothing is installed.");
      return kCommandFailed;
    }
    FormReading form = readSurveyForm(bytes);
    if (form.empty) {
      (void)fileSystem.removeEntry(path);
      outLine(context, "The form holds no text: nothing is installed.");
      return kCommandDone;
    }
    std::vector<FormFault> faults;
    switch (install(context, survey, form, faults)) {
      case Installed::kDone:
        (void)fileSystem.removeEntry(path);
        return kCommandDone;
      case Installed::kNotInstalled:
        errorLine(context, "Nothing is installed" + kept);
        return kCommandFailed;
      case Installed::kRefused:
        break;
    }
    for (const FormFault& fault : faults) errorLine(context, faultLine(fault));
    context.output.writeOut("Edit the form again (Y/N)? ");
    std::optional<std::string> reply = context.editor.readReply();
    if (!reply || asciiUpperCase(*reply) != "Y") {
      if (!reply) context.output.writeOut("\n");
      errorLine(context, "Nothing is installed" + kept);
      return kCommandFailed;
    }
    if (Status status =
            writeForm(fileSystem, path, formWithFaults(bytes, faults));
        !status.ok()) {
      errorLine(context, "Cannot write the form " + path + ": " +
                             status.message() + kept);
      return kCommandFailed;
    }
  }
}

}  // namespace

int runEdit(std::span<const std::string_view> arguments,
            CommandContext& context) {
  // An option in the place of N, or arguments the command does not take,
  // are a command line not understood; a number that is no survey's gets
  // a line of its own, as show gives it.
  if (arguments.empty() || arguments.size() > 2 ||
      arguments[0].starts_with('-')) {
    return kCommandUsage;
  }
  enum class Mode { kEditor, kPrint, kInput } mode = Mode::kEditor;
  if (arguments.size() == 2) {
    if (arguments[1] == "--print") {
      mode = Mode::kPrint;
    } else if (arguments[1] == "-") {
      mode = Mode::kInput;
    } else {
      return kCommandUsage;
    }
  }
  const int slot = surveyNumber(arguments[0]);
  if (slot == 0) return noSuchSurvey(arguments[0], context);
  LoadedSurvey survey;
  if (!loadSurvey(context, slot, survey)) return kCommandFailed;
  switch (mode) {
    case Mode::kPrint:
      context.output.writeOut(
          writeSurveyForm(slot, survey.record, survey.content));
      return kCommandDone;
    case Mode::kInput:
      return editFromInput(context, survey);
    case Mode::kEditor:
      break;
  }
  return editInEditor(context, survey);
}

}  // namespace survey
