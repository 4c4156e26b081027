# Sets `out` to why the programs would refuse the relay list `list` at start-up, or to nothing.
# It may refuse a few URLs that they would take (with a user name, or a bare colon before the
# path), but never takes one that they refuse.
function(velmorak_relay_urls_fault list out)
  set(name "[a-z0-9_-]+(\\.[a-z0-9_-]+)*\\.?")
  set(ipv6 "\\[[0-9a-f]*:[0-9a-f]*:[0-9a-f:.]*\\]")
  set(rest "(/[a-z0-9._~!$&'()*+,=:@/?#%-]*)?")
  set(fault "")
  string(REGEX MATCHALL "[^, \t\r\n]+" urls "${list}")
  foreach(url IN LISTS urls)
    string(TOLOWER "${url}" lower)
    if(NOT lower MATCHES "^https://(${name}|${ipv6})(:([0-9]+))?${rest}$" OR
       CMAKE_MATCH_4 GREATER 65535)
      set(fault "VELMORAK_RELAY_URLS: ${url} is not an https URL")
      break()
    endif()
  endforeach()
  set(${out} "${fault}" PARENT_SCOPE)
endfunction()
