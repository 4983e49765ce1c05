find_package(GTest REQUIRED)

# tellvane_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS slow] [TIMEOUT s] [NO_MAIN]
#                   [WRAPPER program args...])
# One GoogleTest executable, registered as one ctest entry. Every test runs with no display and
# with HOME and XDG folders inside the build tree, so that no test touches the user's own files.
function(tellvane_add_test name)
  cmake_parse_arguments(T "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;WRAPPER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock tellvane_testsupport)
  if(NOT T_NO_MAIN)
    target_link_libraries(${name} PRIVATE tellvane_testmain)
  endif()
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  if(T_WRAPPER)
    add_test(NAME ${name} COMMAND ${T_WRAPPER} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;XDG_CACHE_HOME=${home}/cache;XDG_RUNTIME_DIR=${home}/run;DBUS_SESSION_BUS_ADDRESS=unix:path=${home}/run/no-session-bus;TELLVANE_RESOURCE_DIR=${CMAKE_BINARY_DIR}/bin;TELLVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  file(MAKE_DIRECTORY ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()
