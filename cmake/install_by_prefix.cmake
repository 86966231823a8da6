# What goes where depends on the prefix of this installation, which
# `cmake --install --prefix` may choose after configuring. Run by
# `cmake --install` with MARVOLIN_DOCS_DIR, MARVOLIN_ZSH_COMPLETION_DIR,
# MARVOLIN_DATADIR and MARVOLIN_SOURCE_DIR set.

# zsh: Debian's zsh reads share/zsh/vendor-completions below /usr only;
# every zsh reads share/zsh/site-functions below its own prefix, and Debian's
# reads it below /usr/local too.
set(usr_prefix FALSE)
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/*$")
  set(usr_prefix TRUE)
endif()
set(zsh_dir "${MARVOLIN_ZSH_COMPLETION_DIR}")
if(zsh_dir STREQUAL "" AND usr_prefix)
  set(zsh_dir "${MARVOLIN_DATADIR}/zsh/vendor-completions")
elseif(zsh_dir STREQUAL "")
  set(zsh_dir "${MARVOLIN_DATADIR}/zsh/site-functions")
endif()
if(NOT IS_ABSOLUTE "${zsh_dir}")
  set(zsh_dir "${CMAKE_INSTALL_PREFIX}/${zsh_dir}")
endif()
file(INSTALL DESTINATION "${zsh_dir}" TYPE FILE FILES "${MARVOLIN_DOCS_DIR}/_marvolin")

# lintian's overrides, which only a package installed under /usr can carry.
if(usr_prefix)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${MARVOLIN_DATADIR}/lintian/overrides"
       TYPE FILE FILES "${MARVOLIN_SOURCE_DIR}/packaging/lintian-overrides" RENAME marvolin)
endif()
