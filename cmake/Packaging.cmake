# The installation's shared files (samples, manual pages, the technician's
# guide) and the packages cpack makes of it: on Windows the NSIS installer
# (<name>-<version>-setup.exe) and a portable zip of the same files, on Linux
# a .deb. scripts/package.sh makes all three into dist/.

# The sample files: loaders for the simulated radio only (samples/bootcode,
# never where the programs look for a radio's loader), a firmware and a
# codeplug to try the jobs with.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/bootcode DESTINATION ${RADIO_INSTALL_SAMPLES} FILES_MATCHING PATTERN "*.mot")
install(FILES ${PROJECT_SOURCE_DIR}/samples/firmware.0 ${PROJECT_SOURCE_DIR}/samples/codeplug.0
    DESTINATION ${RADIO_INSTALL_SAMPLES})

# A manual page for each command line, made from its --help by help2man
# (Linux builds; the programs must run on the build machine).
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
    find_program(RADIO_HELP2MAN help2man)
    if(RADIO_HELP2MAN)
        set(pages "")
        foreach(entry "kindlemark-cli|firmware upgrade of portable radios over the serial line"
                      "plugsmith-cli|codeplug programming, radio information and Regional ID of portable radios")
            string(REPLACE "|" ";" entry "${entry}")
            list(GET entry 0 program)
            list(GET entry 1 summary)
            set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
            add_custom_command(OUTPUT ${page}.gz
                COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                COMMAND ${RADIO_HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${summary}
                    --include=${PROJECT_SOURCE_DIR}/docs/man/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
                COMMAND gzip -9nf ${page}
                DEPENDS ${program} ${PROJECT_SOURCE_DIR}/docs/man/${program}.h2m
                COMMENT "Manual page of ${program}"
                VERBATIM)
            list(APPEND pages ${page}.gz)
        endforeach()
        add_custom_target(manpages ALL DEPENDS ${pages})
        install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
        message(STATUS "No help2man: the installation has no manual pages")
    endif()
endif()

# The technician's guide, docs/guide/guide.md made into HTML when the
# installation is made, with the screenshots the test run took of the real
# windows (tests/wine/gui-windows.sh): RADIO_GUIDE_SCREENSHOTS names their
# folder. Needs Python's markdown module (Debian: python3-markdown).
set(RADIO_GUIDE_SCREENSHOTS "${PROJECT_SOURCE_DIR}/build-win/screenshots" CACHE PATH
    "Screenshots for the technician's guide (tests/wine/gui-windows.sh writes them)")
option(RADIO_GUIDE_REQUIRE_SCREENSHOTS "Fail the installation when a screenshot of the guide is missing" OFF)
find_program(RADIO_PYTHON NAMES python3 HINTS /usr/bin)
set(radio_guide_python "")
if(RADIO_PYTHON)
    execute_process(COMMAND ${RADIO_PYTHON} -c "import markdown" RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        set(radio_guide_python ${RADIO_PYTHON})
    endif()
endif()
if(radio_guide_python)
    set(require "")
    if(RADIO_GUIDE_REQUIRE_SCREENSHOTS)
        set(require --require-screenshots)
    endif()
    install(CODE "
        execute_process(COMMAND \"${radio_guide_python}\" \"${PROJECT_SOURCE_DIR}/docs/guide/make-guide.py\"
                --messages \"${PROJECT_SOURCE_DIR}/messages/MessageList.h\"
                --screenshots \"${RADIO_GUIDE_SCREENSHOTS}\" ${require}
                --version \"${RADIO_VERSION}\"
                --out \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RADIO_INSTALL_GUIDE}\"
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"The technician's guide could not be made\")
        endif()")
else()
    message(STATUS "No Python markdown module (python3-markdown): the installation has no technician's guide")
endif()

# ---- cpack ----

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME radiotools)
set(CPACK_PACKAGE_VERSION ${RADIO_VERSION})
set(CPACK_PACKAGE_VENDOR radiotools)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service programs for portable two-way radios: firmware upgrade and codeplug programming")
set(CPACK_PACKAGE_DESCRIPTION "Kindlemark upgrades a radio's firmware; Plugsmith writes a codeplug, shows the radio's
information and programs its Regional ID. Both as desktop programs and as command lines
(kindlemark-cli, plugsmith-cli), over an RS-232 programming cable, with a built-in simulated
radio (port sim) to try everything without hardware.")
set(CPACK_PACKAGE_CONTACT "radiotools maintainers <maintainers@radiotools.invalid>")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
    set(CPACK_GENERATOR NSIS64 ZIP)
    # A 64-bit installer for the 64-bit programs: it runs where no 32-bit
    # program can (wine64 alone), and writes its registry entries in the
    # 64-bit view.
    set(CPACK_NSIS_DEFINES "  Target amd64-unicode")
    set(CPACK_PACKAGE_FILE_NAME radiotools-${RADIO_VERSION}-win64)
    # The installer is <name>-<version>-setup.exe (cmake/CPackOptions.cmake).
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/CPackOptions.cmake)
    set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kindlemark and Plugsmith")
    set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY radiotools)
    set(CPACK_NSIS_DISPLAY_NAME "Kindlemark and Plugsmith")
    # The installer's title and the Start-menu folder's name.
    set(CPACK_NSIS_PACKAGE_NAME "Kindlemark and Plugsmith")
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
    set(CPACK_NSIS_INSTALLED_ICON_NAME Plugsmith.exe)
    set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/plugsmith/gui/plugsmith.ico)
    set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/plugsmith/gui/plugsmith.ico)
    # Start menu: both programs (the uninstaller's entry comes with cpack's).
    set(CPACK_PACKAGE_EXECUTABLES Kindlemark Kindlemark Plugsmith Plugsmith)
    if(radio_guide_python)
        set(CPACK_NSIS_MENU_LINKS "${RADIO_INSTALL_GUIDE}/index.html" "Technician's Guide")
    endif()
    # The Uninstall entry's values that cpack does not write.
    file(READ ${PROJECT_SOURCE_DIR}/cmake/nsis-install-extra.nsh CPACK_NSIS_EXTRA_INSTALL_COMMANDS)
    # The registry key named after the vendor, which cpack's uninstaller leaves.
    file(READ ${PROJECT_SOURCE_DIR}/cmake/nsis-uninstall-extra.nsh CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # Qt's platform plugins (xcb, wayland) are loaded, not linked.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
include(CPack)
