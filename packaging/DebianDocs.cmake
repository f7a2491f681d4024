# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The documents Debian asks of a package: the copyright file, the changelog and the manual page,
# the last two compressed as Debian wants them (gzip -9, no name or time stamp inside).
set(DUPLORA_DOC_INSTALL_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/duplora)

# The copyright file says what .reuse/dep5 and the files' own headers say: every file is the
# project's under GPL-3.0-or-later unless a paragraph below says otherwise. A test checks it
# against `reuse spdx`.
set(DUPLORA_DEP5 ${CMAKE_SOURCE_DIR}/.reuse/dep5)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${DUPLORA_DEP5})
file(READ ${DUPLORA_DEP5} dep5)
string(FIND "${dep5}" "\n\n" header_end)
string(SUBSTRING "${dep5}" 0 ${header_end} DEP5_HEADER)
string(SUBSTRING "${dep5}" ${header_end} -1 DEP5_FILES)
string(STRIP "${DEP5_FILES}" DEP5_FILES)
# The project has no address of its own: the copyright file names an upstream contact only when
# the package's home page says where to find one.
set(DUPLORA_UPSTREAM_CONTACT "")
if(DUPLORA_HOMEPAGE)
    set(DUPLORA_UPSTREAM_CONTACT "\nUpstream-Contact: ${DUPLORA_HOMEPAGE}")
endif()
set(copyright [=[
@DEP5_HEADER@@DUPLORA_UPSTREAM_CONTACT@

Files: *
Copyright: 2026 The Duplora developers
License: GPL-3.0-or-later

Files: packaging/org.duplora.Duplora.metainfo.xml.in
Copyright: 2026 The Duplora developers
License: FSFAP

@DEP5_FILES@

License: GPL-3.0-or-later
 This program is free software: you can redistribute it and/or modify it under
 the terms of the GNU General Public License as published by the Free Software
 Foundation, either version 3 of the License, or (at your option) any later
 version.
 .
 This program is distributed in the hope that it will be useful, but WITHOUT ANY
 WARRANTY; without even the implied warranty of MERCHANTABILITY or FITNESS FOR A
 PARTICULAR PURPOSE. See the GNU General Public License for more details.
 .
 On Debian systems, the complete text of the GNU General Public License
 version 3 can be found in "/usr/share/common-licenses/GPL-3".

License: FSFAP
 Copying and distribution of this file, with or without modification, are
 permitted in any medium without royalty provided the copyright notice and this
 notice are preserved. This file is offered as-is, without any warranty.
]=])
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/copyright CONTENT "${copyright}" @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${DUPLORA_DOC_INSTALL_DIR}
        PERMISSIONS ${DUPLORA_FILE_PERMISSIONS})

configure_file(changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
configure_file(duplora.6.in ${CMAKE_CURRENT_BINARY_DIR}/duplora.6 @ONLY)

function(duplora_gzip source output)
    add_custom_command(
        OUTPUT ${output}
        COMMAND gzip -9 -n -c ${source} > ${output}
        DEPENDS ${source}
        VERBATIM)
endfunction()
# The package's version has a Debian revision, so its changelog is the Debian one, by that name.
duplora_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
duplora_gzip(${CMAKE_CURRENT_BINARY_DIR}/duplora.6 ${CMAKE_CURRENT_BINARY_DIR}/duplora.6.gz)
add_custom_target(duplora_docs ALL
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz ${CMAKE_CURRENT_BINARY_DIR}/duplora.6.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz DESTINATION ${DUPLORA_DOC_INSTALL_DIR}
        PERMISSIONS ${DUPLORA_FILE_PERMISSIONS})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/duplora.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        PERMISSIONS ${DUPLORA_FILE_PERMISSIONS})
