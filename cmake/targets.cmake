# How a folder declares what it builds. Every function takes a name and these lists:
#
#   SOURCES, LINUX, WINDOWS           files for both systems, and for one of them
#   LINK, LINK_LINUX, LINK_WINDOWS    libraries, likewise
#   DEPENDS                           targets to build first, such as a program that a test starts

# Sets `sources`, `links` and `arg_<KEYWORD>` in the calling function.
macro(_velmorak_parse options values)
  cmake_parse_arguments(PARSE_ARGV 1 arg "${options}" "${values}"
    "SOURCES;LINUX;WINDOWS;LINK;LINK_LINUX;LINK_WINDOWS;DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "Unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  string(TOUPPER ${CMAKE_SYSTEM_NAME} system)
  set(sources ${arg_SOURCES} ${arg_${system}})
  set(links ${arg_LINK} ${arg_LINK_${system}})
endmacro()

# Gives a target our include paths and warnings, and what _velmorak_parse has read.
function(_velmorak_configure target)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VELMORAK_WARNINGS}>)
  target_link_libraries(${target} PUBLIC ${links} Threads::Threads)
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
endfunction()

function(_velmorak_executable target folder)
  add_executable(${target} ${sources})
  _velmorak_configure(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${folder})
endfunction()

# The static library velmorak::<name>. It may consist of headers alone.
function(velmorak_library name)
  _velmorak_parse("" "")
  if(sources MATCHES "\\.cpp")
    add_library(velmorak_${name} STATIC ${sources})
    _velmorak_configure(velmorak_${name})
  else()
    add_library(velmorak_${name} INTERFACE)
    target_link_libraries(velmorak_${name} INTERFACE ${links})
  endif()
  add_library(velmorak::${name} ALIAS velmorak_${name})
endfunction()

# The program build/<preset>/bin/<name>, unless it has no sources for this system. On Windows, a
# GUI program has no console.
function(velmorak_program name)
  _velmorak_parse(GUI "")
  if(sources)
    _velmorak_executable(${name} bin)
    set_target_properties(${name} PROPERTIES WIN32_EXECUTABLE ${arg_GUI})
  endif()
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt.
function(velmorak_add_folders)
  file(GLOB lists CONFIGURE_DEPENDS */CMakeLists.txt)
  foreach(list IN LISTS lists)
    cmake_path(GET list PARENT_PATH folder)
    add_subdirectory(${folder})
  endforeach()
endfunction()
