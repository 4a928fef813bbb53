# Copies the page IN to OUT without the indentation and the comments of its
# style and script, which the browser never needs, and with its style sheet
# and its inline script minified by esbuild (ESBUILD), as the page's modules are.
file(READ ${IN} page)
string(REGEX REPLACE "/\\*[^*]*\\*+([^/*][^*]*\\*+)*/" "" page "${page}")
string(REGEX REPLACE "\n[ ]+" "\n" page "${page}")
string(REGEX REPLACE "\n// [^\n]*" "" page "${page}")

# The text between the page's one <TAG> and its </TAG>, through esbuild's LOADER.
function(minify tag loader)
  string(FIND "${page}" "<${tag}>" open)
  string(FIND "${page}" "</${tag}>" close)
  if(open EQUAL -1 OR close EQUAL -1)
    message(FATAL_ERROR "${IN}: no <${tag}> ... </${tag}> to minify")
  endif()
  string(LENGTH "<${tag}>" skip)
  math(EXPR start "${open} + ${skip}")
  math(EXPR length "${close} - ${start}")
  string(SUBSTRING "${page}" ${start} ${length} text)
  file(WRITE ${OUT}.${loader} "${text}")
  execute_process(COMMAND ${ESBUILD} ${OUT}.${loader} --minify --target=es2022 --log-level=warning
    OUTPUT_VARIABLE small RESULT_VARIABLE failed)
  file(REMOVE ${OUT}.${loader})
  if(failed)
    message(FATAL_ERROR "${IN}: esbuild could not minify its <${tag}>")
  endif()
  string(STRIP "${small}" small)
  string(SUBSTRING "${page}" 0 ${start} before)
  string(SUBSTRING "${page}" ${close} -1 after)
  set(page "${before}${small}${after}" PARENT_SCOPE)
endfunction()
minify(style css)
minify(script js)
file(WRITE ${OUT} "${page}")
