# Read by cpack once for each generator: the Debian package takes every install
# component but the web page, the archive only the web page.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(REMOVE_ITEM CPACK_COMPONENTS_ALL web)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL web)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-web-${CPACK_PACKAGE_VERSION})
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
