# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Run by `cmake --install`: writes the desktop entry with the program's full installed path under
# the prefix given at install time, and installs it. Several desktops start menu entries with a
# PATH that lacks games, where a bare "duplora" would neither start nor show in the menu.
# Set before it runs: DUPLORA_DESKTOP_TEMPLATE, DUPLORA_DESKTOP_OUTPUT, DUPLORA_DESKTOP_DIR,
# DUPLORA_FILE_PERMISSIONS and CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS (the modes it installs with).
set(program "${CMAKE_INSTALL_PREFIX}/games/duplora")
if(program MATCHES "[\r\n]")
    message(FATAL_ERROR "a desktop entry cannot name a program whose path holds a line break: ${program}")
endif()
if(program MATCHES "[^A-Za-z0-9_./+-]")
    # An argument with reserved characters is quoted, and inside the quotes ", `, $ and \ take a
    # backslash; the entry's own string escape then doubles every backslash.
    string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" program "${program}")
    string(REPLACE "\\" "\\\\" program "${program}")
    set(program "\"${program}\"")
endif()
# A percent sign would start a field code.
string(REPLACE "%" "%%" DUPLORA_INSTALLED_PROGRAM "${program}")
configure_file("${DUPLORA_DESKTOP_TEMPLATE}" "${DUPLORA_DESKTOP_OUTPUT}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DUPLORA_DESKTOP_DIR}" TYPE FILE FILES "${DUPLORA_DESKTOP_OUTPUT}"
     PERMISSIONS ${DUPLORA_FILE_PERMISSIONS})
