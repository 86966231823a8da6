# Installs the build folder BUILD_DIR into a fresh PREFIX and checks the exact
# list of installed files, and that the installed program runs.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<folder> -P install_layout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
# A prefix other than /usr: zsh's completion goes where every zsh looks
# below its prefix (the package test sees the /usr side), and no lintian
# overrides.
set(expected
    bin/marvolin
    share/bash-completion/completions/marvolin
    share/doc/marvolin/changelog.gz
    share/doc/marvolin/copyright
    share/fish/vendor_completions.d/marvolin.fish
    share/man/man1/marvolin.1.gz
    share/zsh/site-functions/_marvolin)
if(NOT installed STREQUAL expected)
  list(JOIN installed "\n  " installed_lines)
  list(JOIN expected "\n  " expected_lines)
  message(FATAL_ERROR "installed:\n  ${installed_lines}\nexpected:\n  ${expected_lines}")
endif()

execute_process(COMMAND ${PREFIX}/bin/marvolin version OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^marvolin [^\n]+\n$")
  message(FATAL_ERROR "the installed program did not run: status ${status}, output \"${out}\"")
endif()
file(REMOVE_RECURSE ${PREFIX})
