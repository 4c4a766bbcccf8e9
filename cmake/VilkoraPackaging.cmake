# The Debian package (cpack -G DEB in the build directory): the program, its manual, desktop
# entry and icon, with the runtime dependencies dpkg-shlibdeps finds in the installed binaries.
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
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
