# Builds every fuzz target of targets.cmake as a plain test that replays its seed inputs (and every
# prefix of each), so that the default build checks the targets' bodies without clang or libFuzzer.
# Included by tests/fuzz/CMakeLists.txt.
set(TELLVANE_FUZZ_DIR ${CMAKE_SOURCE_DIR}/fuzz)

function(tellvane_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(sources)
  foreach(src ${F_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${TELLVANE_FUZZ_DIR})
    list(APPEND sources ${abs})
  endforeach()
  tellvane_add_test(${name}_replay SOURCES ${sources} ${TELLVANE_FUZZ_DIR}/ReplayTest.cpp LIBS ${F_LIBS})
  target_compile_definitions(${name}_replay PRIVATE TELLVANE_FUZZ_CORPUS="${TELLVANE_FUZZ_DIR}/corpus/${name}")
endfunction()

include(${TELLVANE_FUZZ_DIR}/targets.cmake)
