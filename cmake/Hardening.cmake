# SPDX-License-Identifier: Apache-2.0
# Hardening of everything built here, not only the package: a protected stack, stack clash
# and control-flow protection, position-independent executables, read-only relocations bound
# at start. The fortified C library only where the build optimises (it needs the optimiser),
# and not under the sanitizers or the fuzzer, whose interceptors it gets in the way of.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TOLVANE_HAVE${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have})
    add_compile_options(${flag})
  endif()
endforeach()
add_link_options(-Wl,-z,relro,-z,now)

if(NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ)
  set(optimising "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
  add_compile_options("$<${optimising}:-U_FORTIFY_SOURCE>" "$<${optimising}:-D_FORTIFY_SOURCE=2>")
endif()
