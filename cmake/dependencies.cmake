# One target, deps::<name>, for each library. They are found in the usual places, and in the
# prefix where scripts/setup builds those that Debian 12 lacks.

include(${CMAKE_CURRENT_LIST_DIR}/cache_folder.cmake)
if(NOT WIN32)
  list(APPEND CMAKE_PREFIX_PATH ${VELMORAK_CACHE}/linux)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
if(WIN32)
  set(PKG_CONFIG_ARGN --static)
endif()

function(dependency name)
  add_library(deps::${name} INTERFACE IMPORTED)
  target_link_libraries(deps::${name} INTERFACE ${ARGN})
endfunction()

function(pkg_config_dependency name)
  pkg_check_modules(${name} QUIET IMPORTED_TARGET ${ARGN})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "pkg-config cannot find ${ARGN}. On Debian 12, run scripts/setup.")
  endif()
  dependency(${name} PkgConfig::${name})
endfunction()

# For a library that describes itself neither to CMake nor to pkg-config everywhere.
function(plain_dependency name header)
  dependency(${name})
  find_path(${name}_INCLUDE_DIR ${header} REQUIRED)
  target_include_directories(deps::${name} INTERFACE ${${name}_INCLUDE_DIR})
  if(ARGN)
    find_library(${name}_LIBRARY ${ARGN} REQUIRED)
    target_link_libraries(deps::${name} INTERFACE ${${name}_LIBRARY})
  endif()
endfunction()

# Compiles the non-template half of a Boost library once, instead of in every file that uses it.
function(boost_dependency name)
  set(source ${PROJECT_BINARY_DIR}/generated/boost_${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include <boost/${name}/${ARGV1}>\n")
  add_library(boost_${name} STATIC EXCLUDE_FROM_ALL ${source})
  target_link_libraries(boost_${name} PUBLIC deps::boost)
  add_library(deps::${name} ALIAS boost_${name})
endfunction()

plain_dependency(boost boost/url.hpp)
boost_dependency(asio impl/src.hpp)
target_compile_definitions(boost_asio PUBLIC BOOST_ASIO_SEPARATE_COMPILATION)
target_link_libraries(boost_asio PUBLIC Threads::Threads "$<$<PLATFORM_ID:Windows>:ws2_32;mswsock;bcrypt>")
boost_dependency(beast src.hpp)
target_compile_definitions(boost_beast PUBLIC BOOST_BEAST_SEPARATE_COMPILATION)
target_link_libraries(boost_beast PUBLIC deps::asio)

find_package(fmt 9 REQUIRED)
dependency(fmt fmt::fmt)
find_package(spdlog REQUIRED)
dependency(spdlog spdlog::spdlog)
plain_dependency(json nlohmann/json.hpp)
plain_dependency(qrcodegen qrcodegen/qrcodegen.hpp qrcodegencpp)

pkg_config_dependency(nettle hogweed nettle)
pkg_config_dependency(gnutls gnutls>=3.7.5)
pkg_config_dependency(ngtcp2 libngtcp2_crypto_gnutls libngtcp2>=1.11)
target_link_libraries(deps::ngtcp2 INTERFACE deps::gnutls)

if(WIN32)
  # MinGW's ncrypt also has the BCrypt functions, and gives them whenever it comes first: they
  # would then be taken from ncrypt.dll, not from bcrypt.dll, where Windows documents them.
  get_target_property(gnutls_libraries PkgConfig::gnutls INTERFACE_LINK_LIBRARIES)
  list(FILTER gnutls_libraries EXCLUDE REGEX "ncrypt")
  set_target_properties(PkgConfig::gnutls PROPERTIES INTERFACE_LINK_LIBRARIES "${gnutls_libraries}")
  target_link_libraries(deps::gnutls INTERFACE ws2_32 crypt32 bcrypt ncrypt)
  target_compile_definitions(deps::ngtcp2 INTERFACE NGTCP2_STATICLIB)
else()
  pkg_config_dependency(x11 x11 xext xfixes xdamage xrandr xtst xi)
  pkg_config_dependency(gtk gtk+-3.0)
  pkg_config_dependency(openh264 openh264)
  pkg_config_dependency(curl libcurl)
  plain_dependency(yuv libyuv.h yuv)
endif()
