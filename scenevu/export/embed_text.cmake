# Writes OUT, a C++ source that defines text files as strings, each with the
# SHA-256 of its bytes in hexadecimal (the web page's Content-Security-Policy
# names its script and style by hash). Run as
#   cmake "-DTEXTS=kSymbol=file;..." -DOUT=... -P embed_text.cmake
# Every text goes into the web page inside a <script> or <style> element, so
# none may hold an end tag of those.
cmake_minimum_required(VERSION 3.20)
set(delimiter ")embedded_text\"")
set(body "// Generated from text files by embed_text.cmake; edit those files.\n\n")
string(APPEND body "namespace scenevu {\n\n")

function(embed file symbol)
  file(READ "${file}" text)
  file(SHA256 "${file}" hash)
  string(TOLOWER "${text}" lower)
  foreach(forbidden "${delimiter}" "</script" "</style")
    string(FIND "${lower}" "${forbidden}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${file} contains ${forbidden}, which would end the embedded text")
    endif()
  endforeach()
  string(APPEND body "extern const char ${symbol}[] = R\"embedded_text(${text}${delimiter};\n")
  string(APPEND body "extern const char ${symbol}Sha256[] = \"${hash}\";\n\n")
  set(body "${body}" PARENT_SCOPE)
endfunction()

foreach(item IN LISTS TEXTS)
  string(FIND "${item}" "=" at)
  string(SUBSTRING "${item}" 0 ${at} symbol)
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${item}" ${at} -1 file)
  embed("${file}" ${symbol})
endforeach()
string(APPEND body "}  // namespace scenevu\n")
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")
