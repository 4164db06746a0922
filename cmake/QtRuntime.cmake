# The Windows build of the desktop programs and their tests: Qt's DLLs use
# the shared mingw runtime, so the targets that link Qt do too, and each gets
# beside it, after every link, the DLLs and Qt plugins it loads
# (DeployRuntime.cmake finds them from the imports); so does its installation.

# The folders of the mingw runtime DLLs (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1), as the compiler finds them.
set(RADIO_RUNTIME_SEARCH "")
if(WIN32)
    get_filename_component(qt_bin "${Qt6Core_DIR}/../../../bin" ABSOLUTE)
    list(APPEND RADIO_RUNTIME_SEARCH ${qt_bin})
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
            OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
            message(FATAL_ERROR "The compiler does not find ${dll}")
        endif()
        get_filename_component(folder ${found} DIRECTORY)
        list(APPEND RADIO_RUNTIME_SEARCH ${folder})
    endforeach()
    list(REMOVE_DUPLICATES RADIO_RUNTIME_SEARCH)
    find_program(RADIO_OBJDUMP NAMES x86_64-w64-mingw32-objdump objdump REQUIRED)
endif()

# radio_qt_runtime(target [INSTALL] PLUGINS plugin-target...): on Windows,
# links target against the shared runtime and deploys its DLLs and the named Qt
# plugins (e.g. Qt6::QWindowsIntegrationPlugin) beside it; with INSTALL, beside
# the installed program too (install(TARGETS) installs the program itself).
# Elsewhere it does nothing.
function(radio_qt_runtime target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(R "INSTALL" "" "PLUGINS" ${ARGN})
    # The directory's -static options are for the programs without Qt.
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS "")
    set(plugins "")
    foreach(plugin IN LISTS R_PLUGINS)
        list(APPEND plugins "$<TARGET_PROPERTY:${plugin},QT_PLUGIN_TYPE>/$<TARGET_FILE:${plugin}>")
    endforeach()
    # Lists cross the command line joined by "|".
    list(JOIN plugins "|" plugins)
    list(JOIN RADIO_RUNTIME_SEARCH "|" search)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DDESTINATION=$<TARGET_FILE_DIR:${target}>
            "-DPLUGINS=${plugins}" "-DSEARCH=${search}" -DOBJDUMP=${RADIO_OBJDUMP}
            -P ${PROJECT_SOURCE_DIR}/cmake/DeployRuntime.cmake
        COMMENT "Deploying the DLLs and Qt plugins of ${target}"
        VERBATIM)
    if(NOT R_INSTALL)
        return()
    endif()
    # The installation gets them by the same step, beside the installed program.
    install(CODE "
        execute_process(COMMAND \"${CMAKE_COMMAND}\" -DPROGRAM=$<TARGET_FILE:${target}>
                \"-DDESTINATION=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${RADIO_INSTALL_BIN}\"
                \"-DPLUGINS=${plugins}\" \"-DSEARCH=${search}\" -DOBJDUMP=${RADIO_OBJDUMP}
                -P \"${PROJECT_SOURCE_DIR}/cmake/DeployRuntime.cmake\"
            RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR \"Deploying the DLLs and Qt plugins of ${target} failed\")
        endif()")
endfunction()
