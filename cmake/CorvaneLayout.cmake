# Where things land. The tracker resolves its data files as "../../../data/" from the directory of its
# executable, so the build tree and the installed tree share one shape:
#   <root>/apps/corvane-tracker/bin/corvane-tracker
#   <root>/data/frabk.ttf
# with <root> = the build directory, or <prefix>/lib/corvane-tracker once installed.
set(CORVANE_TRACKER_BIN_DIR ${CMAKE_BINARY_DIR}/apps/corvane-tracker/bin)
set(CORVANE_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(CORVANE_MODULE_DIR ${CMAKE_BINARY_DIR}/modules/lib)
# Private OpenNI registry for tests and the demo: use it as OPEN_NI_INSTALL_PATH (absolute path).
set(CORVANE_OPENNI_ROOT ${CMAKE_BINARY_DIR}/openni)
set(CORVANE_INSTALL_ROOT lib/corvane-tracker)

include(GNUInstallDirs)

# Any TrueType font serves as the overlay font; Debian's fonts-dejavu-core provides one.
set(CORVANE_FONT_SOURCE /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf CACHE FILEPATH
    "TrueType file installed as data/frabk.ttf")
if(NOT EXISTS ${CORVANE_FONT_SOURCE})
  message(FATAL_ERROR "Font ${CORVANE_FONT_SOURCE} not found: install fonts-dejavu-core (scripts/install-deps)")
endif()
configure_file(${CORVANE_FONT_SOURCE} ${CORVANE_DATA_DIR}/frabk.ttf COPYONLY)
install(FILES ${CORVANE_DATA_DIR}/frabk.ttf DESTINATION ${CORVANE_INSTALL_ROOT}/data)
