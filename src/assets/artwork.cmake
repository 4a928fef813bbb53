# Included by src/CMakeLists.txt: converts the text art into the packed arrays
# of assets.h at build time, and offers the contact sheet as a target.
file(GLOB MORVATHELQUINT_ART CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/*.art)
# The title's version lettering is the project's version, stated once (the top
# CMakeLists.txt): banners.art names it @PROJECT_VERSION@.
list(FILTER MORVATHELQUINT_ART EXCLUDE REGEX "/banners\\.art$")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/assets/banners.art ${CMAKE_CURRENT_BINARY_DIR}/assets/banners.art @ONLY)
list(APPEND MORVATHELQUINT_ART ${CMAKE_CURRENT_BINARY_DIR}/assets/banners.art)
set(MORVATHELQUINT_ARTWORK_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/assets/artwork.cpp)
add_custom_command(OUTPUT ${MORVATHELQUINT_ARTWORK_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/assets
  COMMAND artconv ${MORVATHELQUINT_ART} --source ${MORVATHELQUINT_ARTWORK_SOURCE}
  DEPENDS artconv ${MORVATHELQUINT_ART}
  COMMENT "Converting the artwork"
  VERBATIM)
target_sources(morvathelquint_system PRIVATE ${MORVATHELQUINT_ARTWORK_SOURCE})

# cmake --build --preset release --target contact-sheet  ->  build/release/contact-sheet.png
add_custom_target(contact-sheet
  COMMAND artconv ${MORVATHELQUINT_ART} --sheet ${PROJECT_BINARY_DIR}/contact-sheet.png --scale 6
  DEPENDS artconv ${MORVATHELQUINT_ART}
  COMMENT "Drawing ${PROJECT_BINARY_DIR}/contact-sheet.png"
  VERBATIM)
