# Header-only libraries from Debian's packages (libcli11-dev, nlohmann-json3-dev) for every build.
# A cross build does not look in /usr/include (the host's C library lives there), so it gets a
# copy of just those headers in the build tree.
function(mtr_header_only_library name header)
  find_path(${name}_ROOT ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(${name} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    get_filename_component(top ${header} DIRECTORY)
    if(top STREQUAL "")
      set(top ${header})
    endif()
    set(copy ${CMAKE_BINARY_DIR}/header-only/${name})
    file(COPY ${${name}_ROOT}/${top} DESTINATION ${copy})
    target_include_directories(${name} SYSTEM INTERFACE ${copy})
  else()
    target_include_directories(${name} SYSTEM INTERFACE ${${name}_ROOT})
  endif()
endfunction()
