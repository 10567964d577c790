# Fails unless the man page's title line and the newest entry of the
# Debian changelog carry the project's version.
#   cmake -DVERSION=1.0.0 -DMAN_PAGE=man/survey-maint.1
#         -DCHANGELOG=packaging/changelog -P cmake/CheckVersion.cmake
# (or include() it with the same variables set).
file(STRINGS "${MAN_PAGE}" title REGEX "^\\.TH " LIMIT_COUNT 1)
if(NOT title MATCHES "\"survey-maint ${VERSION}\"")
  message(FATAL_ERROR "${MAN_PAGE}: the .TH line does not name "
                      "\"survey-maint ${VERSION}\": ${title}")
endif()
file(STRINGS "${CHANGELOG}" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^survey-maint \\(${VERSION}\\) ")
  message(FATAL_ERROR "${CHANGELOG}: the newest entry is not version "
                      "${VERSION}: ${newest}")
endif()
