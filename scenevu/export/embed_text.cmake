# Writes OUT, a C++ source that defines the page's script and style as
# strings, each with the SHA-256 of its bytes in hexadecimal (the page's
# Content-Security-Policy names them by hash). Run as
#   cmake -DSCRIPT=... -DSTYLE=... -DOUT=... -P embed_text.cmake
cmake_minimum_required(VERSION 3.20)
set(delimiter ")page_text\"")
set(body "// Generated from the page's script and style; edit those files.\n\n")
string(APPEND body "namespace scenevu {\n\n")

function(embed file symbol)
  file(READ "${file}" text)
  file(SHA256 "${file}" hash)
  string(FIND "${text}" "${delimiter}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${file} contains ${delimiter}, which would end the embedded text")
  endif()
  string(APPEND body "extern const char ${symbol}[] = R\"page_text(${text}${delimiter};\n")
  string(APPEND body "extern const char ${symbol}Sha256[] = \"${hash}\";\n\n")
  set(body "${body}" PARENT_SCOPE)
endfunction()

embed("${SCRIPT}" kHtmlPageScript)
embed("${STYLE}" kHtmlPageStyle)
string(APPEND body "}  // namespace scenevu\n")
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")
