# The license and the changelog as Debian places them beside a program, in
# share/doc/marvolin: `copyright` in Debian's machine-readable format, made
# from LICENSE, and `changelog.gz`, CHANGELOG.md in the form of a Debian
# changelog (which a native package's must be), compressed without a name or
# time stamp (gzip -9n), so that two builds give the same bytes. Both are
# made when configuring, so that every build preset installs them.
set(changelog_script ${PROJECT_SOURCE_DIR}/packaging/debian-changelog.sh)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${changelog_script})
set(package_docs ${PROJECT_BINARY_DIR}/package-docs)

file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.+)$")
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) ...\" before its terms")
endif()
set(copyright_holder "${CMAKE_MATCH_1}")
# The terms as a field's continuation lines: each indented by one space, an
# empty line as " .".
string(STRIP "${CMAKE_MATCH_2}" license_terms)
string(REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REPLACE "\n" "\n " license_terms " ${license_terms}")
file(CONFIGURE OUTPUT ${package_docs}/copyright CONTENT [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: marvolin

Files: *
Copyright: @copyright_holder@
License: Expat
@license_terms@
]=] @ONLY)

find_program(GZIP_COMMAND gzip REQUIRED)
file(MAKE_DIRECTORY ${package_docs})
execute_process(COMMAND bash ${changelog_script} ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                        ${MARVOLIN_PACKAGE_MAINTAINER}
                COMMAND ${GZIP_COMMAND} -9n
                OUTPUT_FILE ${package_docs}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

install(FILES ${package_docs}/copyright ${package_docs}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
