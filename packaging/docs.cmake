# What every Debian package of the project holds: its name and maintainer, the changelog,
# the copyright file and README, compressed as Debian wants; included by the native
# packaging and by a cross build's (packaging/cross).
set(MORVATHELQUINT_PACKAGE morvathelquint)
set(MORVATHELQUINT_MAINTAINER "Morvathelquint developers <morvathelquint@example.org>")
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${MORVATHELQUINT_PACKAGE})

# The release date as seconds (help2man's page date) and as an RFC 2822 date (the changelog).
execute_process(COMMAND date -u -d "${MORVATHELQUINT_RELEASE_DATE}" +%s
  OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -R -d "${MORVATHELQUINT_RELEASE_DATE}"
  OUTPUT_VARIABLE MORVATHELQUINT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# Debian wants documentation compressed without a timestamp, so equal sources give equal packages.
function(morvathelquint_gzip output input)
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${input} > ${output}
    DEPENDS ${input} VERBATIM)
endfunction()

set(package_files)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
morvathelquint_gzip(${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_BINARY_DIR}/changelog)
list(APPEND package_files ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${doc_dir})
morvathelquint_gzip(${CMAKE_CURRENT_BINARY_DIR}/README.md.gz ${PROJECT_SOURCE_DIR}/README.md)
list(APPEND package_files ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.md.gz DESTINATION ${doc_dir})
