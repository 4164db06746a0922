# Puts beside a Windows program the DLLs and Qt plugins it loads, found by
# reading the imports of the program, of its plugins and of every DLL they
# bring (objdump -p, recursively), so that the list never goes stale. Run as a script:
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

# Windows finds a DLL by its name in any case; the folders are searched so.
foreach(folder IN LISTS SEARCH)
    file(GLOB dlls ${folder}/*.dll)
    foreach(dll IN LISTS dlls)
        get_filename_component(name ${dll} NAME)
        string(TOLOWER ${name} name)
        if(NOT DEFINED dll_${name})
            set(dll_${name} ${dll})
        endif()
    endforeach()
endforeach()

# The program's and plugins' imports, then the imports of each DLL found.
set(pending ${PROGRAM})
foreach(plugin IN LISTS PLUGINS)
    string(REGEX MATCH "^([^/]+)/(.+)$" parsed "${plugin}")
    set(type ${CMAKE_MATCH_1})
    set(file ${CMAKE_MATCH_2})
    get_filename_component(name ${file} NAME)
    file(MAKE_DIRECTORY ${DESTINATION}/${type})
    file(COPY_FILE ${file} ${DESTINATION}/${type}/${name} ONLY_IF_DIFFERENT)
    list(APPEND pending ${file})
endforeach()
set(looked_at "")
while(pending)
    list(POP_FRONT pending file)
    execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "DeployRuntime.cmake: ${OBJDUMP} cannot read ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" name)
        if(name IN_LIST looked_at)
            continue()
        endif()
        list(APPEND looked_at ${name})
        if(DEFINED dll_${name})
            get_filename_component(found_name ${dll_${name}} NAME)
            file(COPY_FILE ${dll_${name}} ${DESTINATION}/${found_name} ONLY_IF_DIFFERENT)
            list(APPEND pending ${dll_${name}})
        elseif(name MATCHES "^(qt6|lib)")
            message(FATAL_ERROR "DeployRuntime.cmake: ${file} needs ${name}, found in none of ${SEARCH}")
        endif()
    endforeach()
endwhile()
