# Where scripts/setup keeps what it builds and downloads.
if(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(VELMORAK_CACHE $ENV{XDG_CACHE_HOME}/velmorak)
else()
  set(VELMORAK_CACHE $ENV{HOME}/.cache/velmorak)
endif()
