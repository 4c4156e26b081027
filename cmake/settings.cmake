# What a maker chooses when building the programs: cmake --preset windows -DNAME=VALUE.
# The code reads the values from the generated "base/build_settings.h".

set(VELMORAK_RELAY_URLS "" CACHE STRING
  "https URLs of relay servers, separated by commas or white space; empty for no relay")
set(VELMORAK_RELAY_CA_FILE "" CACHE FILEPATH
  "PEM file of a self-hosted relay's own certificate authority")
set(VELMORAK_UPDATE_HOST "updates.fenwiq.example" CACHE STRING
  "Host name of the site that publishes the update manifest and the downloads")
set(VELMORAK_SITE "https://fenwiq.example" CACHE STRING
  "The maker's site, with its /download/, /privacy/ and /support/ pages")
set(VELMORAK_WEBVIEW2_DOWNLOAD_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
  CACHE STRING "Where a user without the WebView2 runtime is sent")
set(VELMORAK_STORE_ENTROPY "Fenwiq local vault, seal blend mk 9" CACHE STRING
  "Mixed into every sealed file; changing it makes existing pairings unreadable")

# A relay list that the programs would refuse at start-up is refused here already.
include(${CMAKE_CURRENT_LIST_DIR}/relay_urls.cmake)
block()
  velmorak_relay_urls_fault("${VELMORAK_RELAY_URLS}" fault)
  if(fault)
    message(FATAL_ERROR "${fault}")
  endif()

  if(NOT VELMORAK_UPDATE_HOST MATCHES "^[a-z0-9-]+(\\.[a-z0-9-]+)*$")
    message(FATAL_ERROR "VELMORAK_UPDATE_HOST: ${VELMORAK_UPDATE_HOST} is not a lower-case host name")
  endif()

  set(relay_ca_pem "")
  if(VELMORAK_RELAY_CA_FILE)
    file(READ "${VELMORAK_RELAY_CA_FILE}" relay_ca_pem)
    if(NOT relay_ca_pem MATCHES "BEGIN CERTIFICATE" OR relay_ca_pem MATCHES "PRIVATE KEY")
      message(FATAL_ERROR "VELMORAK_RELAY_CA_FILE must hold PEM certificates and no private key")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELMORAK_RELAY_CA_FILE}")
  endif()

  configure_file(cmake/build_settings.h.in generated/base/build_settings.h @ONLY)
endblock()
