# Files that are compiled on their own rather than in a unity batch:
# each defines file-local names that clash with a neighbour's.
set(PLOVERLY_UNITY_ALONE
  content/contentdirs.cpp content/open_folder.cpp content/themes.cpp server/game/season.cpp server/game/sequence.cpp server/rounds/race.cpp
  server/runtime/log.cpp server/runtime/json_reader.cpp server/core/play_actions.cpp server/game/review.cpp
  server/rounds/lie.cpp server/rounds/potato.cpp
  tests/content/packfile_test.cpp tests/core/presence_test.cpp
  tests/net/game_start_test.cpp tests/net/security_test.cpp tests/net/server_runner_test.cpp
  tests/net/websocket_test.cpp tests/panel/panel_test.cpp tests/rounds/wipeout_test.cpp tests/rounds/guesswho_test.cpp)

# Marks the listed files among the target's sources (absolute paths).
function(ploverly_unity_alone target)
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
    if(rel IN_LIST PLOVERLY_UNITY_ALONE)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
