// What the floor programs print: the main menu as survey-maint shows it on
// a piped session, up to and including its prompt.
#ifndef SURVEY_BENCH_FLOOR_TEXT_H_
#define SURVEY_BENCH_FLOOR_TEXT_H_

#include <string_view>

inline constexpr std::string_view kMainMenu =
    "Welcome to the Survey Door Maintenaince Program\n"
    "\n"
    "\n"
    "This program is only designed to help you set up and maintain\n"
    "your survey's and help get you started your first time out.\n"
    "It is not a full fledged editor, nor was it meant to be!\n"
    "All data files are in standard ASCII and may be edited using\n"
    "Your favorite Word Processer. It must be capable of standard\n"
    "ASCII output.\n"
    "Format of how the data files are arranged can be found in the Doc "
    "file\n"
    "\n"
    "If any files do not exist they will be created!\n"
    "So if this is your first time. START AT 1\n"
    "\n"
    "<1> Create/Edit Surveys\n"
    "<2> Exit this program\n"
    ">>>>>>>";

#endif  // SURVEY_BENCH_FLOOR_TEXT_H_
