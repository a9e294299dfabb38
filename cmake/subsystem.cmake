# One static library per subsystem folder under src/, named qv_<folder>;
# one GoogleTest program per folder under tests/, named test_<folder>.

function(qv_subsystem name)
  # A subsystem's sources may sit in subfolders (the platform layer's wings).
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  # A subsystem may start header-only; the empty file keeps it a library.
  add_library(qv_${name} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(qv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  set(deps ${ARGN})
  list(TRANSFORM deps PREPEND qv_)
  target_link_libraries(qv_${name} PUBLIC ${deps})
endfunction()

# Every test runs headless: SDL gets its offscreen video and dummy audio
# drivers whatever the caller's environment says.
set(QV_TEST_ENV env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy)

function(qv_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  # Tests follow their subsystem's subfolders; other folders of tests
  # (a helper program, a corpus) are not part of the suite.
  file(GLOB wings LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/${name}/*)
  foreach(wing ${wings})
    if(IS_DIRECTORY ${wing})
      get_filename_component(wing ${wing} NAME)
      file(GLOB wing_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/${wing}/*.cpp)
      list(APPEND sources ${wing_sources})
    endif()
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  set(deps ${ARGN})
  list(TRANSFORM deps PREPEND qv_)
  target_link_libraries(test_${name} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE QV_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  set_target_properties(test_${name} PROPERTIES CROSSCOMPILING_EMULATOR "${QV_TEST_ENV}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60)
endfunction()
