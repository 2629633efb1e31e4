# One library per folder. A folder's headers are reachable only through the
# library itself: each library publishes a staging folder that holds a link
# named after the folder and nothing else, so a source can include
# "game/round.h" only when its target links the game library. The link lists
# below are therefore the layering rule, and a wrong include fails the build.
#
#   app -> frontend -> vexa
#   app -> session -> game -> shell
#   app -> persist -> game
#   frontend -> game
#   net -> game -> shell (and ENet)
#   app -> netplay -> session, net, frontend (the backdrop, the action codes), vexa (the dialogs)
#   netplay -> coord (the coordinator's packets; nothing below it)
#   coordinator -> coord (the coordinator program's own library)
#   netplay -> portmap (the host's router asked for its port; miniupnpc, libnatpmp)
#   app -> netplay -> session, net, frontend (the backdrop, the action codes), vexa (the dialogs)
set(COILRUNNER_LIBRARIES)

function(coilrunner_layer folder)
  cmake_parse_arguments(LAYER "" "" "SOURCES;LINKS" ${ARGN})
  set(target coilrunner_${folder})
  set(stage ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${stage})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${stage}/${folder} SYMBOLIC)
  list(TRANSFORM LAYER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/${folder}/)
  add_library(${target} STATIC ${LAYER_SOURCES})
  target_include_directories(${target} PUBLIC ${stage})
  target_link_libraries(${target} PUBLIC ${LAYER_LINKS}
                        PRIVATE coilrunner_warnings)
  set(COILRUNNER_LIBRARIES ${COILRUNNER_LIBRARIES} ${target} PARENT_SCOPE)
endfunction()
