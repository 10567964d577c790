/*
 * Lets the operator pick a survey slot and rewrite its three text fields on one screen. The slot
 * number comes first and is stored in the run context; the field table then drives a loop that
 * shows each present value and asks for its replacement. Replies go straight into the catalogue
 * held in memory, and nothing here writes the file. End of input at a prompt leads to Exit.
 */
#include "screens/edit_survey.h"

#include <string>

#include "console/number_reply.h"
#include "text/letter_case.h"

namespace survey {
namespace {

// Asks `prompt` until the reply holds nothing that would end the field in
// the catalogue file. An empty reply keeps `field`; any other becomes it.
// Returns false at the end of input.
bool askField(Console& console, std::string_view prompt, std::string& field) {
  for (;;) {
    std::optional<std::string> reply = console.askText(prompt);
    if (!reply) return false;
    if (reply->find(',') != std::string::npos) {
      console.printLine(kNoCommaHere);
      continue;
    }
    if (reply->find('\r') != std::string::npos) {
      console.printLine(kNoReturnHere);
      continue;
    }
    if (reply->find('\0') != std::string::npos) {
      console.printLine(kNoNulHere);
      continue;
    }
    if (!reply->empty()) field = std::move(*reply);
    return true;
  }
}

struct FieldPrompt {
  std::string_view present;
  std::string_view change;
  // Pointer to member, so one loop can both show and change whichever field the row names.
  std::string SurveySlot::*field;
};

constexpr FieldPrompt kFields[] = {
    {"Present description of survey is:", "Change description to : ",
     &SurveySlot::description},
    {"Present Path and name for MONO bulletin is:",
     "New path and name for MONO bulletin is >>> ", &SurveySlot::monoPath},
    {"Present Path and name for COLOR bulletin is:",
     "New path and name for COLOR bulletin is >>> ", &SurveySlot::colorPath},
};

}  // namespace

std::optional<int> askSlotNumber(Console& console) {
  for (;;) {
    std::optional<float> reply =
        console.askNumber("Enter number of Survey >>>>>");
    if (!reply) return std::nullopt;
    // The range is tested before rounding: 9.6 gives 10, but 10.2 and 0.6 are asked again although
    // they would round into range.
    if (*reply >= 1.0f && *reply <= 10.0f) return nearestWhole(*reply);
  }
}

ScreenState runEditSurvey(Console& console, RunContext& context) {
  std::optional<int> slot = askSlotNumber(console);
  if (!slot) return ScreenState::Exit;
  context.selectedSlot = *slot;
  // A reference, not a copy: fields already replaced stay replaced when input ends midway or the
  // screen is shown again.
  SurveySlot& edited = context.catalog.slot(*slot);
  for (;;) {
    console.clearScreen();
    for (const FieldPrompt& prompt : kFields) {
      console.printLine(prompt.present);
      console.printStoredLine(edited.*prompt.field);
      if (!askField(console, prompt.change, edited.*prompt.field)) {
        return ScreenState::Exit;
      }
      console.printLine("");
    }
    std::optional<std::string> answer =
        console.askText("Is this all correct (Y/N)");
    if (!answer) return ScreenState::Exit;
    if (asciiUpperCase(*answer) == "Y") return ScreenState::Warning;
  }
}

}  // namespace survey
