# The flags a distribution builds its packages with (what dpkg-buildflags hands a package, and what
# Fedora's redhat-rpm-config adds), on by default so that a plain build is the hardened one. The
# environment's CFLAGS, CXXFLAGS and LDFLAGS come first, as CMake reads them at the first
# configure; CPPFLAGS, which CMake leaves alone, is added here. A flag the environment already
# sets, in any form, is left to the environment's choice.
#
# The sanitizer and fuzz builds take the environment's flags (CPPFLAGS too) but none of these: ASan
# replaces what fortify checks, and the two disagree about the string functions.
option(RZ_HARDEN "Build with a distribution's hardening flags (fortify, stack protector, stack clash, CET, relro and bind-now)" ON)

include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)

if(DEFINED ENV{CPPFLAGS} AND NOT "$ENV{CPPFLAGS}" STREQUAL "")
  separate_arguments(rz_cppflags UNIX_COMMAND "$ENV{CPPFLAGS}")
  add_compile_options(${rz_cppflags})
endif()

# rz_strip_comment(TARGET): the compilers' and the C library's ".comment" notes (which compiler
# built what) dropped from what is installed: they are no use to a player, and distributions
# strip them.
function(rz_strip_comment target)
  if(CMAKE_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
                       VERBATIM)
  endif()
endfunction()

# What `razezade --version` tells of the build, for a bug report: the build type, the compiler,
# the machine, and the protection it was built with. Nothing of the build's place or time, so
# that two builds of the same source stay the same bytes.
set(RZ_BUILD_DETAILS "${CMAKE_BUILD_TYPE} build, ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}, ${CMAKE_SYSTEM_PROCESSOR}")
if(RZ_SANITIZE OR RZ_FUZZ)
  string(APPEND RZ_BUILD_DETAILS ", AddressSanitizer and UBSan")
elseif(RZ_HARDEN AND NOT EMSCRIPTEN)
  string(APPEND RZ_BUILD_DETAILS ", hardened")
endif()

if(NOT RZ_HARDEN OR RZ_SANITIZE OR RZ_FUZZ OR EMSCRIPTEN)
  return()
endif()

set(rz_given "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} $ENV{CPPFLAGS}")
# rz_harden_with(FLAG MATCH): compile with FLAG where both compilers take it, unless the given
# flags already say something matching MATCH.
function(rz_harden_with flag match)
  if(rz_given MATCHES "${match}")
    return()
  endif()
  string(MAKE_C_IDENTIFIER "RZ_HAVE${flag}" have)
  check_c_compiler_flag(${flag} ${have}_C)
  check_cxx_compiler_flag(${flag} ${have}_CXX)
  if(${have}_C AND ${have}_CXX)
    add_compile_options(${flag})
  endif()
endfunction()

# Fortify needs the optimiser: the Debug build (-O0) would only be warned about it.
if(NOT rz_given MATCHES "_FORTIFY_SOURCE")
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
rz_harden_with(-fstack-protector-strong "-fstack-protector|-fno-stack-protector")
rz_harden_with(-fstack-clash-protection "stack-clash-protection")
rz_harden_with(-fcf-protection "-fcf-protection")   # x86 only: checked, not assumed

set(rz_given_links "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")
if(NOT rz_given_links MATCHES "relro")
  add_link_options(-Wl,-z,relro)
endif()
if(NOT rz_given_links MATCHES "-z,now|-znow|--now")
  add_link_options(-Wl,-z,now)
endif()
