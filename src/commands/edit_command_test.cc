#include "commands/edit_command.h"

#include <string>
#include <string_view>
#include <vector>

#include "commands/command_line.h"
#include "gtest/gtest.h"
#include "test_support.h"
#include "undo/snapshot_folder.h"

namespace survey {
namespace {

using Step = MemoryFileSystem::Step;

// Two questions, both answered: 14 answers to the first, 2 to the second.
constexpr std::string_view kAnswered =
    " 2 \r\n"
    "Best pet\xbf cat or dog?, 3\r\n"
    "Cat,10\r\n"
    "Dog,4\r\n"
    "Other ...,0\r\n"
    "Any comments, 1\r\n"
    "Other ...,2\r\n";

// Compared byte for byte after an edit, and looked for in the snapshot where the edit empties the
// user file.
constexpr std::string_view kUserFile = "7,1,2\r\n9,2,1\r\n";

// `text` with the first whole line `from` replaced by `to`, which may be
// several lines or none.
std::string replaced(std::string text, std::string_view from,
                     std::string_view to) {
  // The newlines on both sides make the match a whole line: "# tally: 4" does not match within "#
  // tally: 400". The first line of the text has no newline before it, so it can't be replaced.
  // `from` may itself span lines, which picks one of several equal lines by what follows it.
  const std::string line = "\n" + std::string(from) + "\n";
  const std::size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos) << from;
  // A line that isn't there fails the test but returns the text unchanged, since replace() with
  // npos would throw.
  if (at == std::string::npos) return text;
  // The replaced range starts after the leading newline and takes in the closing one, so an empty
  // `to` removes the line wholly and leaves no blank line that would shift later line numbers.
  text.replace(at + 1, from.size() + 1,
               to.empty() ? std::string() : std::string(to) + "\n");
  return text;
}

// Survey 2 is the one under test: it has answers, a user file and bulletin paths. Survey 1 has a
// catalogue entry but no question file here.
class EditTest : public testing::Test {
 protected:
  void SetUp() override {
    fs_.addFile("SURVEY.DAT",
                catalogFile({catalogLine("One", "a", "b"),
                             catalogLine("Favorite food", "e:\\M02.BBS",
                                         "e:\\C02.CLR")}));
    fs_.addFile("SURVEY02.QST", kAnswered);
    fs_.addFile("SURVEY02.USR", kUserFile);
  }

  // A new folder and editor, for the next case of a table.
  void reset() {
    // Assigned in place, not rebuilt, because `editor_` was constructed with this same object.
    fs_ = MemoryFileSystem();
    editor_.reset();
    SetUp();
  }

  // Takes the arguments after the command's name; the vector is passed by value so that "edit" can
  // be put in front. Going through runCommandLine tests the dispatch to the command as well.
  // Afterwards `out_` holds what this one run wrote.
  int run(std::vector<std::string_view> arguments) {
    out_ = RecordingOutput();
    CommandContext context{fs_, out_, clock_, editor_};
    arguments.insert(arguments.begin(), "edit");
    return runCommandLine(arguments, context);
  }

  // Prints the survey's form as it stands now. This is a run of its own, so it discards the output
  // of the run before it; a test that changes the question file must call it again for a form that
  // matches.
  std::string form(std::string_view slot = "2") {
    EXPECT_EQ(run({slot, "--print"}), kCommandDone) << out_.error;
    return out_.out;
  }

  // Installs `text` through standard input.
  int install(std::string text, std::string_view slot = "2") {
    // The scripted editor's `input` stands in for standard input, which the "-" argument makes the
    // command read.
    editor_.input = std::move(text);
    return run({slot, "-"});
  }

  std::string questions() {
    // A missing file gives a text no question file holds, so a comparison fails with a readable
    // message instead of an exception.
    return fs_.content("SURVEY02.QST").value_or("(missing)");
  }

  // Has to stay declared before `editor_`, which is constructed from it: members are initialised
  // in the order of their declaration.
  MemoryFileSystem fs_;
  RecordingOutput out_;
  FixedClock clock_;
  FakeEditor editor_{fs_};
};

// The 14 answers of question 1 are its tallies added up, 10 + 4 + 0. The 0xBF byte of the stored
// question shows as a comma. Other tests name these same lines when they change a form, so a new
// wording here has to be carried through them.
TEST_F(EditTest, TheFormShowsEachTextOnItsLineWithItsTally) {
  const std::string text = form();
  for (std::string_view line :
       {"Description: Favorite food\n", "MONO bulletin: e:\\M02.BBS\n",
        "\n# Question 1: 14 answers\nQuestion: Best pet, cat or dog?\n"
        "Response: Cat\n# tally: 10\nResponse: Dog\n# tally: 4\n"
        "Last response (fixed): Other ...\n# tally: 0\n",
        "\n# Question 2: 2 answers\nQuestion: Any comments\n"
        "Last response (fixed): Other ...\n# tally: 2\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // Saved as it was, the form installs nothing and touches no file.
  EXPECT_EQ(install(text), kCommandDone);
  EXPECT_EQ(out_.out, "No change: survey 2 is as it was.\n");
  // Nothing was created, so an unchanged form doesn't leave a snapshot behind either.
  EXPECT_EQ(fs_.calls(Step::kCreate), 0);
}

// A form of changed texts against the file it was written from: the new
// question file, the user file kept byte for byte.
TEST_F(EditTest, EditsThatInstallKeepEveryTallyAndTheUserFile) {
  // The changes are applied in turn, each to the result of the one before. The number after a
  // question counts its responses with "Other ..." among them: "New" with Yes and No is stored as
  // "New, 3", and a question added without responses as "Q3, 1". A typed comma is stored as 0xBF.
  // In the second case the closing bar marks where the text ends, so the two blanks before it are
  // stored and the bar is not.
  struct {
    const char* name;
    std::vector<std::pair<std::string_view, std::string_view>> changes;
    std::string_view file;
  } kCases[] = {
      {"a text of an answered question, a comma typed",
       {{"Response: Cat", "Response: Cat, the kind that purrs"}},
       " 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat\xbf the kind that purrs,10"
       "\r\nDog,4\r\nOther ...,0\r\nAny comments, 1\r\nOther ...,2\r\n"},
      {"the question texts",
       {{"Question: Best pet, cat or dog?",
         "Question: # best, pet? "
         " |"},
        {"Question: Any comments", "Question: Anything else?"}},
       " 2 \r\n# best\xbf pet?  , 3\r\nCat,10\r\nDog,4\r\nOther ...,0\r\n"
       "Anything else?, 1\r\nOther ...,2\r\n"},
      {"a question added at the end",
       {{"# tally: 2",
         "# tally: 2\nQuestion: New\nResponse: Yes\n"
         "Response: No"}},
       " 3 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\nDog,4\r\n"
       "Other ...,0\r\nAny comments, 1\r\nOther ...,2\r\nNew, 3\r\nYes,0\r\n"
       "No,0\r\nOther ...,0\r\n"},
      {"a question of ten added without responses",
       {{"# tally: 2",
         "# tally: 2\nQuestion: Q3\nQuestion: Q4\nQuestion: Q5\n"
         "Question: Q6\nQuestion: Q7\nQuestion: Q8\n"
         "Question: Q9\nQuestion: Q10"}},
       " 10 \r\nBest pet\xbf cat or dog?, 3\r\nCat,10\r\nDog,4\r\n"
       "Other ...,0\r\nAny comments, 1\r\nOther ...,2\r\nQ3, 1\r\nOther ...,0"
       "\r\nQ4, 1\r\nOther ...,0\r\nQ5, 1\r\nOther ...,0\r\nQ6, 1\r\nOther ..."
       ",0\r\nQ7, 1\r\nOther ...,0\r\nQ8, 1\r\nOther ...,0\r\nQ9, 1\r\nOther "
       "...,0\r\nQ10, 1\r\nOther ...,0\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would start from the first one's installed file, and its
    // expected bytes would be wrong.
    reset();
    std::string text = form();
    for (const auto& [from, to] : c.changes) text = replaced(text, from, to);
    EXPECT_EQ(install(text), kCommandDone) << out_.error;
    EXPECT_EQ(questions(), c.file);
    // The survey already had questions, so its user file has to stay; it is emptied when the
    // survey had none.
    EXPECT_EQ(fs_.content("SURVEY02.USR"), kUserFile);
  }
}

TEST_F(EditTest, EachRefusalNamesItsQuestionAndInstallsNothing) {
  const std::string eight =
      "Response: 1\nResponse: 2\nResponse: 3\nResponse: 4\nResponse: 5\n"
      "Response: 6\nResponse: 7\nResponse: 8";
  const std::string eleven =
      "# tally: 2\nQuestion: 3\nQuestion: 4\nQuestion: 5\nQuestion: 6\n"
      "Question: 7\nQuestion: 8\nQuestion: 9\nQuestion: 10\nQuestion: 11";
  struct {
    const char* name;
    std::vector<std::pair<std::string_view, std::string>> changes;
    std::string_view line;
  } kCases[] = {
      {"a response added to an answered question",
       {{"Response: Dog", "Response: Dog\nResponse: Fish"}},
       "line 22: question 1 has 14 answers: its responses keep their place; "
       "change their texts only"},
      {"a response removed from one",
       {{"Response: Dog", ""}},
       "line 22: question 1 has 14 answers: its responses keep their place; "
       "change their texts only"},
      {"an answered question removed",
       {{"Question: Any comments", ""},
        {"Last response (fixed): Other ...\n# tally: 2", ""}},
       "question 2 has 2 answers: it keeps its place, so neither it nor a "
       "question before it may be removed"},
      {"every question removed",
       {{"Question: Any comments", ""},
        {"Last response (fixed): Other ...\n# tally: 2", ""},
        {"Question: Best pet, cat or dog?", ""},
        {"Response: Cat", ""},
        {"Response: Dog", ""},
        {"Last response (fixed): Other ...", ""}},
       "the form removes every question: that is a deletion, not an edit"},
      {"the fixed last response changed",
       {{"Last response (fixed): Other ...\n# tally: 2",
         "Last response (fixed): Something else"}},
       "line 32: the last response of question 2 is fixed: \"Other ...\""},
      {"an eleventh question",
       {{"# tally: 2", eleven}},
       "line 42: a survey holds at most ten questions: this is the eleventh"},
      {"nine responses to a new question",
       {{"# tally: 2",
         "# tally: 2\nQuestion: New\n" + eight + "\nResponse: 9"}},
       "line 34: question 3 has 9 responses: a question holds at most eight, "
       "and \"Other ...\" after them"},
      {"a lone carriage return in a text, which ends its line",
       {{"Response: Cat", "Response: C\rat"}},
       "line 24: the line has no label of the form (Description:, MONO "
       "bulletin:, COLOR bulletin:, Question:, Response:); a comment starts "
       "with #"},
      {"a NUL byte in a text",
       {{"Response: Cat", std::string("Response: C\0at", 14)}},
       "line 23: the text holds a NUL byte, at which the survey door would "
       "cut it short"},
      {"a comma in the description",
       {{"Description: Favorite food", "Description: Food, drink"}},
       "line 17: the description holds a comma, which would split its entry "
       "in SURVEY.DAT"},
      {"a line without a label",
       {{"Response: Cat", "Cat"}},
       "line 23: the line has no label of the form (Description:, MONO "
       "bulletin:, COLOR bulletin:, Question:, Response:); a comment starts "
       "with #"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    std::string text = form();
    for (const auto& [from, to] : c.changes) text = replaced(text, from, to);
    const std::string before = fs_.content("SURVEY.DAT").value();
    EXPECT_EQ(install(text), kCommandFailed);
    EXPECT_NE(out_.error.find(std::string(c.line) + "\n"), std::string::npos)
        << out_.error;
    EXPECT_EQ(questions(), kAnswered);
    EXPECT_EQ(fs_.content("SURVEY.DAT"), before);
    EXPECT_FALSE(fs_.exists("SNAPSHOT"));
  }
}

TEST_F(EditTest, AQuestionWithoutAnswersChangesFreelyWhereNoLaterOneHasAny) {
  // Questions 1 and 2 have no answers, question 3 has one.
  const std::string lastAnswered =
      " 3 \r\nA, 2\r\nx,0\r\nOther ...,0\r\nB, 2\r\ny,0\r\nOther ...,0\r\n"
      "C, 1\r\nOther ...,1\r\n";
  fs_.addFile("SURVEY02.QST", lastAnswered);
  // The form is printed after the new question file is in place, so it matches the three questions
  // and not the fixture's two.
  std::string text = form();
  // Their responses change in number; question 3's tally stays.
  text = replaced(text, "Response: y", "Response: y\nResponse: z");
  EXPECT_EQ(install(replaced(text, "Response: x", "")), kCommandDone)
      << out_.error;
  // Question A loses x and goes from 2 responses to 1; B gains z and goes from 2 to 3. C keeps its
  // place as third question, and so its one answer.
  EXPECT_EQ(questions(),
            " 3 \r\nA, 1\r\nOther ...,0\r\nB, 3\r\ny,0\r\nz,0\r\nOther "
            "...,0\r\nC, 1\r\nOther ...,1\r\n");
  // Removed, question 1 would move question 3's answer: refused, naming it.
  fs_.addFile("SURVEY02.QST", lastAnswered);
  text = form();
  text = replaced(text, "Question: A", "");
  text = replaced(text, "Response: x", "");
  // The replacement takes the first match, which is question 1's last response; the equal lines of
  // questions 2 and 3 stay.
  text = replaced(text, "Last response (fixed): Other ...", "");
  EXPECT_EQ(install(text), kCommandFailed);
  EXPECT_NE(out_.error.find("question 3 has 1 answer: it keeps its place"),
            std::string::npos)
      << out_.error;
  EXPECT_EQ(questions(), lastAnswered);
  // After the last answered question, questions may go.
  fs_.addFile("SURVEY02.QST",
              " 3 \r\nA, 2\r\nx,1\r\nOther ...,0\r\nB, 2\r\ny,0\r\nOther ..."
              ",0\r\nC, 1\r\nOther ...,0\r\n");
  text = form();
  const std::size_t second = text.find("\n# Question 2");
  // Cutting one past the newline found keeps question 1's section whole and drops everything from
  // question 2's heading on. If the heading were missing, npos + 1 would wrap to 0 and an empty
  // form would be installed, which the check of the file below would show.
  EXPECT_EQ(install(text.substr(0, second + 1)), kCommandDone) << out_.error;
  EXPECT_EQ(questions(), " 1 \r\nA, 2\r\nx,1\r\nOther ...,0\r\n");
}

// Texts that an editor which strips blanks at line ends, saves CR LF or a
// byte order mark would otherwise change.
TEST_F(EditTest, TextsSurviveWhatEditorsDoToLines) {
  // Three texts that are hard to carry on a line: one that starts with # and ends in two blanks,
  // one that starts with a blank and ends in a real bar, and one that is a single stored comma.
  fs_.addFile("SURVEY02.QST",
              " 1 \r\n# tagged  , 3\r\n ends in a bar|,5\r\n\xbf,0\r\nOther "
              "...,1\r\n");
  const std::string text = form();
  // A bar is added where a text ends in blanks, or in a bar of its own, which therefore shows
  // doubled. A text that needs neither, such as the lone comma, gets none.
  EXPECT_NE(text.find("Question: # tagged  |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Response:  ends in a bar||\n"), std::string::npos);
  EXPECT_NE(text.find("Response: ,\n"), std::string::npos);
  // `stripped` loses the blanks at its line ends; `crlf` loses them too and also gains a byte
  // order mark and CR LF line ends.
  std::string stripped, crlf = "\xEF\xBB\xBF";
  // Relies on the form ending in a newline: were one not found, `at` would wrap to 0 and the loop
  // would start over.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    // For an empty or blank line find_last_not_of returns npos, and npos + 1 is 0, so the whole
    // line is erased as it should be.
    line.erase(line.find_last_not_of(' ') + 1);
    stripped += line + "\n";
    crlf += line + "\r\n";
    at = end + 1;
  }
  for (const std::string& saved : {stripped, crlf}) {
    EXPECT_EQ(install(saved), kCommandDone);
    EXPECT_EQ(out_.out, "No change: survey 2 is as it was.\n");
  }
  // An edit elsewhere writes these texts back as they were stored, the
  // lone 0xBF a comma in both.
  EXPECT_EQ(install(replaced(crlf, "Response: ,\r", "Response: ,,\r")),
            kCommandDone)
      << out_.error;
  // The typed second comma is stored as a second 0xBF. The untouched texts come back with their
  // blanks and bar as stored, though the form arrived stripped and with CR LF.
  EXPECT_EQ(questions(),
            " 1 \r\n# tagged  , 3\r\n ends in a bar|,5\r\n\xbf\xbf,0\r\nOther "
            "...,1\r\n");
}

TEST_F(EditTest, AFormSavedInAnotherCharacterSetIsRefused) {
  // CP437: 0x82 is e acute, 0x8A e grave, 0xA8 an inverted question mark.
  fs_.addFile("SURVEY02.QST",
              " 1 \r\nCaf\x82 or th\x82\xa8, 1\r\nOther ...,0\r\n");
  const std::string text = form();
  const std::string utf8 =
      replaced(text, "Question: Caf\x82 or th\x82\xa8",
               "Question: Caf\xc3\xa9 or th\xc3\xa9\xc2\xbf au lait");
  EXPECT_EQ(install(utf8), kCommandFailed);
  EXPECT_NE(out_.error.find("line 22: the text's bytes above 127 are the "
                            "stored ones converted from code page 437 to "
                            "UTF-8: the editor saved the form as UTF-8; save "
                            "it in the bytes it was given\n"),
            std::string::npos)
      << out_.error;
  EXPECT_EQ(install("\xEF\xBB\xBF" + utf8), kCommandFailed);
  EXPECT_NE(out_.error.find("as UTF-8 with a byte order mark"),
            std::string::npos);
  // A letter changed in the survey's own bytes is the operator's.
  EXPECT_EQ(install(replaced(text, "Question: Caf\x82 or th\x82\xa8",
                             "Question: Caf\x8a or th\x82\xa8")),
            kCommandDone)
      << out_.error;
  EXPECT_EQ(questions(), " 1 \r\nCaf\x8a or th\x82\xa8, 1\r\nOther ...,0\r\n");
}

TEST_F(EditTest, AChangedTallyIsIgnoredWithANotice) {
  std::string text = replaced(form(), "# tally: 4", "# tally: 400");
  // A second, real change, so that there is something to install beside the ignored tally.
  text = replaced(text, "Question: Any comments", "Question: Comments");
  EXPECT_EQ(install(text), kCommandDone);
  EXPECT_NE(out_.error.find("line 26: a tally is the survey door's to keep: "
                            "the change to 400 is ignored"),
            std::string::npos)
      << out_.error;
  // The tally comes from the question file, not from the form.
  EXPECT_NE(questions().find("Dog,4\r\n"), std::string::npos);
}

TEST_F(EditTest, AnEditIsKeptAsASnapshotThatRestoreUndoes) {
  const std::string datBefore = fs_.content("SURVEY.DAT").value();
  std::string text = replaced(form(), "Description: Favorite food",
                              "Description: Favourite food");
  // One change goes to the catalogue and one to the question file, so the restore below has to put
  // back both.
  EXPECT_EQ(install(replaced(text, "Response: Cat", "Response: Kitten")),
            kCommandDone)
      << out_.error;
  EXPECT_EQ(out_.out,
            "Survey 2 is edited; survey-maint restore 1 puts back what was "
            "there.\n");
  EXPECT_NE(fs_.content("SURVEY.DAT")->find("Favourite food"),
            std::string::npos);
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  EXPECT_EQ(snapshot.kind, SnapshotKind::kEdited);
  // Built by hand because run() puts "edit" first. The context refers to `out_`, so assigning a
  // new output to it afterwards still catches what these commands write.
  CommandContext context{fs_, out_, clock_, editor_};
  std::string_view history[] = {"history"};
  out_ = RecordingOutput();
  EXPECT_EQ(runCommandLine(history, context), kCommandDone);
  // History lists the snapshot under the description from before the edit, with the old spelling.
  EXPECT_NE(
      out_.out.find("       2  edited          14   386  Favorite food\n"),
      std::string::npos)
      << out_.out;
  std::string_view restore[] = {"restore", "1"};
  EXPECT_EQ(runCommandLine(restore, context), kCommandDone);
  EXPECT_EQ(questions(), kAnswered);
  EXPECT_EQ(fs_.content("SURVEY.DAT"), datBefore);
  EXPECT_EQ(fs_.content("SURVEY02.USR"), kUserFile);
}

// The door counts votes while the form is open: a vote raised is kept; a
// question file whose questions changed keeps the form out.
TEST_F(EditTest, TheTalliesAreThoseOfTheFileAtInstallTime) {
  const std::string raised =
      " 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,11\r\nDog,4\r\nOther ...,0"
      "\r\nAny comments, 1\r\nOther ...,2\r\n";
  editor_.edits = {{[this, &raised](std::string& form) {
    form = replaced(form, "Response: Dog", "Response: Hound");
    fs_.addFile("SURVEY02.QST", raised);
  }}};
  EXPECT_EQ(run({"2"}), kCommandDone) << out_.error;
  EXPECT_NE(questions().find("Cat,11\r\nHound,4\r\n"), std::string::npos);
  EXPECT_FALSE(fs_.exists(editor_.path));

  // A vote counted once the snapshot is in place (its claim is the first
  // rename): kept in the snapshot too, and read again for the new file.
  reset();
  const std::string text = replaced(form(), "Response: Dog", "Response: Hound");
  bool once = false;
  fs_.onStep(Step::kRename, [this, &raised, &once] {
    if (!once) fs_.addFile("SURVEY02.QST", raised);
    once = true;
  });
  EXPECT_EQ(install(text), kCommandDone) << out_.error;
  EXPECT_NE(questions().find("Cat,11\r\nHound,4\r\n"), std::string::npos);
  fs_.onStep(Step::kRename, [] {});
  Snapshot snapshot;
  ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
  EXPECT_EQ(snapshot.files.at(0).bytes, raised);

  reset();
  editor_.edits = {{[this](std::string& form) {
    form = replaced(form, "Response: Dog", "Response: Hound");
    fs_.addFile("SURVEY02.QST", " 1 \r\nNew, 1\r\nOther ...,0\r\n");
  }}};
  EXPECT_EQ(run({"2"}), kCommandFailed);
  EXPECT_NE(out_.error.find("SURVEY02.QST was changed while the form was "
                            "open: its questions or their responses are not "
                            "those the form was written from; nothing is "
                            "installed\nNothing is installed; the form is "
                            "kept in SURVEY02-form/SURVEY02-form.txt "
                            "(survey-maint edit 2 - < "
                            "SURVEY02-form/SURVEY02-form.txt installs it).\n"),
            std::string::npos)
      << out_.error;
  EXPECT_NE(fs_.content(editor_.path)->find("Response: Hound"),
            std::string::npos);
}

// The form is applied as a change to what the files hold when it is
// installed: a field or text it left as it was written takes the value
// changed meanwhile, elsewhere; one changed both in the form and
// meanwhile installs nothing, and the form is kept.
TEST_F(EditTest, EditsMadeMeanwhileAreKept) {
  const std::string otherPaths =
      catalogFile({catalogLine("One", "a", "b"),
                   catalogLine("Favorite food", "e:\\NEW.BBS", "e:\\NEW.CLR")});
  const std::string otherText =
      replaced(std::string(kAnswered), "Any comments, 1\r", "Comments?, 1\r");
  struct {
    const char* name;
    std::string_view from, to;  // The form's change.
    bool catalogMeanwhile, questionsMeanwhile;
    bool installs;
  } kCases[] = {
      {"paths changed elsewhere, a response in the form", "Response: Dog",
       "Response: Hound", true, false, true},
      {"a question changed elsewhere, a response in the form", "Response: Dog",
       "Response: Hound", false, true, true},
      {"the same question changed in both", "Question: Any comments",
       "Question: Remarks", false, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    reset();
    editor_.edits = {{[&](std::string& form) {
      form = replaced(form, c.from, c.to);
      if (c.catalogMeanwhile) fs_.addFile("SURVEY.DAT", otherPaths);
      if (c.questionsMeanwhile) fs_.addFile("SURVEY02.QST", otherText);
    }}};
    const int status = run({"2"});
    if (!c.installs) {
      EXPECT_EQ(status, kCommandFailed);
      EXPECT_NE(out_.error.find("question 2 was changed both in the form and "
                                "in the files while the form was open; "
                                "nothing is installed\n"),
                std::string::npos)
          << out_.error;
      EXPECT_EQ(questions(), otherText);
      EXPECT_TRUE(fs_.exists(editor_.path));
      continue;
    }
    ASSERT_EQ(status, kCommandDone) << out_.error;
    const std::string catalog = fs_.content("SURVEY.DAT").value_or("");
    const std::string qst = questions();
    if (c.catalogMeanwhile) {
      EXPECT_NE(catalog.find("e:\\NEW.BBS"), std::string::npos) << catalog;
      EXPECT_NE(qst.find("Hound,4\r\n"), std::string::npos) << qst;
    } else {
      EXPECT_EQ(qst, replaced(otherText, "Dog,4\r", "Hound,4\r"));
    }
    // The snapshot holds the files as they were right before the install.
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
    EXPECT_EQ(snapshot.record.monoPath,
              c.catalogMeanwhile ? "e:\\NEW.BBS" : "e:\\M02.BBS");
  }
}

TEST_F(EditTest, AFormThatDoesNotPassIsOfferedAgainWithItsFaults) {
  editor_.edits = {
      {[](std::string& form) {
        form = replaced(form, "Response: Dog", "Response: Dog\nResponse: Fish");
        form = replaced(form, "Question: Any comments", "Question: Comments");
      }},
      {[](std::string& form) { form = replaced(form, "Response: Fish", ""); }},
  };
  editor_.replies = {"y"};
  EXPECT_EQ(run({"2"}), kCommandDone) << out_.error;
  ASSERT_EQ(editor_.shown.size(), 2u);
  // The faults stand at the top, the line numbers those of the reopened
  // form, and the operator's text follows.
  EXPECT_TRUE(editor_.shown[1].starts_with(
      "#! The form was not installed. Mend what these lines name:\n"
      "#! line 24: question 1 has 14 answers"))
      << editor_.shown[1];
  EXPECT_NE(editor_.shown[1].find("Question: Comments\n"), std::string::npos);
  EXPECT_EQ(editor_.shown[1]
                .substr(0, editor_.shown[1].find('\n', 70) + 1)
                .find("Question"),
            std::string::npos);
  EXPECT_NE(questions().find("Comments, 1"), std::string::npos);
  EXPECT_EQ(out_.out,
            "Edit the form again (Y/N)? Survey 2 is edited; survey-maint "
            "restore 1 puts back what was there.\n");

  // Declined, nothing is installed and the form is kept, named.
  reset();
  editor_.edits = {
      {[](std::string& form) { form = replaced(form, "Response: Dog", ""); }}};
  editor_.replies = {"n"};
  EXPECT_EQ(run({"2"}), kCommandFailed);
  EXPECT_NE(out_.error.find("Nothing is installed; the form is kept in "
                            "SURVEY02-form/SURVEY02-form.txt (survey-maint "
                            "edit 2 - < SURVEY02-form/SURVEY02-form.txt "
                            "installs it).\n"),
            std::string::npos)
      << out_.error;
  EXPECT_TRUE(fs_.exists("SURVEY02-form/SURVEY02-form.txt"));
  EXPECT_EQ(questions(), kAnswered);
  // The form kept is numbered as the lines name it: its faults at its top.
  const std::size_t named = out_.error.find("line ");
  ASSERT_NE(named, std::string::npos) << out_.error;
  const std::size_t line = std::stoul(out_.error.substr(named + 5));
  const std::string keptForm =
      fs_.content("SURVEY02-form/SURVEY02-form.txt").value_or("");
  std::size_t at = 0;
  for (std::size_t n = 1; n < line; ++n) at = keptForm.find('\n', at) + 1;
  EXPECT_TRUE(keptForm.substr(at).starts_with("Question: Best pet"))
      << keptForm.substr(at, 40);
}

TEST_F(EditTest, AnEditorThatFailsInstallsNothing) {
  using Outcome = EditorRun::Outcome;
  struct {
    Outcome outcome;
    int code;
    bool changed;
    std::string_view line;
  } kCases[] = {
      {Outcome::kExited, 3, true,
       "The editor (fake-editor) exited with status 3: nothing is "
       "installed; the form is kept in SURVEY02-form/SURVEY02-form.txt "
       "(survey-maint edit 2 - < SURVEY02-form/SURVEY02-form.txt installs "
       "it).\n"},
      {Outcome::kKilled, 9, true,
       "The editor (fake-editor) was ended by signal 9: nothing is "
       "installed; the form is kept in SURVEY02-form/SURVEY02-form.txt "
       "(survey-maint edit 2 - < SURVEY02-form/SURVEY02-form.txt installs "
       "it).\n"},
      {Outcome::kInterrupted, static_cast<int>(0xC000013A), true,
       "The editor (fake-editor) was interrupted: nothing is installed; the "
       "form is kept in SURVEY02-form/SURVEY02-form.txt (survey-maint edit 2 "
       "- < SURVEY02-form/SURVEY02-form.txt installs it).\n"},
      {Outcome::kEndedByStatus, static_cast<int>(0xC0000005), true,
       "The editor (fake-editor) was ended by status 0xC0000005: nothing is "
       "installed; the form is kept in SURVEY02-form/SURVEY02-form.txt "
       "(survey-maint edit 2 - < SURVEY02-form/SURVEY02-form.txt installs "
       "it).\n"},
      {Outcome::kNotFound, 0, false,
       "The editor (fake-editor) was not found: set VISUAL or EDITOR to the "
       "one you use: nothing is installed.\n"},
  };
  for (const auto& c : kCases) {
    reset();
    FakeEditor::Edit edit{nullptr, c.outcome, c.code};
    if (c.changed) {
      edit.change = [](std::string& form) {
        form = replaced(form, "Response: Dog", "Response: Hound");
      };
    }
    editor_.edits = {edit};
    EXPECT_EQ(run({"2"}), kCommandFailed);
    EXPECT_EQ(out_.error, c.line);
    EXPECT_EQ(questions(), kAnswered);
    // The folder goes with the form, or stays with it.
    EXPECT_EQ(fs_.exists("SURVEY02-form/SURVEY02-form.txt"), c.changed);
    EXPECT_EQ(fs_.exists("SURVEY02-form"), c.changed);
  }
}

TEST_F(EditTest, AFormOfCommentsAloneCancels) {
  editor_.edits = {{[](std::string& form) { form = "# nothing\n\n  \n"; }}};
  EXPECT_EQ(run({"2"}), kCommandDone);
  EXPECT_EQ(out_.out, "The form is empty: the edit is cancelled.\n");
  EXPECT_EQ(questions(), kAnswered);
  EXPECT_FALSE(fs_.exists("SNAPSHOT"));
}

TEST_F(EditTest, ASlotWithoutQuestionsGetsThemAsQuestionEntryWritesThem) {
  // Three ways of having no questions: an empty file, a count of 0, and no file. "(missing)" is a
  // mark for the last, not a content.
  for (std::string_view file : {"", " 0 \r\n", "(missing)"}) {
    SCOPED_TRACE(file);
    reset();
    if (file == "(missing)") {
      fs_.remove("SURVEY02.QST");
    } else {
      fs_.addFile("SURVEY02.QST", file);
    }
    const std::string text = form();
    EXPECT_NE(text.find("# Question: Best pet, cat or dog?\n"),
              std::string::npos);
    // The form shows its example as comments, so the questions are appended as real lines. They
    // come without a last response, and the command adds "Other ..." to both.
    EXPECT_EQ(install(text + "Question: Best pet, cat or dog?\nResponse: Cat"
                             "\nResponse: Dog\nQuestion: Any comments\n"),
              kCommandDone)
        << out_.error;
    // The worked example of question entry, byte for byte.
    EXPECT_EQ(questions(),
              " 2 \r\nBest pet\xbf cat or dog?, 3\r\nCat,0\r\nDog,0\r\nOther "
              "...,0\r\nAny comments, 1\r\nOther ...,0\r\n");
    // The survey had no question, so the lines of the user file belong to none of the new ones and
    // it is emptied. The snapshot checked below still holds them.
    EXPECT_EQ(fs_.content("SURVEY02.USR"), "");
    Snapshot snapshot;
    ASSERT_TRUE(readWholeSnapshot(fs_, 1, snapshot).ok());
    EXPECT_EQ(snapshot.files.at(1).bytes, kUserFile);
    // A missing question file is recorded in the snapshot with empty bytes.
    EXPECT_EQ(snapshot.files.at(0).bytes,
              file == "(missing)" ? "" : std::string(file));
  }
}

TEST_F(EditTest, ADamagedQuestionFileIsNotEdited) {
  fs_.addFile("SURVEY02.QST", " 1 \r\nQ, 2\r\nA,x\r\n");
  EXPECT_EQ(run({"2", "--print"}), kCommandFailed);
  EXPECT_EQ(out_.error,
            "SURVEY02.QST departs from its format at line 3: the tally is not "
            "a whole number from 0 to 18446744073709551615: it is not edited "
            "(survey-maint show 2 shows what "
            "was read)\n");
  EXPECT_EQ(out_.out, "");
}

// A text longer than 4 KiB is not put in a form: the survey is refused, by
// --print, by an edit before its editor opens and by an install, with a
// line that names the question. 4 KiB itself is edited.
TEST_F(EditTest, ASurveyHoldingATextAbove4KiBIsNotEdited) {
  const std::string kLong(4097, 'l'), kFits(4096, 'f');
  const struct {
    std::string file, line;
  } kCases[] = {
      {" 1 \r\n" + kLong + ", 1\r\nA,3\r\n",
       "SURVEY02.QST: the text of question 1 is 4097 bytes long, more than "
       "the 4096 an edit takes: it is not edited (survey-maint show 2 shows "
       "it cut)\n"},
      {" 2 \r\nQ, 1\r\nA,3\r\nR, 2\r\nB,0\r\n" + kLong +
           std::string(70000, 'm') + ",1\r\n",
       "SURVEY02.QST: the text of question 2's response 2 is 74097 bytes long, "
       "more than the 4096 an edit takes: it is not edited (survey-maint show "
       "2 shows it cut)\n"},
  };
  for (const auto& c : kCases) {
    for (std::vector<std::string_view> arguments :
         std::vector<std::vector<std::string_view>>{{"2", "--print"}, {"2"}}) {
      reset();
      fs_.addFile("SURVEY02.QST", c.file);
      EXPECT_EQ(run(arguments), kCommandFailed) << arguments.size();
      EXPECT_EQ(out_.error, c.line);
      EXPECT_EQ(out_.out, "");
      EXPECT_TRUE(editor_.shown.empty());
    }
    reset();
    fs_.addFile("SURVEY02.QST", c.file);
    EXPECT_EQ(install("Description: Favorite food\n"), kCommandFailed);
    EXPECT_EQ(out_.error, c.line);
    EXPECT_EQ(questions(), c.file);
  }
  reset();
  fs_.addFile("SURVEY02.QST",
              " 1 \r\nQ, 2\r\n" + kFits + ",3\r\nOther ...,0\r\n");
  EXPECT_NE(form().find("\nResponse: " + kFits + "\n# tally: 3\n"),
            std::string::npos);
}

TEST_F(EditTest, ArgumentsOtherThanASurveyAndItsModeAreUsage) {
  // A number that is no survey's gets the line show gives it, alone.
  for (std::string_view number : {"11", "0", "x"}) {
    // The number is judged before the form is read: these runs give no input, and the complaint is
    // about the number.
    EXPECT_EQ(run({number, "-"}), kCommandUsage);
    EXPECT_EQ(out_.error, "survey-maint: there is no survey " +
                              std::string(number) +
                              ": surveys are numbered 1 to 10\n");
  }
  // In turn: nothing at all, an option in the place of the number, a mode that edit doesn't take,
  // and one argument too many.
  for (std::vector<std::string_view> arguments :
       std::vector<std::vector<std::string_view>>{
           {}, {"-2"}, {"2", "--csv"}, {"2", "-", "-"}}) {
    EXPECT_EQ(run(arguments), kCommandUsage);
    EXPECT_TRUE(out_.error.starts_with("Usage: ")) << out_.error;
  }
  // Arguments are judged before anything is read, so none of these runs opened a file.
  EXPECT_EQ(fs_.calls(Step::kOpen), 0);
}

TEST_F(EditTest, AFormOfSeveralMebibytesInstalls) {
  const std::string longText(6u << 20, 'x');
  EXPECT_EQ(install(replaced(form(), "Response: Cat", "Response: " + longText)),
            kCommandDone)
      << out_.error;
  EXPECT_NE(questions().find(longText + ",10\r\n"), std::string::npos);
  // A text that long is not put in a form again.
  EXPECT_EQ(run({"2", "--print"}), kCommandFailed);
  EXPECT_NE(out_.error.find("the text of question 1's response 1 is 6291456 "
                            "bytes long"),
            std::string::npos)
      << out_.error;
}

TEST_F(EditTest, AQuestionFileThatIsAnotherSurveysIsNotReplaced) {
  fs_.remove("SURVEY02.QST");
  fs_.addFile("SURVEY03.QST", kAnswered);
  fs_.addLink("SURVEY02.QST", "SURVEY03.QST");
  // Printing the form through the link works; the refusal comes at installation, where a
  // replacement would touch survey 3's questions.
  EXPECT_EQ(install(replaced(form(), "Response: Cat", "Response: Kitten")),
            kCommandFailed);
  EXPECT_NE(out_.error.find("SURVEY02.QST is the question file of survey 3: "
                            "not replaced: nothing is installed"),
            std::string::npos)
      << out_.error;
  EXPECT_EQ(fs_.content("SURVEY03.QST"), kAnswered);
}

TEST_F(EditTest, AFailedSnapshotOrWriteInstallsNothing) {
  // A question file that could not be replaced stops the edit before its
  // snapshot.
  fs_.setWritable("SURVEY02.QST", false);
  EXPECT_EQ(install(replaced(form(), "Response: Cat", "Response: Kitten")),
            kCommandFailed);
  EXPECT_NE(out_.error.find("Cannot write SURVEY02.QST: Permission denied: "
                            "nothing is installed\n"),
            std::string::npos)
      << out_.error;
  EXPECT_FALSE(fs_.exists("SNAPSHOT"));
  reset();
  fs_.failStepOf("SNAPSHOT/00000001.SNP", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  EXPECT_EQ(install(replaced(form(), "Response: Cat", "Response: Kitten")),
            kCommandFailed);
  EXPECT_NE(out_.error.find("nothing is installed"), std::string::npos)
      << out_.error;
  EXPECT_EQ(questions(), kAnswered);
  // The snapshot went in; the question file's replacement fails.
  reset();
  fs_.failStepOf("SURVEY02.QST", Step::kRename, StatusCode::kNoSpace,
                 "No space left on device");
  EXPECT_EQ(install(replaced(form(), "Response: Cat", "Response: Kitten")),
            kCommandFailed);
  EXPECT_NE(out_.error.find("Cannot write SURVEY02.QST"), std::string::npos)
      << out_.error;
  EXPECT_EQ(questions(), kAnswered);
}

// The form lives in a folder of its own, which goes with it when the edit
// ends, the editor's backups in it; a kept form keeps its folder, and its
// line says how to install it.
TEST_F(EditTest, TheFormsFolderGoesWithItWhateverTheEditorLeftThere) {
  editor_.edits = {{[this](std::string& form) {
    form = replaced(form, "Response: Dog", "Response: Hound");
    fs_.addFile(editor_.path + "~", "the texts as they were");
  }}};
  EXPECT_EQ(run({"2"}), kCommandDone) << out_.error;
  EXPECT_EQ(editor_.path, "SURVEY02-form/SURVEY02-form.txt");
  EXPECT_FALSE(fs_.exists("SURVEY02-form"));
  EXPECT_EQ(fs_.names("SURVEY02-form"), std::vector<std::string>{});

  // Reopened after the form's name became a link to another file (one
  // beside it, as the fake's links go), the form is written again as a
  // new file at its name, never through the link.
  reset();
  editor_.edits = {{nullptr}};
  editor_.afterEdit = [this] {
    fs_.addFile("SURVEY02-form/SURVEY.DAT", "catalogue\r\n");
    fs_.remove(editor_.path);
    fs_.addLink(editor_.path, "SURVEY.DAT");
  };
  editor_.replies = {"y", "n"};
  EXPECT_EQ(run({"2"}), kCommandFailed);
  ASSERT_EQ(editor_.shown.size(), 2u) << out_.error;
  EXPECT_TRUE(editor_.shown[1].starts_with("#! The form was not installed"));
  EXPECT_EQ(fs_.content("SURVEY02-form/SURVEY.DAT"), "catalogue\r\n");
}

// What the edit says: a form that empties cancels; a UTF-16 form is
// refused with one line, kept; a refusal's lines number the form as it is
// reopened; a text installed that holds BF gets its note.
TEST_F(EditTest, WhatTheEditSaysOfTheFormItRead) {
  EXPECT_EQ(install(""), kCommandDone);
  EXPECT_EQ(out_.out, "The form is empty: the edit is cancelled.\n");
  std::string utf16 = "\xff\xfe";
  for (char c : form()) utf16 += std::string{c, '\0'};
  EXPECT_EQ(install(utf16), kCommandFailed);
  EXPECT_EQ(out_.error,
            "The form is saved as UTF-16, which the program does not read: "
            "save it in the bytes it was given (UTF-8 or the survey's own): "
            "nothing is installed.\n");
  editor_.edits = {{[&utf16](std::string& form) { form = utf16; }}};
  EXPECT_EQ(run({"2"}), kCommandFailed);
  EXPECT_EQ(out_.error,
            "The form is saved as UTF-16, which the program does not read: "
            "save it in the bytes it was given (UTF-8 or the survey's own): "
            "nothing is installed; the form is kept in "
            "SURVEY02-form/SURVEY02-form.txt (survey-maint edit 2 - < "
            "SURVEY02-form/SURVEY02-form.txt installs it).\n");
  EXPECT_EQ(editor_.shown.size(), 1u);
  EXPECT_EQ(questions(), kAnswered);

  // Two lines of faults at the top of the reopened form: the line named is
  // where the operator finds it there.
  reset();
  editor_.edits = {
      {[](std::string& form) { form = replaced(form, "Response: Dog", ""); }}};
  editor_.replies = {"n"};
  EXPECT_EQ(run({"2"}), kCommandFailed);
  EXPECT_TRUE(out_.error.starts_with(
      "line 24: question 1 has 14 answers: its responses keep their place"))
      << out_.error;

  reset();
  std::string text =
      replaced(form(), "Response: Dog", "Response: \xd0\xbf\xd1\x91\xd1\x81");
  EXPECT_EQ(install(text), kCommandDone) << out_.error;
  EXPECT_EQ(out_.error,
            "line 25: Note: this text holds the byte BF, which the survey door "
            "will read as a comma.\n");
  EXPECT_NE(questions().find("\r\n\xd0\xbf\xd1\x91\xd1\x81,4\r\n"),
            std::string::npos);
}

// Printed on a terminal, the form's control bytes are shown as show shows
// them; piped, it is byte for byte what the editor gets.
TEST_F(EditTest, ThePrintedFormCannotSteerTheTerminal) {
  fs_.addFile("SURVEY02.QST",
              " 1 \r\nTitle\x1b]0;owned\x07, 1\r\nOther ...,0\r\n");
  EXPECT_NE(form().find("Question: Title\x1b]0;owned\x07\n"),
            std::string::npos);
  out_ = RecordingOutput();
  out_.terminal = true;
  CommandContext context{fs_, out_, clock_, editor_};
  std::string_view print[] = {"edit", "2", "--print"};
  EXPECT_EQ(runCommandLine(print, context), kCommandDone);
  EXPECT_NE(out_.out.find("\nQuestion: Title^[]0;owned^G\n"), std::string::npos)
      << out_.out;
  EXPECT_EQ(out_.out.find('\x1b'), std::string::npos);
}

// Once the edit is installed, a report that cannot be written says that
// the edit is done, so that the operator does not make it again.
TEST_F(EditTest, AReportThatCannotBeWrittenSaysTheEditIsDone) {
  const std::string text = replaced(form(), "Response: Dog", "Response: Hound");
  for (bool changes : {true, false}) {
    SCOPED_TRACE(changes);
    reset();
    editor_.input = changes ? text : form();
    out_ = RecordingOutput();
    out_.room = 0;
    CommandContext context{fs_, out_, clock_, editor_};
    std::string_view edit[] = {"edit", "2", "-"};
    EXPECT_EQ(runCommandLine(edit, context), kCommandFailed);
    EXPECT_EQ(out_.error,
              changes ? "survey-maint: the edit is done; its report could not "
                        "be written: No space left on device\n"
                      : "survey-maint: write error: No space left on device\n");
    EXPECT_EQ(questions().find("Hound") != std::string::npos, changes);
  }
}

// What another writer did to the question file while the form was open,
// or right before its replacement, is never written over: a question that
// gained a response meanwhile keeps the form out, and bytes appended while
// the new file is on its way to the disk make the edit read the file
// again.
TEST_F(EditTest, AChangeMeanwhileIsNeverWrittenOver) {
  const std::string gained =
      " 2 \r\nBest pet\xbf cat or dog?, 4\r\nCat,10\r\nDog,4\r\nFish,3\r\n"
      "Other ...,0\r\nAny comments, 1\r\nOther ...,2\r\n";
  editor_.edits = {{[this, &gained](std::string& form) {
    form = replaced(form, "Response: Dog", "Response: Hound");
    fs_.addFile("SURVEY02.QST", gained);
  }}};
  EXPECT_EQ(run({"2"}), kCommandFailed);
  EXPECT_EQ(questions(), gained);

  reset();
  const std::string text = replaced(form(), "Response: Dog", "Response: Hound");
  const std::string appended = std::string(kAnswered) + "Stray,1\r\n";
  bool once = false;
  fs_.onStep(Step::kSync, [this, &appended, &once] {
    for (const std::string& name : fs_.names()) {
      if (!once && name.starts_with(".SURVEY02.QST.")) {
        fs_.addFile("SURVEY02.QST", appended);
        once = true;
      }
    }
  });
  EXPECT_EQ(install(text), kCommandFailed);
  EXPECT_TRUE(once);
  EXPECT_EQ(questions(), appended);
}

}  // namespace
}  // namespace survey
