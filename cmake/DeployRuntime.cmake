# Puts beside a Windows program the DLLs and Qt plugins it loads, found by
# reading the imports of the program and of its plugins (mingw objdump), so
# that the list never goes stale. Run as a script:
#
#   cmake -DPROGRAM=<exe> -DDESTINATION=<folder> -DPLUGINS=<type/file.dll|...>
#         -DSEARCH=<folder|...> -DOBJDUMP=<x86_64-w64-mingw32-objdump>
#         -P DeployRuntime.cmake
#
# PLUGINS and SEARCH are lists joined by "|".
# PLUGINS: each plugin DLL as "<plugin type>/<path>", copied to
# DESTINATION/<plugin type>/ (e.g. "platforms/.../qwindows.dll").
# SEARCH: the folders that hold the DLLs to deploy (Qt's bin, the mingw
# runtime's). An import found in none of them must be one of Windows' own
# DLLs; one that looks like Qt's or the compiler runtime's fails the step.
cmake_minimum_required(VERSION 3.25)
foreach(required PROGRAM DESTINATION SEARCH OBJDUMP)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "DeployRuntime.cmake: ${required} is not set")
    endif()
endforeach()

string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
string(REPLACE "|" ";" SEARCH "${SEARCH}")

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${OBJDUMP})

set(plugin_files "")
foreach(plugin IN LISTS PLUGINS)
    string(REGEX MATCH "^([^/]+)/(.+)$" parsed "${plugin}")
    set(type ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    file(MAKE_DIRECTORY ${DESTINATION}/${type})
    file(COPY_FILE ${file} ${DESTINATION}/${type}/ ONLY_IF_DIFFERENT)
    list(APPEND plugin_files ${file})
endforeach()

file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${PROGRAM}
    LIBRARIES ${plugin_files}
    DIRECTORIES ${SEARCH}
    RESOLVED_DEPENDENCIES_VAR found
    UNRESOLVED_DEPENDENCIES_VAR unresolved
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-")

foreach(name IN LISTS unresolved)
    if(name MATCHES "^([Qq][Tt]6|lib)")
        message(FATAL_ERROR "DeployRuntime.cmake: ${PROGRAM} needs ${name}, found in none of ${SEARCH}")
    endif()
endforeach()
foreach(dll IN LISTS found)
    get_filename_component(name ${dll} NAME)
    file(COPY_FILE ${dll} ${DESTINATION}/${name} ONLY_IF_DIFFERENT)
endforeach()
