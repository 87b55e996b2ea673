# Installation and the Debian package.
#
#   cmake --install build [--prefix P]   programs, manual pages, documents and
#                                        the Python module (python/CMakeLists.txt)
#   cpack -G DEB (in build/)             surfgram_<version>_<arch>.deb
#
# The package also holds /etc/profile.d/surfgram.sh (component "profile",
# left out of a plain cmake --install, which must not write outside the prefix).

include(GNUInstallDirs)

set(SURFGRAM_DOC_DIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/surfgram")

install(TARGETS surfgram RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(SURFGRAM_VIEWER)
  install(TARGETS scenevu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages, compressed as Debian's man expects them (gzip -n: no name or
# time stamp, so the bytes depend on the text alone).
set(surfgram_man_pages surfgram.1)
if(SURFGRAM_VIEWER)
  list(APPEND surfgram_man_pages scenevu.1)
endif()
set(surfgram_man_gz)
foreach(page IN LISTS surfgram_man_pages)
  set(source "${PROJECT_SOURCE_DIR}/docs/man/${page}")
  set(gz "${PROJECT_BINARY_DIR}/man/${page}.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/man"
    COMMAND gzip -9 -n -c "${source}" > "${gz}"
    DEPENDS "${source}"
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND surfgram_man_gz "${gz}")
endforeach()
add_custom_target(surfgram_man_pages ALL DEPENDS ${surfgram_man_gz})
install(FILES ${surfgram_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES README.md LICENSE DESTINATION ${SURFGRAM_DOC_DIR})
install(DIRECTORY docs/ DESTINATION ${SURFGRAM_DOC_DIR}/docs PATTERN man EXCLUDE)
# The example matrices only: running the example leaves its scene and picture
# beside them, and those are no part of the documents.
install(FILES examples/heat.txt examples/hills.csv examples/hills.npy examples/small.txt examples/wave-indexed.txt
  examples/surfgram.ipynb
  DESTINATION ${SURFGRAM_DOC_DIR}/examples)

install(FILES packaging/surfgram.sh DESTINATION /etc/profile.d
  COMPONENT profile EXCLUDE_FROM_ALL)

# ---------------------------------------------------------------------------
# CPack: one Debian package of every component.

set(SURFGRAM_PACKAGE_MAINTAINER "SURFGRAM developers" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME surfgram)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SURFGRAM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D plots of a matrix of numbers, with their viewer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "surfgram turns a matrix of numbers in a text file into a 3D plot: a\n"
  "surface coloured by height, a wire-frame grid, or bars or pillars, framed\n"
  "by an axis box with ticks, tick labels, axis labels and a title. It writes\n"
  "the plot as a scene file and starts the viewer on it.\n"
  ".\n"
  "scenevu shows a scene file in a window, or renders it to a PNG file\n"
  "without any display.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified profile)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps under the names
# of the Debian release built on: libpng, GLFW, EGL.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# surfgram loads the GDAL library by its soname when it reads a raster: its
# package is named after the soname (libgdal.so.32: libgdal32).
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+)$" "lib\\1\\2" gdal_package "${SURFGRAM_GDAL_SONAME}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${gdal_package})
# The viewer reads its text font from this package at run time.
if(SURFGRAM_VIEWER)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", hershey-fonts-data")
endif()
# The Python module is built for one version of the interpreter and reads
# NumPy arrays.
if(TARGET surfgram_python)
  set(surfgram_python_version "${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}")
  math(EXPR surfgram_python_next "${Python3_VERSION_MINOR} + 1")
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", python3 (>= ${surfgram_python_version}~), "
         "python3 (<< ${Python3_VERSION_MAJOR}.${surfgram_python_next}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
