# SPDX-License-Identifier: GPL-2.0-or-later
# Debian's hardening, for every build: the stack protector, stack clash
# probes, control-flow protection where the target has it, a position
# independent executable, and relocations read-only and bound at start.
# _FORTIFY_SOURCE needs optimisation and fights the address sanitizer, so it
# goes only into optimised builds without QM_SANITIZE; a level the packager
# gave in CXXFLAGS is kept.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "QM_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(LINKER:-z,relro LINKER:-z,now)

if(NOT QM_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  # Level 3 where the compiler and the C library both have it.
  set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=3")
  check_cxx_source_compiles(
    "#include <cstdio>\n#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3\n#error\n#endif\nint main() {}"
    QM_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  set(QM_FORTIFY_LEVEL 2)
  if(QM_HAS_FORTIFY_3)
    set(QM_FORTIFY_LEVEL 3)
  endif()
  # -U first: some compilers define it themselves. A target that sets
  # QM_NO_FORTIFY (one built with the address sanitizer) goes without.
  add_compile_options(
    "$<$<AND:$<CONFIG:Release,RelWithDebInfo,MinSizeRel>,$<NOT:$<BOOL:$<TARGET_PROPERTY:QM_NO_FORTIFY>>>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${QM_FORTIFY_LEVEL}>")
endif()
