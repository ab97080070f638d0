# ZV_VERSION: the package's version, the one of the Debian changelog's
# first line; the zip and the reader carry it.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/deb/changelog zv_changelog_head LIMIT_COUNT 1)
if(NOT zv_changelog_head MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "no version in the first line of packaging/deb/changelog")
endif()
set(ZV_VERSION ${CMAKE_MATCH_1})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/deb/changelog)
