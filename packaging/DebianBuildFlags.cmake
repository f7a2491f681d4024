# SPDX-FileCopyrightText: 2026 The Duplora developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The compiler and linker flags every Debian package is built with, hardening included: the game
# reads pictures and help text that anyone can hand a player, so a fault in reading them must
# meet the stack protector, the fortified functions and read-only, immediately bound relocations
# rather than run on. The flags come from dpkg-buildflags with hardening=+all, run in the source
# folder so that its file-prefix map makes the build independent of where the tree lies. They
# come after CMake's own, so that Debian's -O2 is the optimisation as in every Debian build.
option(DUPLORA_DEBIAN_FLAGS "Build with the flags of dpkg-buildflags and hardening=+all" OFF)
if(NOT DUPLORA_DEBIAN_FLAGS)
    return()
endif()

find_program(DUPLORA_DPKG_BUILDFLAGS dpkg-buildflags)
if(DUPLORA_DPKG_BUILDFLAGS)
    set(debian_flags)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${DUPLORA_DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
    endforeach()
    set(source_of_flags "${DUPLORA_DPKG_BUILDFLAGS}")
else()
    # Without dpkg-dev (not a Debian system, or a build outside the project's scripts): what
    # dpkg-buildflags gives on Debian 12 with hardening=+all.
    set(debian_CPPFLAGS -Wdate-time -D_FORTIFY_SOURCE=2)
    set(debian_CXXFLAGS -g -O2 -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -fstack-protector-strong
        -Wformat -Werror=format-security)
    set(debian_LDFLAGS -Wl,-z,relro -Wl,-z,now)
    set(source_of_flags "Debian 12's dpkg-buildflags, as written down here (dpkg-buildflags is not installed)")
endif()

# dpkg-buildflags leaves the file-prefix map out where the source folder's path holds a blank;
# without it, that path would end up in the program's debugging information and so in its
# build-id, and the build would depend on where the tree lies.
if(NOT debian_CXXFLAGS MATCHES "(^|;)-ffile-prefix-map=")
    list(APPEND debian_CXXFLAGS "-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
endif()

# dpkg before 1.22 (Debian 12's is 1.21) has no stack-clash or control-flow protection in
# hardening=+all; a later one gives them itself. Add what is missing where the compiler has it.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "DUPLORA_HAS${flag}" has_flag)
    if(NOT "${flag}" IN_LIST debian_CXXFLAGS)
        check_cxx_compiler_flag(${flag} ${has_flag})
        if(${has_flag})
            list(APPEND debian_CXXFLAGS ${flag})
        endif()
    endif()
endforeach()

add_compile_options(${debian_CPPFLAGS} ${debian_CXXFLAGS})
add_link_options(${debian_LDFLAGS})
list(JOIN debian_CPPFLAGS " " cppflags)
list(JOIN debian_CXXFLAGS " " cxxflags)
list(JOIN debian_LDFLAGS " " ldflags)
message(STATUS "Debian build flags from ${source_of_flags}: ${cppflags} ${cxxflags}; linker: ${ldflags}")
