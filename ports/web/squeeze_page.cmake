# Copies the page IN to OUT without the indentation and the comments of its
# style and script, which the browser never needs.
file(READ ${IN} page)
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" page "${page}")
string(REGEX REPLACE "\n[ ]+" "\n" page "${page}")
string(REGEX REPLACE "\n// [^\n]*" "" page "${page}")
file(WRITE ${OUT} "${page}")
