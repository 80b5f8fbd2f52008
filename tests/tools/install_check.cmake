# Installs the build into a scratch prefix and checks that every file lands where a Debian
# system looks for it.  Run as: cmake -DBUILD_DIR=... -DPREFIX=... -DSOURCE_DIR=...
#   -DWITH_SIM=0|1 -DWITH_REAL=0|1 -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

set(expected bin/tavelor-config share/man/man1/tavelor-config.1.gz
  share/doc/tavelor/tavelor-config-json.md
  bin/tavelor-record share/man/man1/tavelor-record.1.gz
  bin/tavelor-ctl share/man/man1/tavelor-ctl.1.gz
  share/doc/tavelor/copyright share/doc/tavelor/changelog.gz
  lib/systemd/system/tavelor@.service)
if(WITH_SIM)
  list(APPEND expected
    bin/tavelor-sim
    share/man/man1/tavelor-sim.1.gz
    share/applications/tavelor-sim.desktop
    libexec/tavelor/tavelor-sim-start
    share/metainfo/org.example.tavelor.metainfo.xml
    share/icons/hicolor/scalable/apps/tavelor.svg)
  foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/tavelor.png)
  endforeach()
  if(EXISTS "${SOURCE_DIR}/resources/help")
    list(APPEND expected share/doc/tavelor/help/index.html share/doc-base/tavelor-help)
  endif()
endif()
if(WITH_REAL)
  list(APPEND expected bin/tavelor share/man/man1/tavelor.1.gz
    share/applications/tavelor.desktop libexec/tavelor/tavelor-start)
endif()

set(missing "")
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    string(APPEND missing " ${path}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed:${missing}")
endif()

# The installed tool runs where it is.
execute_process(COMMAND "${PREFIX}/bin/tavelor-config" --help RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed tavelor-config --help exits with ${status}")
endif()

execute_process(COMMAND "${PREFIX}/bin/tavelor-record" --help RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed tavelor-record --help exits with ${status}")
endif()

# Each launcher must start its installed program in the user's folder, by absolute path.
set(launched "")
if(WITH_SIM)
  list(APPEND launched tavelor-sim)
endif()
if(WITH_REAL)
  list(APPEND launched tavelor)
endif()
foreach(program IN LISTS launched)
  file(READ "${PREFIX}/share/applications/${program}.desktop" entry)
  foreach(line "Type=Application" "TryExec=${PREFIX}/bin/${program}"
               "Exec=${PREFIX}/libexec/tavelor/${program}-start" "Icon=tavelor")
    string(FIND "${entry}" "\n${line}\n" at)
    if(at LESS 0)
      message(FATAL_ERROR "${program}.desktop lacks the line ${line}:\n${entry}")
    endif()
  endforeach()
  file(READ "${PREFIX}/libexec/tavelor/${program}-start" launcher)
  string(FIND "${launcher}" "exec '${PREFIX}/bin/${program}'" at)
  if(at LESS 0)
    message(FATAL_ERROR "the launcher does not start ${PREFIX}/bin/${program}:\n${launcher}")
  endif()
  execute_process(COMMAND test -x "${PREFIX}/libexec/tavelor/${program}-start" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the launcher ${program}-start is not executable")
  endif()
endforeach()

# Manual pages are gzip files, as man-db and Debian expect.
file(GLOB manuals "${PREFIX}/share/man/man1/*.1.gz")
foreach(manual IN LISTS manuals)
  file(READ "${manual}" head LIMIT 2 HEX)
  if(NOT head STREQUAL "1f8b")
    message(FATAL_ERROR "${manual} is not compressed with gzip")
  endif()
endforeach()
message(STATUS "installed and checked: ${expected}")
