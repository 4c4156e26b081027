# What the configure step says of the relay list in the file IN, written to the file OUT.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/relay_urls.cmake)
file(READ "${IN}" list)
velmorak_relay_urls_fault("${list}" fault)
file(WRITE "${OUT}" "${fault}")
