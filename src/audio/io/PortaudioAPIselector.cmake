# SPDX-License-Identifier: MIT
# The host-API and device selector panel: a widget over the stream object.
add_library(dizide_api_selector STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PortaudioAPIselector.cpp
)
target_include_directories(dizide_api_selector PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(dizide_api_selector PUBLIC dizide_audio_io Qt6::Widgets)
