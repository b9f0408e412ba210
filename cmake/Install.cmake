# Installation. `cmake --install build --prefix P` lays out one program folder, P/lib/brenlow, with the
# executables, data/, hooks/ and the library folder LibAV/: everything the program looks for beside itself.
# Links in P/bin put the programs on the PATH; under P/share the desktop finds the menu entries and the icon
# (hicolor theme). Uninstall.txt, beside Uninstall, lists every installed file and the folders the
# installation made, for the uninstaller.
#
# Two components: "program" is what every installation holds (the Debian package ships only this one, and
# the package manager removes it); "standalone" adds what a copy installed without a package manager needs:
# the uninstaller with its menu entry and its list, and the empty LibAV/ and Output/ folders.
include_guard(GLOBAL)

set(BRENLOW_INSTALL_PROGRAM_DIR lib/brenlow CACHE STRING "The program folder, relative to the installation prefix")
if(IS_ABSOLUTE "${BRENLOW_INSTALL_PROGRAM_DIR}" OR BRENLOW_INSTALL_PROGRAM_DIR MATCHES "(^|/)\\.\\.?(/|$)"
   OR BRENLOW_INSTALL_PROGRAM_DIR STREQUAL "")
  message(FATAL_ERROR "BRENLOW_INSTALL_PROGRAM_DIR must be a relative folder without . or ..")
endif()

# The desktop registration: the menu entries and the icon. The uninstaller removes these first, and outside
# its own folder it may delete nothing else (besides the links in bin).
set(BRENLOW_ICON_SIZES 48 128 256)
set(BRENLOW_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(BRENLOW_REGISTRATION_FILES
  share/applications/brenlow.desktop share/applications/brenlow-uninstall.desktop
  share/icons/hicolor/scalable/apps/brenlow.svg)
foreach(size IN LISTS BRENLOW_ICON_SIZES)
  list(APPEND BRENLOW_REGISTRATION_FILES share/icons/hicolor/${size}x${size}/apps/brenlow.png)
endforeach()

# brenlow_install_program(target [ON_PATH] [COMPONENT component])
# Installs an executable into the program folder (component "program" unless another is named); ON_PATH
# also links it from the prefix's bin folder.
function(brenlow_install_program target)
  cmake_parse_arguments(P "ON_PATH" "COMPONENT" "" ${ARGN})
  if(NOT P_COMPONENT)
    set(P_COMPONENT program)
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${BRENLOW_INSTALL_PROGRAM_DIR} COMPONENT ${P_COMPONENT})
  if(P_ON_PATH)
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    # The link is made in the build folder and installed as it is: relative, so it holds in any prefix.
    set(links ${CMAKE_BINARY_DIR}/install-links)
    file(RELATIVE_PATH target_dir /prefix/bin /prefix/${BRENLOW_INSTALL_PROGRAM_DIR})
    file(MAKE_DIRECTORY ${links})
    file(REMOVE ${links}/${name})
    file(CREATE_LINK ${target_dir}/${name} ${links}/${name} SYMBOLIC)
    install(FILES ${links}/${name} DESTINATION bin COMPONENT ${P_COMPONENT})
  endif()
endfunction()

# brenlow_install_module(target folder): a loadable module, into that folder of the program folder.
function(brenlow_install_module target folder)
  install(TARGETS ${target} LIBRARY DESTINATION ${BRENLOW_INSTALL_PROGRAM_DIR}/${folder} COMPONENT program)
endfunction()

# First at install time: which folders of the prefix are there before anything is installed. The list names
# only the folders this installation makes (and those an earlier installation of it made).
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake\")
brenlow_install_begin(\"${BRENLOW_INSTALL_PROGRAM_DIR}\" \"${BRENLOW_REGISTRATION_FILES}\")" COMPONENT standalone)

# Last in the top-level CMakeLists.txt, after every executable: the data, the empty folders and the list.
function(brenlow_install_finish)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${BRENLOW_INSTALL_PROGRAM_DIR}/data COMPONENT program)
  # A portable bundle puts its own media libraries here (the executables' run path looks here first).
  install(DIRECTORY DESTINATION ${BRENLOW_INSTALL_PROGRAM_DIR}/LibAV COMPONENT standalone)
  install(CODE "include(\"${PROJECT_SOURCE_DIR}/cmake/InstallSteps.cmake\")
brenlow_install_output_folder(\"${BRENLOW_INSTALL_PROGRAM_DIR}\")
brenlow_install_write_list(\"${BRENLOW_INSTALL_PROGRAM_DIR}\" Uninstall)" COMPONENT standalone)
endfunction()
