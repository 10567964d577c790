# Packages of the program, made with CPack (`cpack` in the build folder).
# On Linux: a Debian package, survey-maint_<version>_amd64.deb, with the
# program, the man page, the Doc file, the licence as `copyright` and the
# changelog, built with SURVEY_DEBIAN_PACKAGE=ON (scripts/package does it).
#
# The settings below the first block are the Debian package's; a package for
# another system adds its generator and its settings beside them.

set(CPACK_PACKAGE_NAME survey-maint)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The survey-maint developers")
set(CPACK_PACKAGE_CONTACT
    "The survey-maint developers <survey-maint@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "set up the surveys of a bulletin board's survey door")
# The long description, as Debian shows it: lines of less than 80
# characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "survey-maint is the console program with which the operator of a\n"
  "bulletin-board system sets up the surveys that the board's survey door\n"
  "puts to its callers. It keeps the door's ten-slot catalogue of surveys\n"
  "(SURVEY.DAT), takes a survey's multiple-choice questions and writes\n"
  "them to its question file, and deletes surveys. Its files are plain\n"
  "text with CR LF line ends, replaced safely when they are saved.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

if(SURVEY_DEBIAN_PACKAGE)
  # The man page and the changelog must carry the project's version.
  set(VERSION ${PROJECT_VERSION})
  set(MAN_PAGE ${PROJECT_SOURCE_DIR}/man/survey-maint.1)
  set(CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
  include(${PROJECT_SOURCE_DIR}/cmake/CheckVersion.cmake)

  # Debian's build flags, with every hardening feature.
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  foreach(target survey_core survey-maint)
    target_compile_options(${target} PRIVATE ${debian_CPPFLAGS}
                                             ${debian_CXXFLAGS})
  endforeach()
  target_link_options(survey-maint PRIVATE ${debian_LDFLAGS})

  # What Debian asks of the documents: the man page and the changelog
  # compressed with gzip -9n (no name, no time stamp), the licence in the
  # machine-readable copyright format.
  set(debian_dir ${PROJECT_BINARY_DIR}/debian)
  foreach(source man/survey-maint.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    add_custom_command(
      OUTPUT ${debian_dir}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${debian_dir}
      COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${source}
              > ${debian_dir}/${name}.gz
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND debian_documents ${debian_dir}/${name}.gz)
  endforeach()
  add_custom_target(debian_documents ALL DEPENDS ${debian_documents})

  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)\n\n" notice "${licence}")
  set(holder "${CMAKE_MATCH_1}")
  string(FIND "${licence}" "${notice}" at)
  string(LENGTH "${notice}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${licence}" ${at} -1 licence)
  string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
  string(REGEX REPLACE "\n([^\n])" "\n \\1" licence " ${licence}")
  file(WRITE ${debian_dir}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: survey-maint\n"
       "\n"
       "Files: *\n"
       "Copyright: ${holder}\n"
       "License: Expat\n"
       "Comment: The MIT licence, as in the file LICENSE of the sources.\n"
       "\n"
       "License: Expat\n"
       "${licence}")

  install(FILES ${debian_dir}/survey-maint.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${debian_dir}/changelog.gz ${debian_dir}/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
