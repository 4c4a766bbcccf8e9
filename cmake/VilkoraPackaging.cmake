# The Debian package (cpack -G DEB in the build directory): the program, its manual, desktop
# entry and icon, tdbtool, the engine's shared library with its header, with the runtime
# dependencies dpkg-shlibdeps finds in the installed binaries.
include(GNUInstallDirs)
# The engine library goes into the system's library directory, where the loader finds it for
# tdbtool and for programs built against include/tdbeng.h.
install(TARGETS tdbeng LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tdbeng.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vilkora)
set(CPACK_PACKAGE_VENDOR "Vilkora")
set(CPACK_PACKAGE_CONTACT "Vilkora <vilkora@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Product classification lookup")
set(CPACK_PACKAGE_DESCRIPTION
    "Hungarian-language desktop program for looking up the code of a product in a national product
classification, on its own embedded table engine.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libtdbeng.so is the package's own: dpkg-shlibdeps looks it up in the package, not in the system.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_LIBDIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
