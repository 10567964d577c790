# Cross-compiles survey-maint for 64-bit Windows with Debian's MinGW-w64
# (g++-mingw-w64-x86-64, its posix thread model, which GoogleTest needs for
# std::mutex). Programs are linked statically, so that survey-maint.exe and
# the tests need no DLL of the compiler's: a missing DLL makes Wine end the
# program without a word.
#
# Tests run under Wine: CMAKE_CROSSCOMPILING_EMULATOR is wine, which needs
# WINEPREFIX in the environment of CMake, of the build and of ctest (or Wine
# makes ~/.wine); scripts/check-windows sets it up.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triplet x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_triplet}-gcc-posix ${_triplet}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_triplet}-g++-posix ${_triplet}-g++
             REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_triplet}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(SURVEY_WINE NAMES wine)
if(SURVEY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SURVEY_WINE})
endif()
