# What `cmake --install` puts where a Debian system looks for it: the programs, their manual
# pages, the desktop entry with its launcher and icons, and the help book.  Each program is
# installed only where it is built (the real-ports program only on x86).
include(GNUInstallDirs)

set(_tavelor_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(_tavelor_manuals "")

# Debian keeps manual pages compressed; -n leaves out name and time, so the file is the same
# on every build.
function(tavelor_compressed_page page out)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_SOURCE_DIR}/docs/man/${page}
            ${compressed}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page}
    VERBATIM)
  set(${out} ${compressed} PARENT_SCOPE)
endfunction()

foreach(program tavelor-sim tavelor tavelord tavelor-config tavelor-record tavelor-ctl)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  tavelor_compressed_page(${program}.1 compressed)
  list(APPEND _tavelor_manuals ${compressed})
endforeach()
if(TARGET tavelor-config)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/tavelor-config-json.md
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavelor)
endif()
if(_tavelor_manuals)
  add_custom_target(tavelor_manuals ALL DEPENDS ${_tavelor_manuals})
  install(FILES ${_tavelor_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The register maps of the Modbus card, their schema and their format's manual page, where the
# programs that drive such a device are built.
if(TARGET tavelor OR TARGET tavelord)
  tavelor_compressed_page(tavelor-modbus-map.5 _tavelor_map_page)
  add_custom_target(tavelor_map_manual ALL DEPENDS ${_tavelor_map_page})
  install(FILES ${_tavelor_map_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
  install(FILES ${CMAKE_SOURCE_DIR}/maps/labjack-t7.json ${CMAKE_SOURCE_DIR}/maps/labjack-t4.json
                ${CMAKE_SOURCE_DIR}/maps/example-0-10v-relays.json
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tavelor/maps)
  install(FILES ${CMAKE_SOURCE_DIR}/docs/modbus-map.schema.json
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/tavelor)
endif()

# The folder of the card locks, which only the group of the real-ports program may enter; the
# system makes it at each boot, in tmpfiles.d under /usr/lib whatever the library folder is.
if(TARGET tavelor)
  install(FILES ${_tavelor_packaging}/tavelor.tmpfiles DESTINATION lib/tmpfiles.d
          RENAME tavelor.conf)
endif()

# The station without a screen as a systemd service, one instance a station; installed, never
# enabled: an administrator starts the stations the lab has.
install(FILES ${_tavelor_packaging}/tavelor@.service DESTINATION lib/systemd/system)

# Each window program gets a launcher that starts it in the user's Tavelor folder, and a
# desktop entry named after it.  Both name absolute paths, which are known only when
# installing: `cmake --install --prefix` and the package choose the prefix then.
set(_tavelor_libexec ${CMAKE_INSTALL_LIBEXECDIR}/tavelor)
foreach(program tavelor-sim tavelor)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(TAVELOR_PROGRAM ${program})
    set(TAVELOR_PROGRAM_PATH \"\${prefix}/${CMAKE_INSTALL_BINDIR}/${program}\")
    set(TAVELOR_START \"\${prefix}/${_tavelor_libexec}/${program}-start\")
    string(MD5 key \"\${prefix}\")
    set(out \"${CMAKE_BINARY_DIR}/install-generated/\${key}\")
    configure_file(\"${_tavelor_packaging}/program-start.in\" \"\${out}/${program}-start\" @ONLY)
    configure_file(\"${_tavelor_packaging}/${program}.desktop.in\" \"\${out}/${program}.desktop\" @ONLY)
    file(INSTALL \"\${out}/${program}-start\" DESTINATION \"\${prefix}/${_tavelor_libexec}\"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    file(INSTALL \"\${out}/${program}.desktop\"
         DESTINATION \"\${prefix}/${CMAKE_INSTALL_DATAROOTDIR}/applications\")
  ")
endforeach()

if(TARGET tavelor-sim OR TARGET tavelor)
  # What software centres show of the package.
  install(FILES ${_tavelor_packaging}/org.example.tavelor.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  set(_tavelor_icons ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor)
  install(FILES ${_tavelor_packaging}/icons/tavelor.svg DESTINATION ${_tavelor_icons}/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${_tavelor_packaging}/icons/tavelor-${size}.png
            DESTINATION ${_tavelor_icons}/${size}x${size}/apps RENAME tavelor.png)
  endforeach()

  # The programs carry the help book inside them; the installed copy is for reading in a
  # browser, so it is documentation.  Taken as it is when installing, so a page added later
  # needs no new configure.
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/help/
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavelor/help
          OPTIONAL
          FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.png" PATTERN "*.svg")
  # Registered with doc-base, so documentation browsers list it.
  install(FILES ${_tavelor_packaging}/debian/tavelor-help.doc-base
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc-base RENAME tavelor-help)
endif()

# The copyright and the changelog, where Debian keeps them; the changelog compressed like
# the manual pages.
set(_tavelor_changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${_tavelor_changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${_tavelor_packaging}/debian/changelog
          ${_tavelor_changelog}
  DEPENDS ${_tavelor_packaging}/debian/changelog
  VERBATIM)
add_custom_target(tavelor_changelog ALL DEPENDS ${_tavelor_changelog})
install(FILES ${_tavelor_packaging}/debian/copyright ${_tavelor_changelog}
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavelor)

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
