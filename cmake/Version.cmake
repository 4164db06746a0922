# The version of every program: project(VERSION), and when the source is a
# git checkout "+g" and the commit, e.g. "1.0.0+g2a6e3ef". Without git or
# outside a checkout it is the project's version alone. A new commit
# reconfigures the build, so the version never names an older one.
set(RADIO_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --short=7 HEAD
        OUTPUT_VARIABLE radio_commit RESULT_VARIABLE radio_git_status
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(radio_git_status EQUAL 0 AND radio_commit MATCHES "^[0-9a-f]+$")
        set(RADIO_VERSION "${PROJECT_VERSION}+g${radio_commit}")
        # HEAD, the branch it names, and the packed refs: what a commit changes.
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} symbolic-ref -q HEAD
            OUTPUT_VARIABLE radio_branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        foreach(ref HEAD ${radio_branch} packed-refs)
            execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute
                    --git-path ${ref}
                OUTPUT_VARIABLE radio_ref_file OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
            if(radio_ref_file AND EXISTS ${radio_ref_file})
                set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${radio_ref_file})
            endif()
        endforeach()
    endif()
endif()
message(STATUS "Version ${RADIO_VERSION}")

# The header never changes; configure_file leaves an unchanged file alone, so
# a new commit recompiles RadioVersion.cpp and relinks, nothing more.
configure_file(${CMAKE_CURRENT_LIST_DIR}/RadioVersion.h.in ${CMAKE_BINARY_DIR}/generated/RadioVersion.h COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/RadioVersion.cpp.in ${CMAKE_BINARY_DIR}/generated/RadioVersion.cpp @ONLY)
add_library(radio_version STATIC ${CMAKE_BINARY_DIR}/generated/RadioVersion.cpp)
target_include_directories(radio_version PUBLIC ${CMAKE_BINARY_DIR}/generated)

# radio_windows_resources(target NAME "Display name" DESCRIPTION "..." ICON file.ico
#                         [GUI]): on Windows, gives the executable target its
# version resource, its icon and its application manifest. Elsewhere nothing.
function(radio_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(R "" "NAME;DESCRIPTION;ICON" "" ${ARGN})
    set(RADIO_RC_NAME "${R_NAME}")
    set(RADIO_RC_DESCRIPTION "${R_DESCRIPTION}")
    set(RADIO_RC_FILE "$<TARGET_FILE_NAME:${target}>")
    get_filename_component(RADIO_RC_ICON ${R_ICON} ABSOLUTE)
    set(RADIO_RC_MANIFEST ${PROJECT_SOURCE_DIR}/cmake/windows.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc}.in @ONLY)
    file(GENERATE OUTPUT ${rc} INPUT ${rc}.in)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${RADIO_RC_ICON} ${RADIO_RC_MANIFEST})
endfunction()
