# radio_desktop_program(Name LIBRARY lib SOURCES src... LINKS dep... DESCRIPTION "..."):
# a desktop program of the radio tools, from the files of its folder (the
# current source folder):
#  - lib, a static library of SOURCES and <name>.qrc (name: Name in lower
#    case), with moc and rcc, its folder as include folder, linked to LINKS;
#  - the executable Name from main.cpp, a Windows GUI program with its version
#    resource (DESCRIPTION, icon <name>.ico) and the Qt runtime beside it;
#  - installed with, outside Windows, <name>.desktop and its icons
#    (<name>.svg and the 64-pixel <name>.png).
# The icons: <name>.svg at 256, 48, 32 and 16 pixels, made with ImageMagick:
#   convert -background none -density 384 <name>.svg -define icon:auto-resize=256,48,32,16 <name>.ico
function(radio_desktop_program name)
    cmake_parse_arguments(P "" "LIBRARY;DESCRIPTION" "SOURCES;LINKS" ${ARGN})
    string(TOLOWER ${name} base)
    add_library(${P_LIBRARY} STATIC ${P_SOURCES} ${base}.qrc)
    set_target_properties(${P_LIBRARY} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_include_directories(${P_LIBRARY} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${P_LIBRARY} PUBLIC ${P_LINKS})

    add_executable(${name} WIN32 main.cpp)
    target_link_libraries(${name} PRIVATE ${P_LIBRARY})
    radio_windows_resources(${name} NAME "${name}" DESCRIPTION "${P_DESCRIPTION}" ICON ${base}.ico)
    radio_qt_runtime(${name} INSTALL PLUGINS Qt6::QWindowsIntegrationPlugin Qt6::QWindowsVistaStylePlugin)

    install(TARGETS ${name} RUNTIME DESTINATION ${RADIO_INSTALL_BIN})
    if(NOT WIN32)
        install(FILES ${base}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
        install(FILES ${base}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
        install(FILES ${base}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
    endif()
endfunction()
