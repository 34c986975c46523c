# cmake --install: the effect where hosts look for VST 2 plug-ins, and its
# factory bank where the plug-in looks for its library folder.
#
# Linux, installed for a user (the prefix is the user's home, as it is by
# default):
#   ~/.vst/Vek.so, ~/.vst/Vek-bitmaps/      hosts scan ~/.vst
#   <data folder>/mirandel Banks/Factory Presets/
# where the data folder is the one the plug-in uses: the Mac OS X stand-in's
# Application Support folder (MIRANDEL_APP_SUPPORT_DIR, else $XDG_DATA_HOME,
# else ~/.local/share; platform/macos/Folders.cpp) joined with "Quarvel",
# taken from the environment of the install. A new instance loads the bank's
# startup program from there, and the bank's programs are the host's.
#
# Linux, with any other prefix (/usr, /usr/local, a package's staging):
#   <prefix>/lib/vst/Vek.so, <prefix>/lib/vst/Vek-bitmaps/
#   <prefix>/share/Quarvel/mirandel Banks/Factory Presets/
#
# Windows: the plug-in's data folder is its own folder, so the bank goes
# beside it:
#   <prefix>/Vek.dll, <prefix>/mirandel Banks/Factory Presets/
#
# DESTDIR stages any of them.
if(NOT TARGET Vek)
  return()
endif()

set(MIRANDEL_BANKS_FOLDER "${PROJECT_NAME} Banks")

if(WIN32)
  install(TARGETS Vek LIBRARY DESTINATION . RUNTIME DESTINATION .)
  if(TARGET vek_programs)
    install(DIRECTORY "${MIRANDEL_FACTORY_BANK_DIR}" DESTINATION "${MIRANDEL_BANKS_FOLDER}"
      FILES_MATCHING PATTERN "*.fxp")
  endif()
  return()
endif()

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND "$ENV{HOME}" MATCHES "^/")
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}" CACHE PATH "Install prefix: a home installs for its user" FORCE)
endif()

# Where each piece goes is known only when installing: the prefix may be
# given to cmake --install, and the data folder follows the environment.
install(CODE "
  string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" prefix \"\${CMAKE_INSTALL_PREFIX}\")
  string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" home \"\$ENV{HOME}\")
  if(home MATCHES \"^/\" AND prefix STREQUAL home)
    set(mirandel_vst_dir \"\${home}/.vst\")
    if(\"\$ENV{MIRANDEL_APP_SUPPORT_DIR}\" MATCHES \"^/\")
      set(support \"\$ENV{MIRANDEL_APP_SUPPORT_DIR}\")
    elseif(\"\$ENV{XDG_DATA_HOME}\" MATCHES \"^/\")
      set(support \"\$ENV{XDG_DATA_HOME}\")
    else()
      set(support \"\${home}/.local/share\")
    endif()
    set(mirandel_library_dir \"\${support}/Quarvel/${MIRANDEL_BANKS_FOLDER}\")
  else()
    set(mirandel_vst_dir \"\${prefix}/lib/vst\")
    set(mirandel_library_dir \"\${prefix}/share/Quarvel/${MIRANDEL_BANKS_FOLDER}\")
  endif()
  file(INSTALL DESTINATION \"\${mirandel_vst_dir}\" TYPE MODULE FILES \"$<TARGET_FILE:Vek>\")
")
if(TARGET editor_bitmaps)
  install(CODE "
    file(INSTALL DESTINATION \"\${mirandel_vst_dir}/Vek-bitmaps\" TYPE DIRECTORY
      FILES \"${CMAKE_BINARY_DIR}/editor-bitmaps/\" FILES_MATCHING PATTERN \"*.png\")
  ")
endif()
if(TARGET vek_programs)
  install(CODE "
    file(INSTALL DESTINATION \"\${mirandel_library_dir}\" TYPE DIRECTORY
      FILES \"${MIRANDEL_FACTORY_BANK_DIR}\" FILES_MATCHING PATTERN \"*.fxp\")
  ")
endif()
