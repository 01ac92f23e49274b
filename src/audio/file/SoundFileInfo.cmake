# SPDX-License-Identifier: MIT
# The sound-file report: names of the format codes and the lines for the log.
add_library(dizide_sound_file_info STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SoundFileInfo.cpp
)
target_include_directories(dizide_sound_file_info PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dizide_sound_file_info PUBLIC dizide_platform PkgConfig::SNDFILE)
