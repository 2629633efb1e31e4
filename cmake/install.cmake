# Installing Coilrunner (cmake --install, with CMAKE_INSTALL_PREFIX and
# DESTDIR) and packaging it for Debian (cpack -G DEB in the build folder).
#
# The tree: bin/coilrunner is the launcher that players start; it runs the
# game, libexec/coilrunner/coilrunner, in the player's own data folder. The
# game is kept off the PATH because started by hand it would use whatever
# folder it was started in; libexec is where the file system hierarchy puts
# programs that other programs run. The samples are a game's static data,
# which the hierarchy puts in share/games/coilrunner (so that an install
# into ~/.local keeps them out of the player's own ~/.local/share/coilrunner);
# the desktop entry, metadata, icons and manual page lie where their readers
# look for them, under share/.
include(GNUInstallDirs)

set(COILRUNNER_APP_ID org.example.coilrunner)
set(COILRUNNER_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/coilrunner)
set(COILRUNNER_DATA_DIR ${CMAKE_INSTALL_DATADIR}/games/coilrunner)

# The launcher finds the game and the samples from its own folder, so these
# paths are relative to bin/ and hold for any prefix.
file(RELATIVE_PATH GAME_FROM_LAUNCHER ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${COILRUNNER_GAME_DIR}/coilrunner)
file(RELATIVE_PATH SAMPLES_FROM_LAUNCHER ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${COILRUNNER_DATA_DIR}/sounds)

# Built from the app folder's sources without the layer library, which
# brings Allegro along: the launcher needs none of it.
add_executable(coilrunner_launcher app/launcher.cpp app/command_line.cpp
  app/data_folder.cpp)
set_target_properties(coilrunner_launcher PROPERTIES OUTPUT_NAME coilrunner
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/launcher)
target_include_directories(coilrunner_launcher PRIVATE ${CMAKE_BINARY_DIR}/layers/app)
target_link_libraries(coilrunner_launcher PRIVATE coilrunner_warnings)
target_compile_definitions(coilrunner_launcher PRIVATE
  COILRUNNER_VERSION="${PROJECT_VERSION}"
  GAME_FROM_LAUNCHER="${GAME_FROM_LAUNCHER}"
  SAMPLES_FROM_LAUNCHER="${SAMPLES_FROM_LAUNCHER}")

# The icon, drawn by the project's own tool at the three sizes.
set(ICON_SIZES 48 128 256)
set(ICON_FILES)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${CMAKE_BINARY_DIR}/icons/coilrunner-${size}.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
  COMMAND make_icon ${CMAKE_BINARY_DIR}/icons ${ICON_SIZES}
  DEPENDS make_icon
  COMMENT "Drawing the icon")
add_custom_target(icons ALL DEPENDS ${ICON_FILES})

configure_file(data/changelog.in ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)

# Everything the install rules below copy, built by ./play.sh as well, so
# that cmake --install and cpack work from its build. cpack installs
# without building every target first (the tests, tools and benchmarks
# are no part of the package): what it packs is what was built last.
add_custom_target(installable DEPENDS coilrunner coilrunner_launcher coilrunner-coordinator
  sounds icons)
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS coilrunner_launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS coilrunner RUNTIME DESTINATION ${COILRUNNER_GAME_DIR})
# The coordinator is a command of its own: a server's administrator starts
# it, or its systemd unit does.
install(TARGETS coilrunner-coordinator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SOUND_FILES} DESTINATION ${COILRUNNER_DATA_DIR}/sounds)
foreach(size ${ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/coilrunner-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME coilrunner.png)
endforeach()
install(FILES data/${COILRUNNER_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${COILRUNNER_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/coilrunner.6 data/coilrunner-coordinator.6
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES data/copyright ${CMAKE_BINARY_DIR}/doc/changelog
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The dedicated server: a commented example of its configuration among the
# documentation's examples (the manual page names it), and a systemd unit
# that runs the game itself, not the launcher, since a server has no
# player's data folder.
set(COILRUNNER_EXAMPLE_DIR ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES data/server.cfg DESTINATION ${COILRUNNER_EXAMPLE_DIR})
# The unit names the game by its absolute path, in the prefix of the
# install itself (cpack's /usr, not the build's default), so it is written
# when installing.
install(CODE "
  set(COILRUNNER_GAME \"\${CMAKE_INSTALL_PREFIX}/${COILRUNNER_GAME_DIR}/coilrunner\")
  set(COILRUNNER_EXAMPLE \"\${CMAKE_INSTALL_PREFIX}/${COILRUNNER_EXAMPLE_DIR}/server.cfg\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/coilrunner-server.service.in\"
    \"${CMAKE_BINARY_DIR}/systemd/coilrunner-server.service\" @ONLY)")
install(CODE "
  set(COILRUNNER_COORDINATOR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/coilrunner-coordinator\")
  if(COILRUNNER_DEBIAN_LAYOUT)
    set(COILRUNNER_COORDINATOR \"\${CMAKE_INSTALL_PREFIX}/games/coilrunner-coordinator\")
  endif()
  configure_file(\"${CMAKE_SOURCE_DIR}/data/coilrunner-coordinator.service.in\"
    \"${CMAKE_BINARY_DIR}/systemd/coilrunner-coordinator.service\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/systemd/coilrunner-server.service
  ${CMAKE_BINARY_DIR}/systemd/coilrunner-coordinator.service
  DESTINATION lib/systemd/system)
# Why the package has no SysV init script for it, for lintian.
install(FILES data/coilrunner.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME coilrunner)

# The Debian package differs from a plain cmake --install in three ways: the
# commands lie in games/ beside bin/ (Debian's place for games; the
# launcher's paths through ".." hold from there as well), the manual page
# and the changelog are compressed, without a time stamp, and the programs
# lose the compiler's .comment section as Debian's own packages do.
string(CONFIGURE [[
  if(COILRUNNER_DEBIAN_LAYOUT)
    set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    file(MAKE_DIRECTORY "${root}/games")
    foreach(command coilrunner coilrunner-coordinator)
      file(RENAME "${root}/@CMAKE_INSTALL_BINDIR@/${command}" "${root}/games/${command}")
    endforeach()
    execute_process(COMMAND rmdir "${root}/@CMAKE_INSTALL_BINDIR@")   # only when empty
    foreach(program "games/coilrunner" "games/coilrunner-coordinator"
                    "@COILRUNNER_GAME_DIR@/coilrunner")
      execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment "${root}/${program}"
        RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "objcopy failed on ${program}")
      endif()
    endforeach()
    foreach(file "@CMAKE_INSTALL_MANDIR@/man6/coilrunner.6"
                 "@CMAKE_INSTALL_MANDIR@/man6/coilrunner-coordinator.6"
                 "@CMAKE_INSTALL_DOCDIR@/changelog")
      execute_process(COMMAND gzip -9nf "${root}/${file}" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "gzip failed on ${file}")
      endif()
    endforeach()
  endif()
]] DEBIAN_LAYOUT @ONLY)
install(CODE "${DEBIAN_LAYOUT}")

set(CPACK_PACKAGE_NAME coilrunner)
set(CPACK_PACKAGE_VENDOR "Coilrunner developers")
set(CPACK_PACKAGE_CONTACT "Coilrunner developers <team@coilrunner.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game of steered worms for several players at one screen")
set(CPACK_PACKAGE_DESCRIPTION "\
Each player steers a worm that moves one pixel at a time and leaves a
permanent trail in the player's colour. A worm that runs onto any lit
pixel - the border, a trail, a mortar ring - crashes; the last worm alive
wins the round, and every player's wins and losses are counted.
.
Any number of players share the keyboard with four keys each, up to eight
more play with joysticks, and any player can be given to the computer at
one of three levels. A small menu keeps the roster, edits
players and sets the speed, the screen size and the mortar fire.
.
Friends on other machines play the same round over the network, each at
their own screen. Options play matches to a target in survival points or
round wins, show the standings between rounds and give every worm a fair
start; every round is saved and can be watched again from the Replays
dialog.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CPACK_CUSTOM_INSTALL_VARIABLES COILRUNNER_DEBIAN_LAYOUT=ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The start-up errors are shown with xmessage when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS x11-utils)
include(CPack)
