# What `cmake --install` puts where (the file-system hierarchy under the
# prefix), and the Debian package CPack makes of it. The benchmarks and the
# tests are not installed.
set(QUORVANE_APP_ID com.velmorasoftware.Quorvane)
set(QUORVANE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(QUORVANE_COMMANDS quorvane quorvane-report accpac-signon accpac-demo)

install(TARGETS ${QUORVANE_COMMANDS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${packaging}/${QUORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/${QUORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/quorvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${packaging}/completions/quorvane-report ${packaging}/completions/accpac-signon
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The copyright and the changelog, compressed as Debian wants it (-n: no name
# or time stamp, so that the same source gives the same file).
file(MAKE_DIRECTORY ${generated})
add_custom_command(OUTPUT ${generated}/changelog.gz
                   COMMAND ${CMAKE_COMMAND} -E copy ${packaging}/changelog ${generated}/changelog
                   COMMAND gzip -9nf ${generated}/changelog
                   DEPENDS ${packaging}/changelog VERBATIM)
add_custom_target(quorvane_changelog ALL DEPENDS ${generated}/changelog.gz)
install(FILES ${packaging}/copyright ${generated}/changelog.gz DESTINATION ${QUORVANE_DOCDIR})

# The files only the package needs, made from what the build already has:
# a manual page per command from its --help and --version (help2man), and
# the icon's bitmap sizes from the SVG (rsvg-convert).
option(QUORVANE_PACKAGE_FILES "Make the manual pages and the icon sizes" OFF)
if(QUORVANE_PACKAGE_FILES)
    find_program(HELP2MAN help2man REQUIRED)
    find_program(RSVG_CONVERT rsvg-convert REQUIRED)
    set(summary_quorvane "resolve an ACCPAC company's security into a security matrix")
    set(summary_quorvane-report "write the security matrix of the signed-on ACCPAC company")
    set(summary_accpac-signon "sign on to an ACCPAC company database for this desktop")
    set(summary_accpac-demo "create an ACCPAC company database")
    # A synopsis of each mode and examples, where the --help text has none.
    foreach(command quorvane quorvane-report)
        set(include_${command} --include=${packaging}/man/${command}.h2m)
        set(depends_${command} ${packaging}/man/${command}.h2m)
    endforeach()
    set(pages)
    foreach(command ${QUORVANE_COMMANDS})
        set(page ${generated}/man/${command}.1)
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/man
            COMMAND ${HELP2MAN} --no-info --section=1 --name=${summary_${command}}
                    ${include_${command}} --output=${page} $<TARGET_FILE:${command}>
            COMMAND gzip -9nf ${page}
            DEPENDS ${command} ${depends_${command}} VERBATIM)
        list(APPEND pages ${page}.gz)
    endforeach()
    set(icons)
    foreach(size 16 24 32 48 64 128 256 512)
        set(icon ${generated}/icons/${size}x${size}/quorvane.png)
        add_custom_command(
            OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}/icons/${size}x${size}
            COMMAND ${RSVG_CONVERT} --width=${size} --height=${size}
                    --output=${icon} ${packaging}/quorvane.svg
            DEPENDS ${packaging}/quorvane.svg VERBATIM)
        list(APPEND icons ${icon})
        install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(quorvane_package_files ALL DEPENDS ${pages} ${icons})
    install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The installed program, tried from a read-only prefix by a user whose home
# is a temporary folder.
if(QUORVANE_BUILD_TESTS)
    add_test(NAME install
             COMMAND /bin/bash ${packaging}/tests/check-install ${CMAKE_BINARY_DIR}
                     ${CMAKE_COMMAND})
    set_tests_properties(install PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")
endif()

# The Debian package: quorvane_<version>_amd64.deb. Its Depends come from the
# shared libraries the commands link (dpkg-shlibdeps), plus the Qt plugins
# they load at run time, which no link shows.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "Velmora Software")
set(CPACK_PACKAGE_CONTACT "Velmora Software <support@velmorasoftware.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ACCPAC security reporting: users, groups and rights as one matrix")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${packaging}/description)
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.velmorasoftware.com/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Printed pages and PDF files embed an installed font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_SOURCE_DIR}/dist)
include(CPack)
