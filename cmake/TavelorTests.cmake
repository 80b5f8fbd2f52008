# One place registers every test executable; window tests run on Qt's offscreen platform.
include(GoogleTest)
find_package(GTest REQUIRED)

function(tavelor_add_test name)
  cmake_parse_arguments(T "UI" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  if(T_UI)
    set(env QT_QPA_PLATFORM=offscreen)
  else()
    set(env "")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "${env}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Fails the configure step when a target links, directly or through its interface, anything of Qt.
function(tavelor_forbid_qt target)
  _tavelor_forbid_links(${target} "Qt[0-9]*::|[Qq]t6|[Qq]t5" "must not depend on Qt")
endfunction()

# The same for anything of Qt beyond Core: a program without a display must be able to run it.
function(tavelor_forbid_qt_gui target)
  _tavelor_forbid_links(${target} "Qt[0-9]*::(Gui|Widgets|OpenGL)|tavelor_ui"
    "may depend on Qt Core only")
endfunction()

function(_tavelor_forbid_links target pattern what)
  # Deferred arguments are evaluated late, so the arguments are written into the call now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _tavelor_check_links [[${target}]] [[${pattern}]] [[${what}]])")
endfunction()

function(_tavelor_check_links target pattern what)
  foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES INCLUDE_DIRECTORIES)
    get_target_property(values ${target} ${prop})
    if(values)
      foreach(v IN LISTS values)
        if(v MATCHES "${pattern}")
          message(FATAL_ERROR "${target} ${what}, but ${prop} holds ${v}")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
