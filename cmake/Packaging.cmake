# Packages made by cpack. Linux: one Debian package of mtr508-flash and mtr508-sim, with a man
# page of each (help2man, from their --help and --version) and the bash completion of mtr508-flash. Windows:
# one zip of MTR508Bootloader.exe and mtr508-flash.exe.
# Installing builds nothing: the package step builds the tools it packs first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME mtr508-flash)
set(CPACK_PACKAGE_VENDOR "MT-R508 service tools")
set(CPACK_PACKAGE_CONTACT "MT-R508 service tools team <mtr508@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware writer for MT-R508 devices through their serial bootloader")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

if(WIN32)
  if(TARGET MTR508Bootloader AND TARGET mtr508-flash)
    install(TARGETS MTR508Bootloader mtr508-flash RUNTIME DESTINATION .)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "MTR508Bootloader-${CPACK_PACKAGE_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR}")
elseif(TARGET mtr508-flash AND TARGET mtr508-sim)
  install(TARGETS mtr508-flash mtr508-sim RUNTIME DESTINATION bin)
  set(mtr508-flash_name "write firmware into MT-R508 devices through their serial bootloader")
  set(mtr508-sim_name "simulated MT-R508 bootloader on a pseudo-terminal")
  # mtr508-flash says its version itself; the simulator has no --version.
  set(mtr508-sim_version --version-string=${PROJECT_VERSION})
  foreach(tool mtr508-flash mtr508-sim)
    install(CODE "
      set(man \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1/${tool}.1\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/man/man1\")
      execute_process(COMMAND help2man --no-info --no-discard-stderr ${${tool}_version}
                              \"--name=${${tool}_name}\"
                              --output=\${man} $<TARGET_FILE:${tool}> COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND gzip -9nf \${man} COMMAND_ERROR_IS_FATAL ANY)")
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/tools/mtr508-flash/bash-completion RENAME mtr508-flash
          DESTINATION share/bash-completion/completions)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
