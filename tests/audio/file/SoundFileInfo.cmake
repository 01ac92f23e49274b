# SPDX-License-Identifier: MIT
dizide_add_test(sound_file_info_test QT SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundFileInfoTest.cpp
                LIBS dizide_sound_file_info PkgConfig::SNDFILE)
