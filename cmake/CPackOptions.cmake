# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the Windows
# installer is <name>-<version>-setup.exe, the portable zip keeps
# <name>-<version>-win64.zip.
if(CPACK_GENERATOR MATCHES "^NSIS")
    set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-setup")
endif()
