# SPDX-License-Identifier: MIT
# The selector panel on the rig's real devices, as widgets on the offscreen
# platform.
dizide_add_test(portaudio_api_selector_test QT
                SOURCES ${CMAKE_CURRENT_LIST_DIR}/PortaudioAPIselectorTest.cpp
                LIBS dizide_api_selector dizide_player_test_support dizide_test_host_apis LABELS tsan)
