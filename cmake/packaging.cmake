# What an installation holds beyond the programs: data, menu entry, icon, AppStream
# metainfo and manual pages; and the Debian package made from those rules
# (cpack -G DEB in a build folder).

# The date of the version declared in project(), for the metainfo's release list.
set(VOKAR_RELEASE_DATE "2026-12-13")
set(VOKAR_APPSTREAM_ID "org.example.vokar" CACHE STRING
    "AppStream component id: the reverse domain name of the project's web site, then vokar")
set(VOKAR_WEB_URL "https://vokar.example.org" CACHE STRING
    "The project's web site: the metainfo's home page, with the manual's pictures under help/images/")
set(VOKAR_MAINTAINER "Vokar maintainers <maintainers@vokar.example.org>" CACHE STRING
    "Maintainer field of the Debian package")

set(generated ${CMAKE_BINARY_DIR}/share)
configure_file(${CMAKE_SOURCE_DIR}/data/vokar.metainfo.xml.in
               ${generated}/metainfo/${VOKAR_APPSTREAM_ID}.metainfo.xml @ONLY)

# The package's copyright statement and its changelog, filled in from the
# project's declaration, the release date and the maintainer. The version has no
# Debian revision, so the package is native and its changelog is changelog.gz.
string(SUBSTRING "${VOKAR_RELEASE_DATE}" 0 4 VOKAR_RELEASE_YEAR)
execute_process(COMMAND date -u -R -d "${VOKAR_RELEASE_DATE}"
                OUTPUT_VARIABLE VOKAR_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_SOURCE_DIR}/data/debian/copyright.in ${generated}/doc/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/data/debian/changelog.in ${generated}/doc/changelog @ONLY)
add_custom_command(OUTPUT ${generated}/doc/changelog.gz
                   COMMAND gzip -9 -n -f -k ${generated}/doc/changelog
                   DEPENDS ${generated}/doc/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(vokar_changelog ALL DEPENDS ${generated}/doc/changelog.gz)

# Manual pages: roff with the version filled in, compressed as Debian installs them.
set(man_pages "")
foreach(page vokar vokar-analyze vokar-song)
  configure_file(${CMAKE_SOURCE_DIR}/data/man/${page}.1.in ${generated}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${generated}/man/${page}.1.gz
                     COMMAND gzip -9 -n -f -k ${generated}/man/${page}.1
                     DEPENDS ${generated}/man/${page}.1
                     COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND man_pages ${generated}/man/${page}.1.gz)
endforeach()
add_custom_target(vokar_man_pages ALL DEPENDS ${man_pages})

# The data folder without what the build turns into other files.
install(DIRECTORY data/ DESTINATION share/vokar
        PATTERN "man" EXCLUDE PATTERN "debian" EXCLUDE PATTERN "*.in" EXCLUDE
        PATTERN "vokar.desktop" EXCLUDE)
# The desktop's menu entry, icon and software-centre data, where desktops look.
install(FILES data/vokar.desktop DESTINATION share/applications)
install(FILES data/vokar.png DESTINATION share/icons/hicolor/128x128/apps)
install(FILES ${generated}/metainfo/${VOKAR_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${man_pages} DESTINATION share/man/man1)
install(FILES ${generated}/doc/copyright ${generated}/doc/changelog.gz DESTINATION share/doc/vokar)
# The installation defaults name the data folder of the prefix actually installed
# to (cmake --install --prefix, and the package's /usr, may differ from the
# configured one).
install(CODE "set(setting_defaults [==[${VOKAR_SETTING_DEFAULTS}]==])")
install(CODE [[
  set(data "${CMAKE_INSTALL_PREFIX}/share/vokar")
  file(WRITE "$ENV{DESTDIR}${data}/settings.defaults"
       "vokar-settings 1\nExedir\tstr\t${data}\n${setting_defaults}")
]])

# The Debian package: vokar_VERSION_ARCH.deb. Library dependencies come from the
# binaries (dpkg-shlibdeps) and are added to the ones named here: the data the
# program finds at run time (a General MIDI SoundFont, the fonts it draws with).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vokar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vokar")
set(CPACK_PACKAGE_CONTACT ${VOKAR_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "singing practice: sing along a MIDI or karaoke song and see your pitch")
set(CPACK_PACKAGE_DESCRIPTION
    "Vokar plays a MIDI or karaoke file through a synthesizer, listens to the\n"
    "microphone and draws the pitch you sing over the melody on a scrolling score,\n"
    "with the lyrics, level meters, the sung note, transposition and recording of\n"
    "your voice. It comes with vokar-song, which shows what Vokar finds in a song\n"
    "file, and vokar-analyze, which runs its pitch analysis over a recording.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VOKAR_WEB_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fluid-soundfont-gm | timgm6mb-soundfont, fonts-liberation")
# The Help and Web buttons open their pages with xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
