# Installation and the Debian package (scripts/package): the application and quillora-cli, the
# tool's manual page and bash completion (both made from the tool at build time), the desktop
# entry, the icon in the hicolor theme and the AppStream metadata.
include(GNUInstallDirs)

set(QUILLORA_APP_ID "example.quillora.Quillora")
string(TIMESTAMP QUILLORA_RELEASE_DATE "%Y-%m-%d" UTC)

install(TARGETS quillora quillora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES "${PROJECT_SOURCE_DIR}/data/${QUILLORA_APP_ID}.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file("${PROJECT_SOURCE_DIR}/data/${QUILLORA_APP_ID}.metainfo.xml.in"
               "${PROJECT_BINARY_DIR}/data/${QUILLORA_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/data/${QUILLORA_APP_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${PROJECT_SOURCE_DIR}/data/icons/quillora.svg"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUILLORA_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
    install(FILES "${PROJECT_SOURCE_DIR}/data/icons/quillora-${size}.png"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${QUILLORA_APP_ID}.png)
endforeach()

# The manual page and the completion come from running the tool, which a sanitizer or fuzz build
# would check for leaks on the way: those builds make neither.
if(NOT QUILLORA_SANITIZE AND NOT QUILLORA_FUZZ)
    set(_cli_docs "${PROJECT_BINARY_DIR}/cli-docs")
    add_custom_command(
        OUTPUT "${_cli_docs}/quillora-cli.1.gz" "${_cli_docs}/quillora-cli.bash"
        COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/cli_docs.sh" "$<TARGET_FILE:quillora-cli>"
                "${PROJECT_VERSION}" "${_cli_docs}"
        DEPENDS quillora-cli "${PROJECT_SOURCE_DIR}/cmake/cli_docs.sh"
        COMMENT "Writing quillora-cli's manual page and bash completion"
        VERBATIM)
    add_custom_target(quillora_cli_docs ALL
        DEPENDS "${_cli_docs}/quillora-cli.1.gz" "${_cli_docs}/quillora-cli.bash")
    install(FILES "${_cli_docs}/quillora-cli.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES "${_cli_docs}/quillora-cli.bash"
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME quillora-cli)
endif()

set(CPACK_PACKAGE_NAME "quillora")
set(CPACK_PACKAGE_VENDOR "Quillora")
set(CPACK_PACKAGE_CONTACT "Quillora <support@quillora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Finds the frame over Bluetooth, gives it WiFi, and sends it pictures (fitted to the panel, "
    "edited, filtered), manages its albums and playlists, settings and quiet hours, reads its "
    "logs and updates its firmware over the home network. Includes quillora-cli, which does the "
    "same from a terminal.")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "${QUILLORA_BUILD_NUMBER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://support.quillora.example")
# The libraries it links come from dpkg-shlibdeps. Qt's plugins are loaded, not linked: X11's
# comes with libqt6gui6, WebP pictures need the image format plugins, Wayland its own; the
# frames are found through BlueZ.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez, qt6-wayland")
set(CPACK_GENERATOR "DEB")
include(CPack)
