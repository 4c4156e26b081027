# velmorak_windows_resources(<program>) gives a Windows program its manifest, its version block and
# the icon group with id 1. It does nothing in a Linux build.

if(WIN32)
  enable_language(RC)
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  find_program(ICOTOOL icotool REQUIRED)

  block()
    set(svg ${PROJECT_SOURCE_DIR}/web-client/ui/icon.svg)
    foreach(size 16 20 24 32 40 48 64 256)
      list(APPEND render COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o icon-${size}.png ${svg})
    endforeach()
    add_custom_command(OUTPUT generated/icon.ico ${render}
      COMMAND ${ICOTOOL} --create -o icon.ico icon-16.png icon-20.png icon-24.png icon-32.png
              icon-40.png icon-48.png icon-64.png --raw=icon-256.png
      DEPENDS ${svg}
      WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/generated
      VERBATIM)
    add_custom_target(windows_icon DEPENDS generated/icon.ico)
  endblock()
endif()

function(velmorak_windows_resources program)
  if(NOT WIN32)
    return()
  endif()
  set(icon ${PROJECT_BINARY_DIR}/generated/icon.ico)
  set(manifest ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.manifest)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${program}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${script} @ONLY)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
  target_sources(${program} PRIVATE ${script})
  add_dependencies(${program} windows_icon)
endfunction()
