# The distribution's hardening flags, as dpkg-buildflags gives them with every hardening
# feature on (stack protector, format checks, fortified functions, read-only relocations
# bound at start), for every build tree, not just the package's.  Only the hardening flags
# are taken: optimisation and debug information stay the build type's.
#
# Fortified functions need optimisation, and AddressSanitizer does the same checks its own
# way and does not mix with them: they are left out of unoptimised and sanitized builds.
#   tavelor_harden(SANITIZED <bool>)
option(TAVELOR_HARDENING "Build with the distribution's hardening flags" ON)

function(tavelor_harden)
  cmake_parse_arguments(H "" "SANITIZED" "" ${ARGN})
  if(NOT TAVELOR_HARDENING)
    return()
  endif()
  find_program(TAVELOR_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT TAVELOR_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: built without the distribution's hardening flags")
    return()
  endif()
  set(compile "")
  set(link "")
  set(fortify "")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${TAVELOR_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      continue()
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-D_FORTIFY_SOURCE=")
        set(fortify ${flag})
      elseif(flag MATCHES "^-(fstack-protector.*|fstack-clash-protection|fcf-protection.*|Wformat|Werror=format-security)$")
        list(APPEND compile ${flag})
      elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
        list(APPEND link ${flag})
      endif()
    endforeach()
  endforeach()
  add_compile_options(${compile})
  add_link_options(${link})
  if(fortify AND NOT H_SANITIZED)
    # -U first: a compiler that defines a level of its own would otherwise warn.
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;${fortify}>")
  endif()
  message(STATUS "Hardening: ${compile} ${link} ${fortify}")
endfunction()
